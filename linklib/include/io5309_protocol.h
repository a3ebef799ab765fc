/*
 * io5309_protocol.h - wire constants shared by the link library and the
 * device simulator.
 *
 * These are constants of the device protocol, not secrets: the devices
 * check them before acting on a guarded command. They never appear in the
 * exchange log (frames that carry them are masked there).
 */
#ifndef IO5309_PROTOCOL_H
#define IO5309_PROTOCOL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Frame layout */
#define IO5309_SYNC1 0x05u
#define IO5309_SYNC2 0x64u
#define IO5309_REQUEST_SIZE 18u    /* sync pair + 14 bytes + checksum */
#define IO5309_PARAM_SIZE 9u       /* ParameterBlock */
#define IO5309_HEADER_SIZE 16u     /* ReplyHeader after the sync pair */
#define IO5309_HEADER_DATA 10u     /* data bytes carried by the header */
#define IO5309_CHUNK_DATA 14u      /* data bytes of a full chunk */
#define IO5309_MAX_REPLY_DATA 251u /* length byte = 4 + data bytes */
#define IO5309_BROADCAST 0xFFu
#define IO5309_CRC_POLY 0x9EB3u

/* Command codes of the transducer protocol */
enum io5309_command {
    IO5309_CMD_ACCESS = 1, /* access opening (preparatory) */
    IO5309_CMD_SET_ADDRESS = 2,
    IO5309_CMD_GET_ADDRESS = 3,
    IO5309_CMD_SET_PASSWORD = 4,
    IO5309_CMD_TELECONTROL = 5,
    IO5309_CMD_VALUE = 6, /* value (preparatory) */
    IO5309_CMD_GET_DATA = 7,
    IO5309_CMD_GET_IDENTITY = 8,
    IO5309_CMD_UNLOCK = 9, /* unlock (preparatory) */
    /* Adjustment coefficients: 10-12 read phase A, B, C (10 bytes each), 13
     * the common block (5 bytes); 14-16 write a phase in two halves (byte 0
     * = 0: the first three words, 0xFF: the last two); 17 the common block. */
    IO5309_CMD_GET_COEFF_A = 10,
    IO5309_CMD_GET_COEFF_B = 11,
    IO5309_CMD_GET_COEFF_C = 12,
    IO5309_CMD_GET_COEFF_COMMON = 13,
    IO5309_CMD_SET_COEFF_A = 14,
    IO5309_CMD_SET_COEFF_B = 15,
    IO5309_CMD_SET_COEFF_C = 16,
    IO5309_CMD_SET_COEFF_COMMON = 17,
    IO5309_CMD_WRITE_STATUS = 18,
    IO5309_CMD_RESET_ENERGY = 19,
    IO5309_CMD_RESET_PULSES = 20,
    IO5309_CMD_SET_SPEED = 21,
    IO5309_CMD_FIX_DATA = 22,
    IO5309_CMD_SET_TIME = 23,
    IO5309_CMD_GET_TIME = 24,
    IO5309_CMD_SET_SEASON = 25,
    IO5309_CMD_GET_SEASON = 26,
    IO5309_CMD_SET_TARIFF_ZONE = 27,
    IO5309_CMD_GET_TARIFF_ZONES = 28,
    IO5309_CMD_CLEAR_JOURNAL = 29,
    IO5309_CMD_JOURNAL_INFO = 30,
    IO5309_CMD_READ_JOURNAL = 31,
    IO5309_CMD_SET_CURVE_FRAMES = 32,
    IO5309_CMD_GET_CURVE_FRAMES = 33,
    IO5309_CMD_CURVE_BUFFERS = 34,
    IO5309_CMD_READ_CURVE = 35,
    IO5309_CMD_RESTORE_CURVE = 36,
    IO5309_CMD_SENSOR_STATE = 37,
    IO5309_CMD_FIX_TIME = 38,
    IO5309_CMD_SET_STOP_MASK = 39,
    IO5309_CMD_GET_STOP_MASK = 40,
    /* Clock calibration: below software 10 byte 0 is the calibrator value;
     * from 10 byte 0 = 0 writes the two rates, 1 reads them. */
    IO5309_CMD_CLOCK_CALIBRATION = 41,
    IO5309_CMD_WRITE_JOURNAL = 42,
    IO5309_CMD_SET_CONFIG = 43,
    IO5309_CMD_GET_CONFIG = 44,
    IO5309_CMD_SET_CURVE_BUFFERS = 45 /* curve buffers, records after a stop */
};

