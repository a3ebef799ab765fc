/*
 * io5309_modules.h - identity and address of any device, and the command
 * set of the VX73xx object-interface modules.
 *
 * Every function here is one exchange (or a short fixed sequence of them)
 * through ipcCmdRun. Unless a function says otherwise:
 *  - it returns 1 when the exchange succeeded and 0 when it failed (no
 *    reply, checksum error, send error); the error code is then set by the
 *    command core as documented for ipcCmdRun;
 *  - `address` is the device address, only its low byte travels, 255 is
 *    the broadcast address;
 *  - an output buffer must hold the number of bytes named in the comment
 *    and receives exactly that many on success; after a failure it holds
 *    no valid data;
 *  - "access" means the access opening (command 1) is sent first.
 *
 * A command code means different things to different module types, so
 * find the type with kvGetType before using a type-specific function.
 */
#ifndef IO5309_MODULES_H
#define IO5309_MODULES_H

#include "io5309_core.h"
#include "io5309_decode.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

/* The raw 10-byte identity reply (command 0x08). */
typedef struct DeviceInfo {
    uint8_t TypeCode[2];     /* device type, HIGH byte first: 0x53 0x09 or 0x73 0xNN */
    uint8_t HardVersion;     /* module: hardware version; transducer: model code */
    uint8_t SoftVersion;     /* module: program version; transducer: version/revision */
    uint8_t Detail[4];       /* module: unused; transducer: execution fields */
    uint8_t SerialNumber[2]; /* low byte first */
} DeviceInfo;

/* Inputs and counters of a discrete input module (vx7302GetData). */
typedef struct DiscreteInputData {
    uint8_t Inputs[10];   /* the reply of vx7302GetDIn */
    uint8_t Counters[16]; /* the reply of vx7302GetICount: 4 x u32, little-endian */
    uint8_t FailureStage; /* 0 both read, 1 inputs failed, 2 counters failed */
} DiscreteInputData;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(DeviceInfo) == 10, "DeviceInfo is 10 bytes");
static_assert(sizeof(DiscreteInputData) == 27, "DiscreteInputData is 27 bytes");
#else
_Static_assert(sizeof(DeviceInfo) == 10, "DeviceInfo is 10 bytes");
_Static_assert(sizeof(DiscreteInputData) == 27, "DiscreteInputData is 27 bytes");
#endif

/* Results of kvGetInfo and kvGetType */
#define IO5309_KIND_TRANSDUCER 0x5309u
#define IO5309_KIND_MODULE 0x7300u
#define IO5309_KIND_FOREIGN 0xFFFFu

/* MaskOperation of vxSetDOut */
enum {
    DOUT_SET = 0, /* the bits are the new states */
    DOUT_OR = 1,
    DOUT_XOR = 2,
    DOUT_AND = 3,
    DOUT_NOT = 4
};

/* DacRange of the analog output module (low byte of the code) */
enum { DAC_0_10V = 0, DAC_4_20MA = 1, DAC_0_20MA = 2, DAC_0_24MA = 3 };

/* ------------------------------------------------------------------ */
/* Identity and address of any device                                  */
/* ------------------------------------------------------------------ */

/* Command 0x08, 10 reply bytes. Clears `info` first. Returns 0 on failure
 * (info stays cleared), else 0x5309 for a transducer, 0x7300 for any module,
 * 0xFFFF for another device; `info` holds the raw reply in every case. */
IO5309_API uint32_t kvGetInfo(PortHandle canal, uint16_t address, DeviceInfo *info);
/* Clears the 32 bytes of `type` and calls kvGetInfo. Transducer: the full
 * decoding. Module: bytes 0-1 type (native order), 2 hardware version, 3
 * program version, 4-5 serial number, 6 discrete inputs (8 for 0x7302), 8
 * discrete outputs (8 for 0x7301), 10 pulse counters (4 for 0x7302), 11 and
 * 12 the RS232 and RS485 ports (1 each), the rest 0. Another device: bytes
 * 0-1 only. Returns kvGetInfo's value (0 on failure). */
