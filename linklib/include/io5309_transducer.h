/*
 * io5309_transducer.h - the command set of the measuring transducer 5309
 * (journals, curves and tariff programs aside).
 *
 * Every function takes the canal (PortHandle) and the device address
 * (255 = broadcast) first and ends in one or more ipcCmdRun exchanges.
 * Unless stated, a function returns 1 on success and 0 on failure; a failed
 * exchange leaves whatever error code the exchange set (1 no reply header,
 * 2 short read). Error 6 (errBadParameter) and 3 (errBufferTooSmall) are
 * set only where a function says so, and then nothing has been sent.
 * A null output pointer fails with error 6 and sends nothing.
 *
 * Write commands send the access opening first, as the device requires;
 * status and setting writes also send the caller's password as a value
 * command (see ipcSetStatus).
 */
#ifndef IO5309_TRANSDUCER_H
#define IO5309_TRANSDUCER_H

#include "io5309_core.h"
#include "io5309_decode.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of the caller's side of some fixed replies. */
#define IO5309_ENERGY_SIZE 24u     /* four energy counters, two pulse counters (u32 each) */
#define IO5309_FIXED_DATA_SIZE 44u /* fixing time, phases A, B, C, four energy counters */
#define IO5309_INSIDE_DATA_SIZE 8u
#define IO5309_CONFIG_SIZE 9u /* configuration block */
#define IO5309_SETPOINT_BLOCK_SIZE 46u
#define IO5309_TU_COMMAND_SIZE 5u   /* outputs to switch, four hold times */
#define IO5309_TU18_COMMAND_SIZE 8u /* the same, two guard bytes, the group */

/* ------------------------------------------------------------------ */
/* Identity and presence                                               */
/* ------------------------------------------------------------------ */

/* Reads the identity (command 8) and decodes it into *type. Fails without
 * an error code when the device is not a transducer (type code other than
 * 0x5309); *type is then left as it was. */
IO5309_API int ipcGetType(PortHandle canal, uint16_t address, SensorType *type);

/* The model code (ModelNumber) of the transducer at the address, or 0 when
 * ipcGetType fails. */
IO5309_API uint32_t ipcGetVersion(PortHandle canal, uint16_t address);

/* 1 when a device answers the identity query at the address, of any type. */
IO5309_API int ipcCheckPresent(PortHandle canal, uint16_t address);

/* 1 when the model code is 0x17 ("-17"), 0x18 ("-18") or 0x20 ("-20")
 * respectively and SoftVersion is at least minimumVersion; else 0 (also
 * for a null record). */
IO5309_API int Is5309Model17Ver10(const SensorType *type, uint32_t minimumVersion);
IO5309_API int Is5309Model18(const SensorType *type, uint32_t minimumVersion);
IO5309_API int Is5309Model20(const SensorType *type, uint32_t minimumVersion);

/* Scale coefficient of journal values: 100 for "-18"; for "-17" by version
 * 1 -> 16, 2 -> 8, 3 -> 4, 4 -> 2, other -> 1; 1 for every other model and
 * for a null record. */
IO5309_API uint16_t ipcGetKpp1(const SensorType *type);

/* ------------------------------------------------------------------ */
/* Address, passwords, inside data, line speed                         */
/* ------------------------------------------------------------------ */

/* Reads the device's address (command 3; the device answers in the reply
 * word). On 255 the one device on the line answers. */
IO5309_API int ipcGetAddress(PortHandle canal, uint16_t address, uint16_t *deviceAddress);

/* Gives the device at `address` the address newAddress (command 2). A new
 * address above 0xFE fails with error 6: FF is the broadcast address. The
 * device does not answer; 1 means the command went out. */
IO5309_API int ipcSetAddress(PortHandle canal, uint16_t address, uint16_t newAddress);

/* Reads the address at oldAddress (255: whatever device answers), sends it
 * newAddress, waits 100 ms and reads the address at newAddress; the result
 * is that last read's. A new address above 0xFE fails with error 6 before
 * anything is sent; a silent old address sends no change. */
IO5309_API int ipcChangeAddress(PortHandle canal, uint16_t oldAddress, uint16_t newAddress);

/* Changes the status password (guards status and setting writes) or the
 * drop password (guards counter resets and journal clearing) from
 * oldPassword to newPassword (command 4). The device keeps its password
 * when oldPassword is wrong, and answers nothing either way. */
