/*
 * io5309_journal.h - the transducer's journals and its curves.
 *
 * The transducer keeps numbered journals (events and energy
 * accumulations) and records the waveform of its inputs into the curve
 * memory. These functions describe a journal, read all its records in
 * pieces that fit one reply, append records, clear journals, and read
 * and configure the time-slice and crash curves. Records are handed out
 * raw, exactly as they came off the wire; the program decodes them.
 *
 * Journal records come back newest first: record 0 is the one written
 * last.
 *
 * As everywhere in the transducer family, the canal and the device address
 * come first, the result is 1 on success and 0 on failure unless stated,
 * and a failed exchange leaves the error code the exchange set. Error 6
 * (errBadParameter) is set only where a function says so, and then
 * nothing has been sent. A null output pointer fails with error 6 unless
 * the function says it may be null.
 */
#ifndef IO5309_JOURNAL_H
#define IO5309_JOURNAL_H

#include "io5309_core.h"
#include "io5309_decode.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Journal codes. */
enum {
    JOURNAL_TIME_SLICES = 1,    /* time-slice accumulation: the load curve */
    JOURNAL_DAY_EXCEPTIONS = 2, /* tariff exception days */
    JOURNAL_SEASONS = 3,        /* tariff seasons */
    JOURNAL_EMERGENCIES = 4,    /* the crash journal */
    JOURNAL_FLASH_ACCESS = 5,
    JOURNAL_SCHEMES = 6, /* tariff schemes */
    JOURNAL_ZONES = 7,   /* tariff zones */
    JOURNAL_DAILY_ENERGY = 9,
    JOURNAL_MONTHLY_ENERGY = 10,
    JOURNAL_YEARLY_ENERGY = 11,
    JOURNAL_YEARLY_SUM = 12,
    JOURNAL_POWER_LIMIT = 13, /* power limit exceedance */
    JOURNAL_POWER_ON_OFF = 14,
    JOURNAL_TIME_CORRECTION = 15
};

#define IO5309_JOURNAL_INFO_SIZE 15u   /* raw journal information */
#define IO5309_JOURNAL_PIECE 250u      /* most record bytes one read asks for */
#define IO5309_JOURNAL_WRAPPED 0x8000u /* second information word: the journal has wrapped */
#define IO5309_CRASH_RECORD_SIZE 16u
#define IO5309_FLASH_RECORD_SIZE 10u
#define IO5309_CURVE_FRAMES_SIZE 3u /* frame type, slice period (u16) */
#define IO5309_STOP_MASK_SIZE 2u
#define IO5309_SENSOR_STATE_SIZE 2u
#define IO5309_CURVE_PARAM_SIZE 3u
#define IO5309_CURVE_BLOCK_SIZE 240u /* 20 samples of IO5309_CURVE_SAMPLE_SIZE */

/* Read status of a JournalInfo. */
enum {
    JOURNAL_READ_DONE = 0,         /* the records were read */
    JOURNAL_READ_NOTHING = 1,      /* information unreadable, records above 250 bytes, or none */
    JOURNAL_READ_PIECE_FAILED = 2, /* a piece of the read failed */
    JOURNAL_READ_STOPPED = 3       /* the progress callback ended the read (ipcMReadEx) */
};

#pragma pack(push, 1)

/* Extended journal information (61 bytes). Raw holds the device's
 * information as sent:
 *   bytes 0-1  record count (u16)
 *   bytes 2-3  bits 0-14: capacity in records, the number of records to
 *              read once the journal has wrapped; bit 15: it has wrapped
 *   byte 4     record size in bytes
 *   bytes 5-12 the journal's time stamp (a SensorTime)
 *   byte 13    not interpreted
 *   byte 14    clear level: 0 cannot be cleared, 1 with the password,
 *              2 fully */
typedef struct JournalInfo {
    uint8_t Raw[IO5309_JOURNAL_INFO_SIZE];
    uint32_t JournalCode;
    SysTime Time;         /* the time stamp as a calendar record */
    uint32_t Seconds;     /* the same in seconds since 1970 */
    uint16_t RecordIndex; /* 0, then counts the records handed to an ipcMReadWork callback */
    uint32_t TotalBytes;  /* record size x capacity */
    uint32_t ClearLevel;  /* byte 14 of Raw */
    uint32_t Empty;       /* 1 when TotalBytes is 0 */
    uint32_t ReadStatus;  /* JOURNAL_READ_... */
    uint8_t Reserved[4];
} JournalInfo;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(JournalInfo) == 61, "JournalInfo is 61 bytes");
#else
_Static_assert(sizeof(JournalInfo) == 61, "JournalInfo is 61 bytes");
#endif

