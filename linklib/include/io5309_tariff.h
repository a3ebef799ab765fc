/*
 * io5309_tariff.h - the transducer's tariff program.
 *
 * A tariff program is four tables, each kept in one journal of the
 * transducer (io5309_journal.h), and two bytes of the configuration block:
 * the power excess period (byte 4) and the number of tariffs (byte 5).
 *
 *   table 0  journal 2  exceptional days  TariffDayException, 4 bytes
 *   table 1  journal 3  seasons           TariffSeason, 3 bytes
 *   table 2  journal 6  schemes           TariffScheme, 3 bytes
 *   table 3  journal 7  zones             TariffZone, 6 bytes
 *
 * The record size of each table is the one the device reports. Tables
 * read from the device list their records newest first, the reverse of
 * the order in which they were written.
 *
 * Results, errors and the canal and address arguments are as in
 * io5309_transducer.h.
 */
#ifndef IO5309_TARIFF_H
#define IO5309_TARIFF_H

#include "io5309_core.h"
#include "io5309_decode.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define IO5309_TARIFF_TABLES 4u
#define IO5309_TARIFF_COUNT_MAX 12u /* tariff numbers are 1 to 12 */

/* Table indexes of TariffProgram.Tables. */
enum { TARIFF_TABLE_DAY_EXCEPTIONS = 0, TARIFF_TABLE_SEASONS = 1, TARIFF_TABLE_SCHEMES = 2, TARIFF_TABLE_ZONES = 3 };

#pragma pack(push, 1)

/* One tariff zone: it lasts from one minute after the end of the previous
 * zone (or from 00:00) up to and including its end minute. A day schedule
 * is a run of zones in ascending end time whose last one ends at 23:59;
 * the zone table is the day schedules one after another. */
typedef struct TariffZone {
    uint8_t EndHour;       /* 0-23 */
    uint8_t EndMinute;     /* 0-59 */
    uint8_t Tariff;        /* 1-12 */
    uint8_t PowerLimit[3]; /* 24-bit little-endian, 0.1 W */
} TariffZone;

/* Index (from 0, in the zone table as written) of the first zone of the
 * day schedule for each kind of day. */
typedef struct TariffScheme {
    uint8_t WorkingDay;
    uint8_t Saturday;
    uint8_t Holiday; /* Sunday or holiday */
} TariffScheme;

/* A season ends on Day.Month; seasons run in calendar order and the last
 * one ends on 31 December. */
typedef struct TariffSeason {
    uint8_t Day;
    uint8_t Month;
    uint8_t Scheme; /* index from 0 in the scheme table */
} TariffSeason;

typedef struct TariffDayException {
    uint8_t Day;
    uint8_t Month;
    uint8_t Year;    /* year - 2000 */
    uint8_t DayType; /* 0 working day, 1 Saturday, 2 Sunday/holiday */
} TariffDayException;

/* Descriptor of one table. The device form of this record held a 32-bit
 * pointer (15 bytes); in memory Records is a native pointer, so on a
 * 64-bit build the record is 19 bytes:
 *   offset 0   Records      (8 bytes)
 *   offset 8   Capacity     (u16)
 *   offset 10  ReadCount    (u16)
 *   offset 12  RecordSize   (u8)
 *   offset 13  WriteCount   (u16)
 *   offset 15  JournalCode  (u32)
 * On a 32-bit build every offset after Records is 4 smaller. */
typedef struct TariffTable {
    uint8_t *Records;   /* the records, packed one after another */
    uint16_t Capacity;  /* bits 0-14 the journal's capacity, bit 15 it has wrapped */
    uint16_t ReadCount; /* records read from the device */
    uint8_t RecordSize;
    uint16_t WriteCount;  /* records to write; a read sets it to ReadCount */
    uint32_t JournalCode; /* 2, 3, 6 or 7 */
} TariffTable;

/* The whole program. Device form 69 bytes; in memory 85 bytes on a 64-bit
 * build (PowerPeriod at 0, Reserved at 1, Tables at 9, 19 bytes each) and
 * 69 on a 32-bit one. */
typedef struct TariffProgram {
    uint8_t PowerPeriod; /* configuration byte 4, minutes */
    uint8_t Reserved[8]; /* zero */
    TariffTable Tables[IO5309_TARIFF_TABLES];
} TariffProgram;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TariffZone) == 6, "TariffZone is 6 bytes");
static_assert(sizeof(TariffScheme) == 3, "TariffScheme is 3 bytes");
static_assert(sizeof(TariffSeason) == 3, "TariffSeason is 3 bytes");
static_assert(sizeof(TariffDayException) == 4, "TariffDayException is 4 bytes");
static_assert(sizeof(TariffTable) == 11 + sizeof(void *), "TariffTable: pointer + 11 bytes");
static_assert(sizeof(TariffProgram) == 9 + 4 * sizeof(TariffTable), "TariffProgram layout");
#else
_Static_assert(sizeof(TariffZone) == 6, "TariffZone is 6 bytes");
_Static_assert(sizeof(TariffScheme) == 3, "TariffScheme is 3 bytes");
_Static_assert(sizeof(TariffSeason) == 3, "TariffSeason is 3 bytes");
_Static_assert(sizeof(TariffDayException) == 4, "TariffDayException is 4 bytes");
_Static_assert(sizeof(TariffTable) == 11 + sizeof(void *), "TariffTable: pointer + 11 bytes");
_Static_assert(sizeof(TariffProgram) == 9 + 4 * sizeof(TariffTable), "TariffProgram layout");
#endif

