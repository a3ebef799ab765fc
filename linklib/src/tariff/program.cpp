// Whole tariff programs: read, write, the single-tariff program.
#include <cstdlib>
#include <cstring>

#include "journal/journal.h"
#include "sleep.h"
#include "tariff/check.h"
#include "transducer/command.h"

using namespace io5309;
using namespace io5309::transducer;

namespace {

// The journal of each table, in table order: the order of reads and writes.
constexpr uint8_t kTableJournals[IO5309_TARIFF_TABLES] = {JOURNAL_DAY_EXCEPTIONS, JOURNAL_SEASONS, JOURNAL_SCHEMES,
                                                          JOURNAL_ZONES};

// What the device accumulates by tariff: cleared after a new program.
constexpr uint8_t kAccumulationJournals[] = {JOURNAL_DAILY_ENERGY, JOURNAL_MONTHLY_ENERGY, JOURNAL_YEARLY_ENERGY,
                                             JOURNAL_YEARLY_SUM};

// Waited before every table read in ipcReadTariff, the first one included.
constexpr uint32_t kBeforeTableReadMs = 300;

// Configuration block: byte 0 names the byte a write changes.
constexpr uint8_t kTariffCountSelector = 8;
// ipcSetConfig puts kTariffCountSelector into byte 0, and the count itself sits at byte 5, where
// ipcGetTaxCount reads it.
constexpr size_t kTariffCountByte = 5;

// A tariff table must be empty after its clear: a record left over would
// stay in front of the new ones.
constexpr uint16_t kNothingLeft = 0;

int writeTariffCount(PortHandle canal, uint16_t address, uint8_t count) {
    // Every other byte of the block goes out as zero.
    uint8_t block[IO5309_CONFIG_SIZE] = {};
    block[kTariffCountByte] = count;
    return ipcSetConfig(canal, address, kTariffCountSelector, block);
}

int clearAccumulations(PortHandle canal, uint16_t address, uint32_t password) {
    for (const uint8_t journal : kAccumulationJournals)
        if (!ipcMClear(canal, address, journal, password)) return 0;
    return 1;
}

int rewriteTable(PortHandle canal, uint16_t address, uint8_t journal, const uint8_t *records, uint32_t recordSize,
                 uint32_t count, uint32_t password) {
    // The records are written only after the clear succeeded with no record left.
    return journal::clearLeaving(canal, address, journal, password, kNothingLeft) &&
           ipcMWriteSized(canal, address, journal, records, recordSize, count);
}

uint8_t largestTariff(const TariffTable &zones) {
    uint8_t largest = 0;
    for (uint16_t i = 0; i < zones.WriteCount; ++i) {
        // Records is read without a null check. ipcWriteTariff calls this only after
        // programIsWritable has passed.
        const uint8_t tariff = zones.Records[i * zones.RecordSize + offsetof(TariffZone, Tariff)];
        if (tariff > largest) largest = tariff;
    }
    return largest;
}

}  // namespace

extern "C" int ipcReadTariff(PortHandle canal, uint16_t address, TariffProgram *program, uint32_t *failedJournal) {
    if (!havePointer(program) || !havePointer(failedJournal)) return 0;
    *program = TariffProgram{};
    *failedJournal = 0;
    // The outputs are reset before any exchange. If the power period read fails, failedJournal
    // stays 0. Buffers filled before a later failure stay in program, for ipcFreeTariff.
    if (!ipcGetPowerPeriod(canal, address, &program->PowerPeriod)) return 0;
    for (size_t i = 0; i < IO5309_TARIFF_TABLES; ++i) {
        const uint8_t journal = kTableJournals[i];
        TariffTable &table = program->Tables[i];
        sleepMs(kBeforeTableReadMs);
        JournalInfo info{};
        if (!ipcMRead(canal, address, journal, &table.Records, &info)) {
            *failedJournal = journal;
            return 0;
        }
        // The count of records the buffer holds (the capacity once wrapped).
        const uint16_t count = journal::recordsToRead(info.Raw);
        table.Capacity = journal::capacityWord(info.Raw);
        table.ReadCount = count;
        // WriteCount starts equal to what was read, so a program read back can be written
        // unchanged.
        table.WriteCount = count;
        // RecordSize comes from the journal header the device sends, not from the struct size.
        // This is why the checks step by it.
        table.RecordSize = info.Raw[journal::kRecordSizeByte];
        table.JournalCode = journal;
    }
    return 1;
}

extern "C" void ipcFreeTariff(TariffProgram *program) {
    if (!program) return;
    for (TariffTable &table : program->Tables) {
        // Each pointer is nulled after freeing, so a second call frees nothing twice.
        std::free(table.Records);
        table.Records = nullptr;
    }
}

extern "C" int ipcWriteTariff(PortHandle canal, uint16_t address, const TariffProgram *program,
                              uint32_t clearPassword) {
    // A program that fails the checks sends nothing and sets errBadParameter.
    if (!program || !tariff::programIsWritable(*program)) {
        setLastError(errBadParameter);
        return 0;
    }
    // The tariff count sent is the largest tariff any zone uses: zones with tariffs 1, 3, 2 give
    // 3.
    if (!writeTariffCount(canal, address, largestTariff(program->Tables[TARIFF_TABLE_ZONES]))) return 0;
    if (!ipcSetPowerPeriod(canal, address, program->PowerPeriod)) return 0;
    // Tables are rewritten in kTableJournals order: exceptional days, seasons, schemes, zones. The
    // first failure stops the rest, and the tables already rewritten keep their new records.
    for (size_t i = 0; i < IO5309_TARIFF_TABLES; ++i) {
        const TariffTable &table = program->Tables[i];
        if (!rewriteTable(canal, address, kTableJournals[i], table.Records, table.RecordSize, table.WriteCount,
                          clearPassword))
            return 0;
    }
    // The tariff accumulations are cleared only after every table has been written.
    return clearAccumulations(canal, address, clearPassword);
}

extern "C" int ipcSetOneTariff(PortHandle canal, uint16_t address, uint32_t *failedJournal, uint32_t clearPassword) {
    if (!havePointer(failedJournal)) return 0;
    // bytes is sized for the largest record, a TariffZone. size tells how many of those bytes each
    // journal takes.
    struct OneRecord {
        uint8_t journal;
        uint8_t bytes[sizeof(TariffZone)];
        uint8_t size;
    };
    // One zone to 23:59 with tariff 1, one scheme and one season using it,
    // and an empty exceptional day; written zones first.
    static const OneRecord kOneTariff[] = {
        {JOURNAL_ZONES, {23, 59, 1, 0, 0, 0}, sizeof(TariffZone)},
        {JOURNAL_SCHEMES, {0, 0, 0}, sizeof(TariffScheme)},
        {JOURNAL_SEASONS, {31, 12, 0}, sizeof(TariffSeason)},
        {JOURNAL_DAY_EXCEPTIONS, {0, 0, 0, 0}, sizeof(TariffDayException)},
    };
    // All four journals are cleared before any is written. failedJournal is set only when a clear
    // or a write fails, and is left untouched on success or when the count write fails.
    if (!writeTariffCount(canal, address, 1)) return 0;
    for (const OneRecord &one : kOneTariff) {
        if (!journal::clearLeaving(canal, address, one.journal, clearPassword, kNothingLeft)) {
            *failedJournal = one.journal;
            return 0;
        }
    }
    for (const OneRecord &one : kOneTariff) {
        if (!ipcMWriteSized(canal, address, one.journal, one.bytes, one.size, 1)) {
            *failedJournal = one.journal;
            return 0;
        }
    }
    return clearAccumulations(canal, address, clearPassword);
}