/* Called by ipcMReadWork once per record, in order; `record` points to the
 * record's bytes (info->Raw[4] of them) and is valid during the call only. */
typedef void (*JournalRecordCallback)(const uint8_t *record, const JournalInfo *info);

/* Called by ipcMReadEx once the information is read (read 0) and after
 * each piece, with the records read so far and the records to read. A
 * return of 0 ends the read before its next request. */
typedef int (*JournalProgressCallback)(void *context, uint32_t read, uint32_t total);

/* ------------------------------------------------------------------ */
/* Journal information                                                 */
/* ------------------------------------------------------------------ */

/* The raw 15-byte information of a journal (command 30). */
IO5309_API int ipcMGetInfo(PortHandle canal, uint16_t address, uint8_t journal, uint8_t out[IO5309_JOURNAL_INFO_SIZE]);

/* ipcMGetInfo, then the extended fields; RecordIndex and ReadStatus are 0. */
IO5309_API int ipcMGetInfo2(PortHandle canal, uint16_t address, uint8_t journal, JournalInfo *info);

/* The record count (the first information word, without regard to
 * wrapping) and record size x that count. */
IO5309_API int ipcMGetInfoSize(PortHandle canal, uint16_t address, uint8_t journal, uint16_t *count, uint32_t *bytes);

/* The journal's clear level (information byte 14). */
IO5309_API int ipcMGetClearLevel(PortHandle canal, uint16_t address, uint8_t journal, uint32_t *level);

/* ------------------------------------------------------------------ */
/* Reading                                                             */
/* ------------------------------------------------------------------ */

/* Reads every record of a journal: the capacity when it has wrapped, else
 * the record count. The records land one after another in a buffer the
 * library allocates; *records receives it and the caller releases it with
 * ipcMFreeBuffer. Each request asks for at most 250 bytes of whole records.
 *
 * info may be null; otherwise it receives the information with ReadStatus
 * whenever the information could be read (also when a piece then fails).
 * An empty journal succeeds with *records null and ReadStatus 1.
 * Fails with *records null when the information cannot be read, a record
 * is larger than 250 bytes or of 0 bytes (ReadStatus 1), a piece fails
 * (ReadStatus 2) or the buffer cannot be had. A null `records` fails with
 * error 6 and sends nothing. */
IO5309_API int ipcMRead(PortHandle canal, uint16_t address, uint8_t journal, uint8_t **records, JournalInfo *info);

/* ipcMRead with the same requests, telling `progress` (may be null) of
 * its course: once the information is read and the journal has records to
 * read, progress(context, 0, total), then after each piece
 * progress(context, records read, total). A 0 from it ends the read
 * before the next request: the result is 0, *records null (the buffer is
 * released), ReadStatus 3. A 0 after the last piece changes nothing (every
 * record is read by then). Lets a caller show the course of a long read
 * and stop it. */
IO5309_API int ipcMReadEx(PortHandle canal, uint16_t address, uint8_t journal, uint8_t **records, JournalInfo *info,
                          JournalProgressCallback progress, void *context);

/* Releases a buffer of ipcMRead (or of a TariffTable read by
 * ipcReadTariff). A null pointer is ignored. */
IO5309_API void ipcMFreeBuffer(uint8_t *records);

/* ipcMRead, then `callback` (if not null) once per record in order, with
 * info->RecordIndex counting from 0; the buffer is released afterwards.
 * info (if not null) receives the information in every case, ReadStatus
 * 1 when it could not be read. The result is that of ipcMRead. */
IO5309_API int ipcMReadWork(PortHandle canal, uint16_t address, uint8_t journal, JournalRecordCallback callback,
                            JournalInfo *info);

/* Record reads of one request (command 31) of the time-slice journal with
 * the caller's reply size, of the crash journal (count 1 to 512, else
 * error 6; 16 bytes a record) and of the flash-access journal (count 1 to
 * 200, else error 6; 10 bytes a record). One reply carries at most 251
 * bytes: larger requests fail in the frame layer. `out` must hold the
 * reply. */
IO5309_API int ipcMGetFrames(PortHandle canal, uint16_t address, uint16_t first, uint16_t count, void *out,
                             uint32_t replySize);