IO5309_API int ipcSetPasswordStatus(PortHandle canal, uint16_t address, uint32_t oldPassword, uint32_t newPassword);
IO5309_API int ipcSetPasswordDrop(PortHandle canal, uint16_t address, uint32_t oldPassword, uint32_t newPassword);

/* Sets both passwords of the device back to 0 (command 24 with the
 * password-clear code). No reply. */
IO5309_API int ipcXClearPassword(PortHandle canal, uint16_t address);

/* Reads 8 bytes of the device's inside data (command 23 with the guard
 * prefix): `area` chooses the memory area (0 keeps the previous one),
 * `block` the 8-byte block within it. */
IO5309_API int ipcXGetInsideData(PortHandle canal, uint16_t address, uint8_t area, uint8_t block,
                                 uint8_t out[IO5309_INSIDE_DATA_SIZE]);

/* Tells the device to switch its line to `baud` (command 21). A rate the
 * devices do not know (see xCOMSpeedSensorSpeed) fails with error 6 and
 * sends nothing. The device answers nothing and switches by itself; the
 * library then waits (19200 / line speed) x 18 + 10 ms at the canal's
 * current speed, which it leaves unchanged. */
IO5309_API int ipcSetSpeed(PortHandle canal, uint16_t address, uint32_t baud);
/* ipcSetSpeed to every device (address 255). */
IO5309_API int ipcSetSpeedForAll(PortHandle canal, uint32_t baud);
/* ipcSetSpeedForAll, then comSetSpeed of the canal; 1 when both succeed. */
IO5309_API int ipcSetCanalSpeed(PortHandle canal, uint32_t baud);

/* ------------------------------------------------------------------ */
/* Measurements (command 7, read by data mask)                         */
/* ------------------------------------------------------------------ */

/* Reads the raw groups of `mask` (datGetDataSize(mask) bytes) into buffer.
 * A buffer smaller than that fails with error 3 and sends nothing. */
IO5309_API int ipcGetData(PortHandle canal, uint16_t address, uint16_t mask, void *buffer, uint32_t bufferSize);

/* Reads the identity, then the groups of `mask`, and decodes them with
 * datGetTrueData into `decoded`. An output smaller than
 * datGetRealDataSize(mask) fails with error 3 after the identity read. */
IO5309_API int ipcGetRealData(PortHandle canal, uint16_t address, uint16_t mask, void *decoded, uint32_t decodedSize);

/* The energy block: active energy consumed and returned, reactive energy
 * inductive and capacitive, pulse counters 1 and 2 (u32 each, raw). */
IO5309_API int ipcGetEnergy(PortHandle canal, uint16_t address, uint8_t out[IO5309_ENERGY_SIZE]);

/* The fixed data, raw: fixing time (u32, seconds since 2000-01-01), the
 * phase groups of A, B and C, four energy counters. */
IO5309_API int ipcGetFixData(PortHandle canal, uint16_t address, uint8_t out[IO5309_FIXED_DATA_SIZE]);

/* ipcGetFixData, then the fixing time in `out` is made seconds since
 * 1970-01-01 (in place) and converted into *calendar as a device time. */
IO5309_API int ipcGetFixDataTM(PortHandle canal, uint16_t address, uint8_t out[IO5309_FIXED_DATA_SIZE],
                               SysTime *calendar);

/* The device error byte. */
IO5309_API int ipcGetError(PortHandle canal, uint16_t address, uint8_t *error);

/* The telecontrol outputs 1 to 4: outputs[i] = 1 when output i+1 is on. */
IO5309_API int ipcGetTU(PortHandle canal, uint16_t address, uint32_t outputs[4]);

/* Clears the device's error registers. */
IO5309_API int ipcClearError(PortHandle canal, uint16_t address);

/* Clears the telecontrol latch register (the outputs that have switched). */
IO5309_API int ipcClearRegTU(PortHandle canal, uint16_t address);

/* ------------------------------------------------------------------ */
/* Fixing, counters, telecontrol                                       */
/* ------------------------------------------------------------------ */

/* Makes the device fix its data now, stamped with `stamp` (seconds since
 * 2000-01-01). No reply. */
IO5309_API int ipcFixData(PortHandle canal, uint16_t address, uint32_t stamp);
/* ipcFixData stamped with the computer's local civil time. */
IO5309_API int ipcFixDataTM(PortHandle canal, uint16_t address);

/* Make the device fix its data every `minutes` minutes by itself / stop it. */
IO5309_API int ipcSetTimeForFixData(PortHandle canal, uint16_t address, uint8_t minutes);
IO5309_API int ipcBreakTimeForFixData(PortHandle canal, uint16_t address);