/* Command codes of the modules. One code means different things to
 * different module types, so the names carry the type. */
enum io5309_module_command {
    IO5309_MOD_GET_STATUS = 0x00,
    IO5309_MOD_GET_ADDRESS = 0x02,  /* module reading of the address */
    IO5309_MOD_SET_ADDRESS = 0x03,  /* module setting of the address */
    IO5309_MOD_SET_IDENTITY = 0x04, /* carries the module guard */
    IO5309_MOD_GET_TYPE = 0x08,
    IO5309_MOD_RESET_STATUS = 0x59,

    IO5309_7301_SET_OUTPUTS = 0x50, /* carries the output guard word */
    IO5309_7301_GET_OUTPUTS = 0x51,
    IO5309_7301_SET_CONFIG = 0x52,
    IO5309_7301_GET_CONFIG = 0x53,
    IO5309_7301_SET_HOLD_TIMES = 0x54,
    IO5309_7301_GET_HOLD_TIMES = 0x55,

    IO5309_7302_SET_CLOCK_WORDS = 0x05, /* clock coefficients; the module guard */
    IO5309_7302_TEST_START = 0x10,
    IO5309_7302_TEST_STATE = 0x11,
    IO5309_7302_TEST_COUNTERS = 0x12,
    IO5309_7302_FIX = 0x16, /* from program version 242 */
    IO5309_7302_GET_COUNTERS = 0x60,
    IO5309_7302_CLEAR_COUNTERS = 0x61,
    IO5309_7302_GET_INPUTS = 0x62,
    IO5309_7302_SET_BOUNCE = 0x63,
    IO5309_7302_GET_BOUNCE = 0x64,
    IO5309_7302_SET_METHOD = 0x65,
    IO5309_7302_GET_BOUNCE_TIMES = 0x66,
    IO5309_7302_SET_CLOCK = 0x67,       /* from 242 */
    IO5309_7302_OLD_FIX = 0x68,         /* below 242 */
    IO5309_7302_GET_CLOCK = 0x68,       /* from 242 */
    IO5309_7302_OLD_GET_FIXED = 0x69,   /* below 242 */
    IO5309_7302_GET_POWER_TIMES = 0x69, /* from 242 */
    IO5309_7302_GET_FIXED = 0x71,       /* from 242 */
    IO5309_7302_JOURNAL_SIZE = 0x73,
    IO5309_7302_JOURNAL_RECORD = 0x74,
    IO5309_7302_SET_JOURNAL_MASK = 0x75,
    IO5309_7302_GET_JOURNAL_MASK = 0x76,

    IO5309_7307_GET_CONFIG = 0x69,
    IO5309_7307_SET_CONFIG = 0x70,
    IO5309_7307_SET_OUTPUT = 0x71,
    IO5309_7307_SET_OUTPUT2 = 0x72,
    IO5309_7307_GET_DATA = 0x73,

    IO5309_7310_GET_DATA = 0x75,
    IO5309_7310_GET_MODE = 0x76,
    IO5309_7310_SET_MODE = 0x77,
    IO5309_7310_CALIBRATE = 0x78,
    IO5309_7310_RESET_STATUS = 0x79,
    IO5309_7310_READ_TABLE = 0x7A,
    IO5309_7310_WRITE_TABLE = 0x7B,
    IO5309_7310_TABLE_END = 0x7C, /* may carry the table-end word */
    IO5309_7310_RESTART = 0x7D,
    IO5309_7310_CALIBRATE_STOP = 0x7E,