IO5309_API uint32_t kvGetType(PortHandle canal, uint16_t address, SensorType *type);
/* Address query, command 0x03 with a zero block: `out` receives the reply
 * word, the answering device's own address. */
IO5309_API int kvGetAddress(PortHandle canal, uint16_t address, uint16_t *out);
/* Command 0x02, access: bytes 0-1 = address, bytes 2-3 = newAddress. No reply. */
IO5309_API int kvSetAddress(PortHandle canal, uint16_t address, uint16_t newAddress);
/* kvGetAddress at `address` (the actual address, which matters for 255),
 * kvSetAddress from the actual address to newAddress, kvGetAddress at
 * newAddress. Returns the last step's result; 0 at the first failure. */
IO5309_API int kvChangeAddress(PortHandle canal, uint16_t address, uint16_t newAddress);
/* Command 0x04, access: byte 0 selector, bytes 1-4 old value, 5-8 new value. */
IO5309_API int kvSetPassword(PortHandle canal, uint16_t address, uint8_t selector, uint32_t oldValue,
                             uint32_t newValue);
/* Reads a module's data with the reset flag (parameter byte 8 bit 0): the
 * module answers and clears its status byte. Data commands by type: 0x7301
 * 0x51, 0x7302 0x62, 0x7307 0x73, 0x7310 0x75, 0x7320 0x65. Any other type
 * returns 0 and sends nothing. On success `status` (may be NULL) receives
 * the status byte as it was before the reset: reply byte 9, or byte 1 (the
 * first status byte) for the 0x7310. */
IO5309_API int usoResetStatus(PortHandle canal, uint16_t address, uint32_t moduleType, uint8_t *status);

/* ------------------------------------------------------------------ */
/* Any module                                                          */
/* ------------------------------------------------------------------ */

/* Command 0x08, the raw 32-byte reply into out[32]. */
IO5309_API int vxGetType(PortHandle canal, uint16_t address, uint8_t *out);
/* Command 0x00, 2 bytes. */
IO5309_API int vxGetStatus(PortHandle canal, uint16_t address, uint8_t *out);
/* Command 0x03 (no access): bytes 0-1 = address, bytes 2-3 = newAddress. */
IO5309_API int vxSetAddress(PortHandle canal, uint16_t address, uint16_t newAddress);
/* Command 0x02, 2 reply bytes (the module's address, little-endian). */
IO5309_API int vxGetAddress(PortHandle canal, uint16_t address, uint16_t *out);
/* Command 0x59: clears the module's status byte. */
IO5309_API int vxResetStatus(PortHandle canal, uint16_t address);
/* No exchange; always returns 0. */
IO5309_API int vxGetInfo(PortHandle canal, uint16_t address, void *out);

/* ------------------------------------------------------------------ */
/* Discrete output module 0x7301                                       */
/* ------------------------------------------------------------------ */

/* Command 0x51, out[10]: byte 0 output states (bit n-1 = output n), byte 9 status. */
IO5309_API int vxGetDOut(PortHandle canal, uint16_t address, uint8_t *out);
/* Command 0x50: byte 0 operation (DOUT_*), byte 1 *bits, bytes 2-3 the
 * output guard word. No reply. Returns 0 when bits is NULL. */
IO5309_API int vxSetDOut(PortHandle canal, uint16_t address, uint8_t operation, const uint8_t *bits);
/* Command 0x52, access: config[9], byte 0 time unit (0 ms, 1 s), byte 1 step. */
IO5309_API int vxSetDOutCfg(PortHandle canal, uint16_t address, const uint8_t *config);
/* Command 0x53, out[9], the same layout. */
IO5309_API int vxGetDOutCfg(PortHandle canal, uint16_t address, uint8_t *out);
/* Command 0x54, access: times[8], hold time of outputs 1 to 8. */
IO5309_API int vxSetDOutTime(PortHandle canal, uint16_t address, const uint8_t *times);
/* Command 0x55, out[8]. */
IO5309_API int vxGetDOutTime(PortHandle canal, uint16_t address, uint8_t *out);