/* ------------------------------------------------------------------ */
/* Whole programs                                                      */
/* ------------------------------------------------------------------ */

/* Reads the program: the power period, then tables 0 to 3, each after a
 * 300 ms pause, with ipcMRead. The record is zeroed first and
 * *failedJournal set to 0. Each table's Records is a buffer the library
 * allocated (null for an empty table); the caller releases them with
 * ipcFreeTariff. When a table cannot be read, *failedJournal receives its
 * journal code, its Records stays null and the tables before it are kept;
 * a failed power-period read leaves it 0. Null arguments fail with error
 * 6 and send nothing. */
IO5309_API int ipcReadTariff(PortHandle canal, uint16_t address, TariffProgram *program, uint32_t *failedJournal);

/* Releases the four Records buffers of a program read with ipcReadTariff
 * (or allocated with malloc) and sets them to null. Null is ignored. */
IO5309_API void ipcFreeTariff(TariffProgram *program);

/* Writes a program. First the program is checked, without any exchange:
 * zones: at least one; hour <= 23, minute <= 59; no end earlier than the
 * one before (a zone after 23:59 starts a new day); tariff 1-12; the last
 * ends at 23:59. Schemes: at least one; every index below the number of
 * zones. Seasons: at least one; day <= 31, month <= 12; none earlier than
 * the one before; scheme index below the number of schemes; the last ends
 * on 31 December. Exceptional days are not checked. The counts are the
 * WriteCounts; a table with records but no buffer, or with a RecordSize
 * too small for its kind, is refused too. A refused program fails with
 * error 6 and nothing is sent. Then it writes the
 * number of tariffs (the largest tariff number of the zones); the power
 * period; for tables 0 to 3 a clear of the journal with clearPassword that
 * must leave it empty, then its WriteCount records with ipcMWrite (the
 * table's RecordSize must be the device's); finally the clears of the
 * accumulation journals 9, 10, 11 and 12. The first failure ends it with
 * 0 and leaves what was written in the device. */
IO5309_API int ipcWriteTariff(PortHandle canal, uint16_t address, const TariffProgram *program, uint32_t clearPassword);

/* Writes the built-in program of one tariff all year: 1 tariff; journals
 * 7, 6, 3, 2 cleared (each must be left empty) and given one record each
 * (zone 23:59 tariff 1 without limit; scheme 0 0 0; season 31.12 scheme 0;
 * an all-zero exceptional day); then journals 9 to 12 cleared. The power
 * period stays. *failedJournal (preset by the caller) receives the tariff
 * journal whose clear or write failed; other failures leave it alone. */
IO5309_API int ipcSetOneTariff(PortHandle canal, uint16_t address, uint32_t *failedJournal, uint32_t clearPassword);

/* ------------------------------------------------------------------ */
/* Tables                                                              */
/* ------------------------------------------------------------------ */

/* Sends the tariff table clear (command 42, operation 0); 1 when it went out. */
IO5309_API int _ipcMTClear(PortHandle canal, uint16_t address, uint8_t journal);
/* _ipcMTClear, 100 ms, then 1 only when the journal holds no record (the
 * capacity counts when it has wrapped). */
IO5309_API int ipcMTClear(PortHandle canal, uint16_t address, uint8_t journal);

/* Appends `count` exceptional days to journal 2, one command each without
 * a pause; stops at the first failure. A count of 0 sends nothing. */
IO5309_API int ipcMTSetDayException(PortHandle canal, uint16_t address, uint32_t count, const TariffDayException *days);
/* Reads `count` exceptional days from record `first` on (newest first);
 * the reply of replyLength bytes lands in `out`. */
IO5309_API int ipcMTGetDayException(PortHandle canal, uint16_t address, uint16_t first, uint16_t count, void *out,
                                    uint32_t replyLength);

/* The per-tariff values of tariffs 1 to 12, passed through unchanged: set
 * one command each, in order, up to the first failure; read in one. */
IO5309_API int ipcSetTaxZone(PortHandle canal, uint16_t address, const uint16_t values[IO5309_TARIFF_COUNT_MAX]);
IO5309_API int ipcGetTaxZone(PortHandle canal, uint16_t address, uint16_t values[IO5309_TARIFF_COUNT_MAX]);

/* The number of tariffs (configuration byte 5, 0-255), or -1 when the
 * configuration cannot be read. */
IO5309_API int32_t ipcGetTaxCount(PortHandle canal, uint16_t address);

#ifdef __cplusplus
}
#endif

#endif /* IO5309_TARIFF_H */
