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
#define IO5309_REQUEST_SIZE 18u       /* sync pair + 14 bytes + checksum */
#define IO5309_PARAM_SIZE 9u          /* ParameterBlock */
#define IO5309_HEADER_SIZE 16u        /* ReplyHeader after the sync pair */
#define IO5309_HEADER_DATA 10u        /* data bytes carried by the header */
#define IO5309_CHUNK_DATA 14u         /* data bytes of a full chunk */
#define IO5309_MAX_REPLY_DATA 251u    /* length byte = 4 + data bytes */
#define IO5309_BROADCAST 0xFFu
#define IO5309_CRC_POLY 0x9EB3u

/* Command codes of the transducer protocol */
enum io5309_command {
    IO5309_CMD_ACCESS = 1,        /* access opening (preparatory) */
    IO5309_CMD_SET_ADDRESS = 2,
    IO5309_CMD_GET_ADDRESS = 3,
    IO5309_CMD_SET_PASSWORD = 4,
    IO5309_CMD_TELECONTROL = 5,
    IO5309_CMD_VALUE = 6,         /* value (preparatory) */
    IO5309_CMD_GET_DATA = 7,
    IO5309_CMD_GET_IDENTITY = 8,
    IO5309_CMD_UNLOCK = 9,        /* unlock (preparatory) */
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
    IO5309_CMD_WRITE_JOURNAL = 42,
    IO5309_CMD_SET_CONFIG = 43,
    IO5309_CMD_GET_CONFIG = 44
};

/* PreCommandFlags bits */
#define IO5309_PRE_ACCESS 0x01u
#define IO5309_PRE_UNLOCK 0x02u
#define IO5309_PRE_VALUE 0x04u

/* Guard values the devices check. */
#define IO5309_ACCESS_CODE 0xA5u                 /* command 1, byte 0 */
#define IO5309_UNLOCK_CODE 0x5309C3A5u           /* command 9, bytes 0-3 LE */
#define IO5309_TU_CONFIRM_WORD 0x7E81u           /* telecontrol, bytes 5-6 LE */
#define IO5309_OUTPUT_GUARD_WORD IO5309_TU_CONFIRM_WORD /* module outputs */
#define IO5309_TABLE_END_WORD 0xED5Au            /* thermocouple table end */
#define IO5309_IDENTITY_GUARD 0x9A53C0DEu        /* transducer identity write */
#define IO5309_MODULE_GUARD 0x73A5F00Du          /* module identity/clock write */
/* Password clear code, 4 bytes on the wire; its first two bytes also
 * prefix the inside-data read (command 23). */
#define IO5309_PWCLEAR_0 0x3Cu
#define IO5309_PWCLEAR_1 0xC3u
#define IO5309_PWCLEAR_2 0x59u
#define IO5309_PWCLEAR_3 0x95u

/* Device type code of the transducer identity (sent high byte first). */
#define IO5309_TRANSDUCER_TYPE 0x5309u

#ifdef __cplusplus
}
#endif

#endif /* IO5309_PROTOCOL_H */