/* ------------------------------------------------------------------ */
/* Discrete input module with four pulse counters 0x7302               */
/* ------------------------------------------------------------------ */

/* Command 0x62, out[10]: byte 0 inputs, 1 change register, 2 reading
 * method, 9 status. */
IO5309_API int vx7302GetDIn(PortHandle canal, uint16_t address, uint8_t *out);
/* Command 0x60, out[16]: counters 1 to 4, u32 little-endian each. */
IO5309_API int vx7302GetICount(PortHandle canal, uint16_t address, uint8_t *out);
/* vx7302GetDIn, then (only when it succeeded) vx7302GetICount, into one
 * record with the failure stage. Returns 1 only when both succeeded. */
IO5309_API int vx7302GetData(PortHandle canal, uint16_t address, DiscreteInputData *data);
/* Command 0x61: byte 0 counter mask (bit n-1 = counter n). */
IO5309_API int vx7302ClearICount(PortHandle canal, uint16_t address, uint8_t mask);
/* Command 0x65, access: byte 0 reading method (0 direct, 1 bounce analysis). */
IO5309_API int vx7302SetModeSense(PortHandle canal, uint16_t address, uint8_t mode);
/* Command 0x63, access: config[9], bytes 0-7 bounce analysis times (ms,
 * at least 1), byte 8 reading method. */
IO5309_API int vx7302SetContactNoise(PortHandle canal, uint16_t address, const uint8_t *config);
/* Command 0x64, out[9], the same layout. */
IO5309_API int vx7302GetContactNoise(PortHandle canal, uint16_t address, uint8_t *out);
/* Command 0x66, out[16]: measured bounce times, u16 each (program versions below 242). */
IO5309_API int vx7302GetTimeNoise(PortHandle canal, uint16_t address, uint8_t selector, uint8_t *out);
/* Command 0x66, out[17]: the same, then the input stability bits (from 242). */
IO5309_API int vxNew7302GetTimeNoise(PortHandle canal, uint16_t address, uint8_t selector, uint8_t *out);
/* Command 0x68 with the caller's 9 bytes as they are (below 242). */
IO5309_API int vx7302FixData(PortHandle canal, uint16_t address, const uint8_t *parameters);
/* Command 0x69, the raw 26-byte reply into out[26] (below 242). */
IO5309_API int vx7302GetFixedData(PortHandle canal, uint16_t address, uint8_t *out);

/* ------------------------------------------------------------------ */
/* Analog output module 0x7307                                         */
/* ------------------------------------------------------------------ */

/* Command 0x69, out[5]: rise time u16, fall time u16, DacRange. */
IO5309_API int vxGetConfig7307(PortHandle canal, uint16_t address, uint8_t *out);
/* Command 0x70, access: config[5], the same layout. */
IO5309_API int vxSetConfig7307(PortHandle canal, uint16_t address, const uint8_t *config);
/* Command 0x73, out[10]: current code, target code, control reading (u16
 * each), byte 6 DacRange in force, byte 9 status. */
IO5309_API int vxGet7307Data(PortHandle canal, uint16_t address, uint8_t *out);
/* Sets the output to `code`: command 0x71 with the code when the low 16
 * bits of secondCode are 0, else command 0x72 with both codes. A code
 * above 65535 (a value beyond the range's span), or a second code above
 * 65535 that would be sent, fails with errBadParameter and sends nothing,
 * rather than being cut to 16 bits. */
IO5309_API int vx7307Activate(PortHandle canal, uint16_t address, uint32_t code, uint32_t secondCode);
/* Output code of a value in the range's unit (span by range 0 10, 1 16,
 * 2 20, 3 24, other 5; 65535 = full span), in extended precision and
 * truncated toward zero: 0 for 0.0; exact full span gives 65534; a value
 * beyond the span gives a code above 65535 (vx7307Activate refuses it). */
