// Reading journal records: a whole journal in pieces that fit one reply,
// and the single requests of the time-slice, crash and flash journals.
#include <cstdlib>
#include <cstring>

#include "journal/journal.h"
#include "transducer/command.h"

using namespace io5309;
using namespace io5309::transducer;

namespace io5309::journal {

int readRecords(PortHandle canal, uint16_t address, uint8_t journal, uint16_t first, uint16_t count, void *out,
                uint32_t replySize) {
    const Params params = Params(journal).word(1, first).word(3, count);
    return ask(canal, address, IO5309_CMD_READ_JOURNAL, params, out, replySize);
}

}  // namespace io5309::journal

using namespace io5309::journal;

namespace {

constexpr uint32_t kSpareRecords = 100;  // room the buffer keeps beyond the records
constexpr uint16_t kMostCrashRecords = 512;
constexpr uint16_t kMostFlashRecords = 200;

// Reads all records of a journal into a new buffer. `info` is filled as
// soon as the information is read; returns whether all went well, with
// *records null on failure and for an empty journal. `progress` (may be
// null) hears of the records read after the information and after each
// piece; a 0 from it ends the read before the next request.
// Stores the buffer pointer byte by byte: callers pass the address of a
// pointer field inside a packed record (a tariff table), which need not be
// aligned.
void storePointer(uint8_t **where, uint8_t *value) { std::memcpy(where, &value, sizeof value); }

int readWholeJournal(PortHandle canal, uint16_t address, uint8_t journal, uint8_t **records, JournalInfo &info,
                     bool &haveInfo, JournalProgressCallback progress, void *context) {
    storePointer(records, nullptr);
    if (!ipcMGetInfo2(canal, address, journal, &info)) {
        info.ReadStatus = JOURNAL_READ_NOTHING;
        return 0;
    }
    haveInfo = true;
    const uint32_t size = info.Raw[kRecordSizeByte];
    const uint32_t total = recordsToRead(info.Raw);
    if (size == 0 || size > IO5309_JOURNAL_PIECE) {
        info.ReadStatus = JOURNAL_READ_NOTHING;
        return 0;
    }
    if (total == 0) {
        info.ReadStatus = JOURNAL_READ_NOTHING;
        return 1;
    }
    auto *buffer = static_cast<uint8_t *>(std::malloc((total + kSpareRecords) * size));
    if (!buffer) {
        info.ReadStatus = JOURNAL_READ_NOTHING;
        return 0;
    }
    const auto stopped = [&] {
        std::free(buffer);
        info.ReadStatus = JOURNAL_READ_STOPPED;
        return 0;
    };
    if (progress && !progress(context, 0, total)) return stopped();
    // Whole records, at most 250 bytes a request.
    const uint32_t perPiece = size * total <= IO5309_JOURNAL_PIECE ? total : IO5309_JOURNAL_PIECE / size;
    for (uint32_t first = 0; first < total; first += perPiece) {
        const uint32_t count = total - first < perPiece ? total - first : perPiece;
        if (!readRecords(canal, address, journal, static_cast<uint16_t>(first), static_cast<uint16_t>(count),
                         buffer + first * size, count * size)) {
            std::free(buffer);
            info.ReadStatus = JOURNAL_READ_PIECE_FAILED;
            return 0;
        }
        // A stop after the last piece comes too late to save a request.
        if (progress && !progress(context, first + count, total) && first + count < total) return stopped();
    }
    info.ReadStatus = JOURNAL_READ_DONE;
    storePointer(records, buffer);
    return 1;
}

}  // namespace

extern "C" int ipcMReadEx(PortHandle canal, uint16_t address, uint8_t journal, uint8_t **records, JournalInfo *info,
                          JournalProgressCallback progress, void *context) {
    if (!havePointer(records)) return 0;
    JournalInfo read{};
    bool haveInfo = false;
    const int result = readWholeJournal(canal, address, journal, records, read, haveInfo, progress, context);
    if (info && haveInfo) *info = read;
    return result;
}

extern "C" int ipcMRead(PortHandle canal, uint16_t address, uint8_t journal, uint8_t **records, JournalInfo *info) {
    return ipcMReadEx(canal, address, journal, records, info, nullptr, nullptr);
}

extern "C" void ipcMFreeBuffer(uint8_t *records) { std::free(records); }

extern "C" int ipcMReadWork(PortHandle canal, uint16_t address, uint8_t journal, JournalRecordCallback callback,
                            JournalInfo *info) {
    JournalInfo read{};
    bool haveInfo = false;
    uint8_t *records = nullptr;
    const int result = readWholeJournal(canal, address, journal, &records, read, haveInfo, nullptr, nullptr);
    if (result && records && callback) {
        const uint32_t size = read.Raw[kRecordSizeByte];
        const uint32_t total = recordsToRead(read.Raw);
        for (uint32_t i = 0; i < total; ++i) {
            callback(records + i * size, &read);
            ++read.RecordIndex;
        }
    }
    std::free(records);
    if (info) *info = read;
    return result;
}

extern "C" int ipcMGetFrames(PortHandle canal, uint16_t address, uint16_t first, uint16_t count, void *out,
                             uint32_t replySize) {
    if (!havePointer(out)) return 0;
    return readRecords(canal, address, JOURNAL_TIME_SLICES, first, count, out, replySize);
}

extern "C" int ipcMGetCrash(PortHandle canal, uint16_t address, uint16_t first, uint16_t count, void *out) {
    if (count == 0 || count > kMostCrashRecords || !out) {
        setLastError(errBadParameter);
        return 0;
    }
    return readRecords(canal, address, JOURNAL_EMERGENCIES, first, count, out, IO5309_CRASH_RECORD_SIZE * count);
}

extern "C" int ipcMGetAccessFlesh(PortHandle canal, uint16_t address, uint16_t first, uint16_t count, void *out) {
    if (count == 0 || count > kMostFlashRecords || !out) {
        setLastError(errBadParameter);
        return 0;
    }
    return readRecords(canal, address, JOURNAL_FLASH_ACCESS, first, count, out, IO5309_FLASH_RECORD_SIZE * count);
}
