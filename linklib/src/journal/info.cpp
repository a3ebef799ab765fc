// A journal's information: the raw reply of command 30 and the extended
// record the program shows.
#include "journal/journal.h"

#include <cstring>

#include "decode/wire_bytes.h"
#include "transducer/command.h"

using namespace io5309;
using namespace io5309::transducer;

namespace io5309::journal {

uint16_t recordCount(const uint8_t *raw) { return wire::readU16(raw + kCountWord); }

uint16_t capacityWord(const uint8_t *raw) { return wire::readU16(raw + kCapacityWord); }

// Once the wrap flag is set, the low 15 bits of the capacity word are returned, even when the
// count word says fewer. Otherwise the count word is returned as sent.
uint16_t recordsToRead(const uint8_t *raw) {
    const uint16_t word = capacityWord(raw);
    return (word & IO5309_JOURNAL_WRAPPED) ? static_cast<uint16_t>(word & kCapacityBits) : recordCount(raw);
}

}  // namespace io5309::journal

using namespace io5309::journal;

extern "C" int ipcMGetInfo(PortHandle canal, uint16_t address, uint8_t journal, uint8_t out[IO5309_JOURNAL_INFO_SIZE]) {
    if (!havePointer(out)) return 0;
    return ask(canal, address, IO5309_CMD_JOURNAL_INFO, Params(journal), out, IO5309_JOURNAL_INFO_SIZE);
}

// Fills a local record and copies it to *info only after every field is derived. On a failed read
// *info is left as it was.
extern "C" int ipcMGetInfo2(PortHandle canal, uint16_t address, uint8_t journal, JournalInfo *info) {
    if (!havePointer(info)) return 0;
    uint8_t raw[IO5309_JOURNAL_INFO_SIZE];
    if (!ipcMGetInfo(canal, address, journal, raw)) return 0;
    JournalInfo filled{};
    std::memcpy(filled.Raw, raw, sizeof raw);
    filled.JournalCode = journal;
    const uint8_t *t = raw + kTimeStamp;
    // The 8 stamp bytes at offsets 5..12 are converted both to a system time and to seconds since
    // 1970.
    const SensorTime stamp = {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]};
    xSensorTimeSysTime(&stamp, &filled.Time);
    filled.Seconds = static_cast<uint32_t>(xSensorTimeTime1970(&stamp));
    // The total is based on capacity, not on the records present. With 16-byte records and a
    // capacity of 100 it gives 1600. Empty is therefore set only when the record size or the
    // capacity is 0.
    filled.TotalBytes = static_cast<uint32_t>(raw[kRecordSizeByte]) * (capacityWord(raw) & kCapacityBits);
    filled.ClearLevel = raw[kClearLevelByte];
    filled.Empty = filled.TotalBytes == 0 ? 1 : 0;
    *info = filled;
    return 1;
}

extern "C" int ipcMGetInfoSize(PortHandle canal, uint16_t address, uint8_t journal, uint16_t *count, uint32_t *bytes) {
    if (!havePointer(count) || !havePointer(bytes)) return 0;
    uint8_t raw[IO5309_JOURNAL_INFO_SIZE];
    if (!ipcMGetInfo(canal, address, journal, raw)) return 0;
    *count = recordCount(raw);
    *bytes = static_cast<uint32_t>(raw[kRecordSizeByte]) * *count;
    return 1;
}

extern "C" int ipcMGetClearLevel(PortHandle canal, uint16_t address, uint8_t journal, uint32_t *level) {
    if (!havePointer(level)) return 0;
    uint8_t raw[IO5309_JOURNAL_INFO_SIZE];
    if (!ipcMGetInfo(canal, address, journal, raw)) return 0;
    *level = raw[kClearLevelByte];
    return 1;
}