IO5309_API int32_t vxGetDACValue(uint32_t range, float value);
/* Value of an output code (low 16 bits): span x code / 65535 in extended
 * precision; 0 for code 0. */
IO5309_API long double vxGetRealValue(uint32_t range, uint32_t code);

/* ------------------------------------------------------------------ */
/* Analog input module 0x7310                                          */
/* ------------------------------------------------------------------ */

/* Measuring modes */
enum {
    ADC_10V = 1,
    ADC_5V = 2,
    ADC_2_56V = 3,
    ADC_1_28V = 4,
    ADC_640MV = 5,
    ADC_320MV = 6,
    ADC_80MV = 7,
    ADC_20MV = 8,
    ADC_20MA = 16,
    ADC_THERMO = 33
};

/* Command 0x75, out[7]: mode, status byte 1 (bit 0 restart, bit 7 range
 * exceeded), status byte 2, value i32 (uV, uA or 0.1 degC). */
IO5309_API int vxGet7310Data(PortHandle canal, uint16_t address, uint8_t *out);
/* Command 0x76, out[1]: the configured mode. */
IO5309_API int vxGet7310Config(PortHandle canal, uint16_t address, uint8_t *out);
/* Command 0x77, access: byte 0 = *mode. Returns 0 when mode is NULL. */
IO5309_API int vxSet7310Config(PortHandle canal, uint16_t address, const uint8_t *mode);
/* Command 0x79: clears the status flags. */
IO5309_API int vx7310ResetStatus(PortHandle canal, uint16_t address);
/* Command 0x78, access: byte 0 kind (1 external zero, 2 external gain, 4 internal). */
IO5309_API int vx7310CalibratorRun(PortHandle canal, uint16_t address, uint8_t kind);
/* Command 0x7E, access. */
IO5309_API int vx7310CalibratorStop(PortHandle canal, uint16_t address);
/* Command 0x7B, access: byte 0 block (0 to 63), bytes 1-8 = data[8] (four
 * i16 table codes). */
IO5309_API int vx7310WriteTableBlock(PortHandle canal, uint16_t address, uint8_t block, const uint8_t *data);
/* Command 0x7A: byte 0 block, out[8]. */
IO5309_API int vx7310ReadTableBlock(PortHandle canal, uint16_t address, uint8_t block, uint8_t *out);
/* Command 0x7B, access: byte 0 = 0x40, bytes 1-8 = info[8] (start
 * temperature i8, step u8, name of up to 5 characters). */
IO5309_API int vx7310WriteTableInfo(PortHandle canal, uint16_t address, const uint8_t *info);
/* Command 0x7A with byte 0 = 0x40, out[8]. */
IO5309_API int vx7310ReadTableInfo(PortHandle canal, uint16_t address, uint8_t *out);
/* Command 0x7C, access: ends a table transfer. When the low byte of
 * makerFlag is not 0, bytes 0-1 carry the table-end word and the module
 * reports the table as the maker's. */
IO5309_API int vx7310WriteTableEnd(PortHandle canal, uint16_t address, uint32_t makerFlag);

/* ------------------------------------------------------------------ */
/* Indicator module 0x7311                                             */
/* ------------------------------------------------------------------ */

/* Command 0x80, out[2]: brightness (0 to 15), blinking (0 off). */
IO5309_API int vxGetConfig7311(PortHandle canal, uint16_t address, uint8_t *out);
/* Command 0x81, access: config[2], the same layout. */
IO5309_API int vxSetConfig7311(PortHandle canal, uint16_t address, const uint8_t *config);
/* Command 0x82: byte 0 line (0 upper, 1 lower), bytes 1-8 the first eight
 * characters of `text`, zero-padded. The caller's text is only read; a
 * longer text is cut. Returns 0 when text is NULL. */
IO5309_API int vxSet7311Text(PortHandle canal, uint16_t address, uint8_t line, const char *text);
/* Command 0x83 with byte 0 = 2: clears the display. */
IO5309_API int vxDisplayClear7311(PortHandle canal, uint16_t address);
/* Command 0x83: byte 0 = 1 when on equals 1 (blinking on), else 0. */
IO5309_API int vxDisplayBlink7311(PortHandle canal, uint16_t address, uint32_t on);

