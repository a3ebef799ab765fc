// Appending journal records and clearing journals.
#include "journal/journal.h"
#include "sleep.h"
#include "transducer/command.h"

using namespace io5309;
using namespace io5309::transducer;

namespace {

// Command 42: byte 0 the journal, byte 1 the operation, bytes 2-8 the record.
constexpr uint8_t kAppendRecord = 1;
// Offset of the record in the parameter block, right after the journal byte and the operation
// byte.
constexpr size_t kRecordAt = 2;
// Room left for one record once those two leading bytes are taken; appendRecords refuses any
// record longer than this rather than cutting it.
constexpr uint32_t kMostRecordBytes = IO5309_PARAM_SIZE - kRecordAt;

// appendRecords sleeps this long after every record, including the last, so a batch of 10 records
// spends at least 2 seconds sleeping.
constexpr uint32_t kRecordCommitMs = 200;  // the device commits each record
// Slept only between two clears in ipcMClearAll, never before the first one.
constexpr uint32_t kBetweenClearsMs = 100;

// Clearing a journal may leave the one record the device writes at once
// (the time slice in progress).
constexpr uint16_t kRecordsAClearMayLeave = 1;

// ipcMClearAll clears in this order and stops at the first failure, so every journal after the
// failing one is left untouched.
constexpr uint8_t kClearAllOrder[] = {JOURNAL_TIME_SLICES,    JOURNAL_EMERGENCIES,   JOURNAL_DAILY_ENERGY,
                                      JOURNAL_MONTHLY_ENERGY, JOURNAL_YEARLY_ENERGY, JOURNAL_YEARLY_SUM,
                                      JOURNAL_POWER_LIMIT};

}  // namespace

namespace io5309::journal {

// Gives the device kClearSettleMs to finish, then reads the journal info and returns 1 only if the
// records still to read are at most mostLeft.
int checkCleared(PortHandle canal, uint16_t address, uint8_t journal, uint16_t mostLeft) {
    sleepMs(kClearSettleMs);
    uint8_t raw[IO5309_JOURNAL_INFO_SIZE];
    // A failed info read returns 0 just like a journal that was not cleared, so the caller cannot
    // tell the two apart.
    if (!ipcMGetInfo(canal, address, journal, raw)) return 0;
    // With mostLeft 1, a journal holding 0 or 1 records passes and one holding 2 fails.
    return recordsToRead(raw) <= mostLeft ? 1 : 0;
}

int clearLeaving(PortHandle canal, uint16_t address, uint8_t journal, uint32_t password, uint16_t mostLeft) {
    // When the device rejects the clear command, no check is read.
    if (!_ipcMClear(canal, address, journal, password)) return 0;
    return checkCleared(canal, address, journal, mostLeft);
}

}  // namespace io5309::journal

using namespace io5309::journal;

namespace {

// Appends count records; recordSize 0 takes the size the device keeps.
int appendRecords(PortHandle canal, uint16_t address, uint8_t journal, const uint8_t *records, uint32_t recordSize,
                  uint32_t count) {
    // A null records pointer is accepted only when count is 0; the info read and size checks below
    // still run in that case.
    if (count > 0 && !havePointer(records)) return 0;
    uint8_t raw[IO5309_JOURNAL_INFO_SIZE];
    if (!ipcMGetInfo(canal, address, journal, raw)) return 0;
    const uint32_t deviceSize = raw[kRecordSizeByte];
    // Size 0 reaches here only through ipcMWrite, because ipcMWriteSized refuses it first.
    if (recordSize == 0) recordSize = deviceSize;
    // One request carries 7 record bytes; a record of another size than the
    // device keeps would be cut or shifted.
    if (recordSize == 0 || recordSize > kMostRecordBytes || recordSize != deviceSize) {
        // A device that reports record size 0 fails here too, even through ipcMWrite.
        setLastError(errBadParameter);
        return 0;
    }
    // Each record goes in its own request; if one fails, the records sent before it stay appended.
    for (uint32_t i = 0; i < count; ++i) {
        const Params params =
            Params(journal).byte(1, kAppendRecord).copy(kRecordAt, records + i * recordSize, recordSize);
        if (!sendWrite(canal, address, IO5309_CMD_WRITE_JOURNAL, params)) return 0;
        sleepMs(kRecordCommitMs);
    }
    return 1;
}

}  // namespace

extern "C" int ipcMWrite(PortHandle canal, uint16_t address, uint8_t journal, const uint8_t *records, uint32_t count) {
    return appendRecords(canal, address, journal, records, 0, count);
}

extern "C" int ipcMWriteSized(PortHandle canal, uint16_t address, uint8_t journal, const uint8_t *records,
                              uint32_t recordSize, uint32_t count) {
    // Refused here so that this entry never falls back to the device's own size, as ipcMWrite
    // does.
    if (recordSize == 0) {
        setLastError(errBadParameter);
        return 0;
    }
    return appendRecords(canal, address, journal, records, recordSize, count);
}

extern "C" int _ipcMClear(PortHandle canal, uint16_t address, uint8_t journal, uint32_t password) {
    // The password goes as a double word at byte 1, after the journal byte; nothing checks the
    // result, unlike ipcMClear.
    return sendWrite(canal, address, IO5309_CMD_CLEAR_JOURNAL, Params(journal).dword(1, password));
}

extern "C" int ipcMClear(PortHandle canal, uint16_t address, uint8_t journal, uint32_t password) {
    // Tolerates the one record the device may write straight after the clear.
    return clearLeaving(canal, address, journal, password, kRecordsAClearMayLeave);
}

extern "C" int ipcMClearAll(PortHandle canal, uint16_t address, uint32_t password, uint32_t *failedJournal) {
    // Without somewhere to report the failing journal, nothing is cleared.
    if (!havePointer(failedJournal)) return 0;
    *failedJournal = 0;
    // Tracks whether this is the first clear, so the pause falls only between clears.
    bool first = true;
    for (const uint8_t journal : kClearAllOrder) {
        if (!first) sleepMs(kBetweenClearsMs);
        first = false;
        if (!ipcMClear(canal, address, journal, password)) {
            *failedJournal = journal;
            return 0;
        }
    }
    return 1;
}