IO5309_API int ipcMGetCrash(PortHandle canal, uint16_t address, uint16_t first, uint16_t count, void *out);
IO5309_API int ipcMGetAccessFlesh(PortHandle canal, uint16_t address, uint16_t first, uint16_t count, void *out);

/* ------------------------------------------------------------------ */
/* Writing and clearing                                                */
/* ------------------------------------------------------------------ */

/* Appends `count` records, packed one after another in `records`, each of
 * the size the device keeps for the journal, one command 42 each with a
 * 200 ms pause after each. The journal's information is read first; a
 * record size above 7 (the most one request carries) fails with error 6
 * and writes nothing. The first failed write ends it with 0; records
 * written before stay. A count of 0 writes nothing and succeeds once the
 * information was read. */
IO5309_API int ipcMWrite(PortHandle canal, uint16_t address, uint8_t journal, const uint8_t *records, uint32_t count);

/* The same with the caller's record size: a size of 0, above 7, or other
 * than the device's fails with error 6 and writes nothing, so records laid
 * out for another journal are never cut or shifted. */
IO5309_API int ipcMWriteSized(PortHandle canal, uint16_t address, uint8_t journal, const uint8_t *records,
                              uint32_t recordSize, uint32_t count);

/* Sends the clear command (29) with the clear password; 1 when it went out. */
IO5309_API int _ipcMClear(PortHandle canal, uint16_t address, uint8_t journal, uint32_t password);

/* _ipcMClear, 100 ms, then the journal's records are counted again (the
 * capacity when it has wrapped): 1 only when fewer than 2 are left. A
 * device that ignores the clear (a wrong password, a journal that cannot
 * be cleared) gives 0. */
IO5309_API int ipcMClear(PortHandle canal, uint16_t address, uint8_t journal, uint32_t password);

/* ipcMClear of journals 1, 4, 9, 10, 11, 12 and 13 in this order, 100 ms
 * apart, up to the first failure. *failedJournal receives the code of the
 * journal that failed, or 0; the journals before it stay cleared. */
IO5309_API int ipcMClearAll(PortHandle canal, uint16_t address, uint32_t password, uint32_t *failedJournal);

/* ------------------------------------------------------------------ */
/* Curves                                                              */
/* ------------------------------------------------------------------ */

/* The time-slice configuration: byte 0 the frame type (1 to 3, the values
 * per slice as xDataSizeFromFramesType gives their bytes), bytes 1-2 the
 * slice period in minutes. Setting another frame type fails with error 6. */
IO5309_API int ipcSetConfigFrames(PortHandle canal, uint16_t address, const uint8_t config[IO5309_CURVE_FRAMES_SIZE]);
IO5309_API int ipcGetConfigFrames(PortHandle canal, uint16_t address, uint8_t config[IO5309_CURVE_FRAMES_SIZE]);

/* The 16 events that stop the crash-curve recording, one bit each. */
IO5309_API int ipcSetStopWriteCurveMask(PortHandle canal, uint16_t address, const uint8_t mask[IO5309_STOP_MASK_SIZE]);
IO5309_API int ipcGetStopWriteCurveMask(PortHandle canal, uint16_t address, uint8_t mask[IO5309_STOP_MASK_SIZE]);

/* Reads curve block `block` (20 samples of six i16: voltage A, current A,
 * voltage B, current B, voltage C, current C) of curve buffer `buffer`;
 * `first` is 1 on the first request of a read of the buffer being written. */
IO5309_API int ipcGetFormCurve(PortHandle canal, uint16_t address, uint16_t block, uint8_t out[IO5309_CURVE_BLOCK_SIZE],
                               uint8_t first, uint8_t buffer);

/* Resumes the crash-curve recording and frees the stopped buffers. */
IO5309_API int ipcRestoreCrashCurve(PortHandle canal, uint16_t address);

/* Sensor state: in byte 1, bit 7 the curve recording has stopped, bit 6
 * another controller is reading the data. */
IO5309_API int ipcGetSensorState(PortHandle canal, uint16_t address, uint8_t state[IO5309_SENSOR_STATE_SIZE]);

/* Extended curve parameters: byte 0 the buffer being written, byte 2 one
 * bit per buffer 0 to 7 that holds a stopped curve. `out` is zeroed first. */
IO5309_API int ipcGetExtendCurveParam(PortHandle canal, uint16_t address, uint8_t out[IO5309_CURVE_PARAM_SIZE]);

#ifdef __cplusplus
}
#endif

#endif /* IO5309_JOURNAL_H and the records it needs */