/* ------------------------------------------------------------------ */
/* Temperature controller 0x7318                                       */
/* ------------------------------------------------------------------ */

/* Command 0x86, access: byte 0 maker flag. Re-initialises the sensor line. */
IO5309_API int vx7318Init(PortHandle canal, uint16_t address, uint8_t makerFlag);
/* Command 0x88, out[2]: sensors found, calibration origin (1 = the maker). */
IO5309_API int vx7318GetSensorCount(PortHandle canal, uint16_t address, uint8_t *out);
/* Command 0x89, byte 0 = 0, out[10 x count]: per sensor i16 temperature in
 * 1/16 degC, 7-byte sensor address, validity byte. */
IO5309_API int vx7318GetTemperature(PortHandle canal, uint16_t address, uint8_t *out, uint32_t count);
/* Command 0x89, byte 0 = 1, out[2 x count + 1]: the temperatures, then the
 * validity bits (bit i = sensor i+1). */
IO5309_API int vx7318GetTemperature2(PortHandle canal, uint16_t address, uint8_t *out, uint32_t count);
/* Command 0x87, access: bytes 0-1 reference in 1/16 degC, byte 2 maker flag. */
IO5309_API int vx7318TCalibrator(PortHandle canal, uint16_t address, uint16_t reference, uint8_t makerFlag);
/* Command 0x85: byte 0 = 1, bytes 1-2 = level. Starts the heater. */
IO5309_API int vx7318TCalibrator2Run(PortHandle canal, uint16_t address, uint16_t level);
/* Command 0x85 with a zero block: stops the heater. */
IO5309_API int vx7318TCalibrator2Stop(PortHandle canal, uint16_t address);
/* Command 0x8A: the heater level in force. */
IO5309_API int vx7318GetSIM(PortHandle canal, uint16_t address, uint16_t *level);

/* ------------------------------------------------------------------ */
/* Position indicator 0x7320                                           */
/* ------------------------------------------------------------------ */

/* Command 0x65, out[10]: actual position, number of positions, absolute
 * position, input code (Gray), byte 9 status. */
IO5309_API int vxGet7320Data(PortHandle canal, uint16_t address, uint8_t *out);
/* vxGet7320Data, then *count = its byte 1. */
IO5309_API int vxGetCountPosition(PortHandle canal, uint16_t address, uint8_t *count);
/* Command 0x66, access: byte 0 number of positions. */
IO5309_API int vxSetCountPosition(PortHandle canal, uint16_t address, uint8_t count);

/* ------------------------------------------------------------------ */
/* Clock-calibration module 0x7351 (always address 0x80) and the        */
/* adjustment modules 0x7354, 0x7355                                    */
/* ------------------------------------------------------------------ */

/* Command 0xA2 to address 0x80: starts a measurement. */
IO5309_API int vx7351Start(PortHandle canal);
/* Command 0xA3 to address 0x80, out[7]: high part u32, low part u16,
 * validity (1 = valid). */
IO5309_API int vx7351GetData(PortHandle canal, uint8_t *out);
/* Command 0xA0: byte 0 = 0 start of range, 1 end of range. The 10 reply
 * bytes are dropped: success means the module answered. */
IO5309_API int vx7354SetDiapason(PortHandle canal, uint16_t address, uint8_t end);
/* Command 0xA0: byte 0 = 2, bytes 1-2 = shift. Reply dropped as above. */
IO5309_API int vx7354SetShiftZero(PortHandle canal, uint16_t address, uint16_t shift);
/* Command 0xA1, out[8]: range selector, raw reading u16, adjustment state
 * (0 start, 1 end, 2 zero setting), raw data word. */
IO5309_API int vx7354GetData(PortHandle canal, uint16_t address, uint8_t *out);

#ifdef __cplusplus
}
#endif

#endif /* IO5309_MODULES_H */