/* Reset the energy counters / the pulse counters; the device does it only
 * when `password` is its drop password. No reply either way. */
IO5309_API int ipcDropCountEnergy(PortHandle canal, uint16_t address, uint32_t password);
IO5309_API int ipcDropCountImpuls(PortHandle canal, uint16_t address, uint32_t password);

/* Switches telecontrol outputs. command: byte 0 the outputs to switch on
 * (bits 0-3), bytes 1-4 their hold times in seconds. The library adds the
 * confirmation word the device checks. No reply. */
IO5309_API int ipcSetTU(PortHandle canal, uint16_t address, const uint8_t command[IO5309_TU_COMMAND_SIZE]);
/* The eight-output form: bytes 0-4 as above, byte 7 the group (0 outputs
 * 1-4, 1 outputs 5-8); bytes 5-6 are replaced by the confirmation word. */
IO5309_API int ipcSetTU18(PortHandle canal, uint16_t address, const uint8_t command[IO5309_TU18_COMMAND_SIZE]);

/* ------------------------------------------------------------------ */
/* Status (setpoint) block, settings, configuration                    */
/* ------------------------------------------------------------------ */

/* Reads the status block of `statusType` (1, 2 or 3: see
 * xStatusTypeFromSensorModel) into the 46-byte form where the 3-byte items
 * always begin at byte 18: for type 1 bytes 14-17 are 0. Unused bytes are
 * 0. Type 0 or unknown fails with error 6. */
IO5309_API int ipcGetStatus(PortHandle canal, uint16_t address, uint32_t statusType,
                            uint8_t block[IO5309_SETPOINT_BLOCK_SIZE]);

/* Writes the status block item by item (command 18, one item each, with
 * the access opening and `password` as value command), waiting 1200 ms
 * after each item. The first failing item ends it; items already written
 * stay written. Type 0 or unknown fails with error 6. */
IO5309_API int ipcSetStatus(PortHandle canal, uint16_t address, uint32_t statusType, uint32_t password,
                            const uint8_t block[IO5309_SETPOINT_BLOCK_SIZE]);

/* Writes one 9-byte setting record (setpoint slot or TU logic) with the
 * status password, as ipcSetStatus writes an item. */
IO5309_API int ipcSetSetting(PortHandle canal, uint16_t address, uint32_t password, const uint8_t record[9]);

/* Writes the configuration block (command 43). Byte 0 names what the
 * write changes (4 power period, 7 recording configuration, 8 number of
 * tariffs); it is set from `selector` in the caller's block itself. */
IO5309_API int ipcSetConfig(PortHandle canal, uint16_t address, uint32_t selector, uint8_t block[IO5309_CONFIG_SIZE]);
/* Reads the configuration block (command 44). */
IO5309_API int ipcGetConfig(PortHandle canal, uint16_t address, uint8_t block[IO5309_CONFIG_SIZE]);
/* The power excess period in minutes: configuration byte 4. */
IO5309_API int ipcSetPowerPeriod(PortHandle canal, uint16_t address, uint32_t minutes);
IO5309_API int ipcGetPowerPeriod(PortHandle canal, uint16_t address, uint8_t *minutes);

/* ------------------------------------------------------------------ */
/* Clock and seasons                                                   */
/* ------------------------------------------------------------------ */

/* Sets the device clock from a calendar record (command 23); the exchange
 * pause is 0 for this exchange and restored afterwards. No reply. */
IO5309_API int ipcSetTime(PortHandle canal, uint16_t address, const SysTime *calendar);

/* The device's current time, the time of its last power-on and of its last
 * power-off (command 24), as calendar records. */
IO5309_API int ipcGetTimeCurrent(PortHandle canal, uint16_t address, SysTime *calendar);
IO5309_API int ipcGetTimePowerON(PortHandle canal, uint16_t address, SysTime *calendar);
IO5309_API int ipcGetTimePowerOFF(PortHandle canal, uint16_t address, SysTime *calendar);

/* Writes / reads the season switching record (commands 25 / 26). */
IO5309_API int ipcSetSeason(PortHandle canal, uint16_t address, const SensorSeason *season);
IO5309_API int ipcGetSeason(PortHandle canal, uint16_t address, SensorSeason *season);

#ifdef __cplusplus
}
#endif

#endif /* IO5309_TRANSDUCER_H */