    IO5309_7311_GET_CONFIG = 0x80,
    IO5309_7311_SET_CONFIG = 0x81,
    IO5309_7311_SET_TEXT = 0x82,
    IO5309_7311_DISPLAY = 0x83,

    IO5309_7318_HEATER = 0x85,
    IO5309_7318_INIT = 0x86,
    IO5309_7318_CALIBRATE = 0x87,
    IO5309_7318_GET_COUNT = 0x88,
    IO5309_7318_GET_TEMPERATURES = 0x89,
    IO5309_7318_GET_HEATER = 0x8A,

    IO5309_7320_GET_DATA = 0x65,
    IO5309_7320_SET_COUNT = 0x66,

    IO5309_7354_ADJUST = 0xA0,
    IO5309_7354_GET_DATA = 0xA1,
    IO5309_7351_START = 0xA2,
    IO5309_7351_GET_DATA = 0xA3,

    IO5309_7304_OPEN = 0xE0, /* carries the access code */
    IO5309_7304_SET_SPEEDS = 0xE1,
    IO5309_7304_GET_SPEEDS = 0xE2,
    IO5309_7304_SET_IDENTITY = 0xE3,
    IO5309_7304_GET_IDENTITY = 0xE4
};

/* Module conventions */
#define IO5309_MODULE_FAMILY 0x73u         /* high byte of every module type */
#define IO5309_MODULE_STATUS_RESET 0x01u   /* status bit 0: the module restarted */
#define IO5309_RESET_STATUS_FLAG 0x01u     /* data reads: parameter byte 8 bit 0 */
#define IO5309_7351_ADDRESS 0x80u          /* the clock-calibration module */
#define IO5309_7304_ADDRESS 0x00u          /* the interface converter */
#define IO5309_7310_TABLE_INFO_BLOCK 0x40u /* block number of the table parameters */
#define IO5309_MODULE_EPOCH 946684800u     /* module clock: seconds since 2000-01-01 UTC */

/* PreCommandFlags bits */
#define IO5309_PRE_ACCESS 0x01u
#define IO5309_PRE_UNLOCK 0x02u
#define IO5309_PRE_VALUE 0x04u

/* Guard values the devices check. */
#define IO5309_ACCESS_CODE 0xA5u                        /* command 1, byte 0 */
#define IO5309_UNLOCK_CODE 0x5309C3A5u                  /* command 9, bytes 0-3 LE */
#define IO5309_TU_CONFIRM_WORD 0x7E81u                  /* telecontrol, bytes 5-6 LE */
#define IO5309_OUTPUT_GUARD_WORD IO5309_TU_CONFIRM_WORD /* module outputs */
#define IO5309_TABLE_END_WORD 0xED5Au                   /* thermocouple table end */
#define IO5309_IDENTITY_GUARD 0x9A53C0DEu               /* transducer identity write */
#define IO5309_MODULE_GUARD 0x73A5F00Du                 /* module identity/clock write */
/* Password clear code, 4 bytes on the wire; its first two bytes also
 * prefix the inside-data read (command 23). */
#define IO5309_PWCLEAR_0 0x3Cu
#define IO5309_PWCLEAR_1 0xC3u
#define IO5309_PWCLEAR_2 0x59u
#define IO5309_PWCLEAR_3 0x95u

/* Byte 0 of the guarded factory writes and of the coefficient and clock
 * calibration commands. */
#define IO5309_IDENTITY_WRITE 0xA0u    /* identity writes, the 7302 clock words (byte 4) */
#define IO5309_COEFF_FIRST_HALF 0x00u  /* commands 14-16: current 1, voltage, power 1 */
#define IO5309_COEFF_SECOND_HALF 0xFFu /* commands 14-16: current 2, power 2 */
#define IO5309_RATES_WRITE 0x00u       /* command 41 from software 10 */
#define IO5309_RATES_READ 0x01u

/* Device type code of the transducer identity (sent high byte first). */
#define IO5309_TRANSDUCER_TYPE 0x5309u

#ifdef __cplusplus
}
#endif

#endif /* IO5309_PROTOCOL_H */
