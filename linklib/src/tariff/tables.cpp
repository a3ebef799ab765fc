// Single tariff tables and values: the table clear, exceptional days, the
// per-tariff values and the number of tariffs.
#include "decode/wire_bytes.h"
#include "journal/journal.h"
#include "sleep.h"
#include "transducer/command.h"

using namespace io5309;
using namespace io5309::transducer;

namespace {

// Command 42: byte 0 the journal, byte 1 the operation, bytes 2-8 the record.
constexpr uint8_t kClearTable = 0;
// Appends one record to the journal named in byte 0, with the record's fields starting at byte
// kRecordAt.
constexpr uint8_t kAppendRecord = 1;
constexpr size_t kRecordAt = 2;

// Same position as kTariffCountByte in program.cpp, the byte ipcGetTaxCount returns.
constexpr size_t kTariffCountByte = 5;  // of the configuration block

}  // namespace

// Sends only the clear. ipcMTClear adds the follow-up check through journal::checkCleared.
extern "C" int _ipcMTClear(PortHandle canal, uint16_t address, uint8_t journal) {
    return sendWrite(canal, address, IO5309_CMD_WRITE_JOURNAL, Params(journal).byte(1, kClearTable));
}

extern "C" int ipcMTClear(PortHandle canal, uint16_t address, uint8_t journal) {
    if (!_ipcMTClear(canal, address, journal)) return 0;
    return journal::checkCleared(canal, address, journal, 0);
}

extern "C" int ipcMTSetDayException(PortHandle canal, uint16_t address, uint32_t count,
                                    const TariffDayException *days) {
    // A null days is accepted only for a count of 0, which sends nothing and returns 1.
    if (count > 0 && !havePointer(days)) return 0;
    // Each exceptional day is its own write command. A failure stops the loop there, and the
    // earlier days stay appended.
    for (uint32_t i = 0; i < count; ++i) {
        const TariffDayException &day = days[i];
        // The fields go out as Day, Month, Year and DayType, at bytes 2 to 5.
        const Params params = Params(JOURNAL_DAY_EXCEPTIONS)
                                  .byte(1, kAppendRecord)
                                  .byte(kRecordAt, day.Day)
                                  .byte(kRecordAt + 1, day.Month)
                                  .byte(kRecordAt + 2, day.Year)
                                  .byte(kRecordAt + 3, day.DayType);
        if (!sendWrite(canal, address, IO5309_CMD_WRITE_JOURNAL, params)) return 0;
    }
    return 1;
}

extern "C" int ipcMTGetDayException(PortHandle canal, uint16_t address, uint16_t first, uint16_t count, void *out,
                                    uint32_t replyLength) {
    if (!havePointer(out)) return 0;
    return journal::readRecords(canal, address, JOURNAL_DAY_EXCEPTIONS, first, count, out, replyLength);
}

extern "C" int ipcSetTaxZone(PortHandle canal, uint16_t address, const uint16_t values[IO5309_TARIFF_COUNT_MAX]) {
    if (!havePointer(values)) return 0;
    // Tariffs are numbered from 1 on the wire, so values[0] goes out as tariff 1. One write
    // command is sent per tariff.
    for (uint8_t tariff = 1; tariff <= IO5309_TARIFF_COUNT_MAX; ++tariff) {
        const Params params = Params(tariff).word(1, values[tariff - 1]);
        if (!sendWrite(canal, address, IO5309_CMD_SET_TARIFF_ZONE, params)) return 0;
    }
    return 1;
}

extern "C" int ipcGetTaxZone(PortHandle canal, uint16_t address, uint16_t values[IO5309_TARIFF_COUNT_MAX]) {
    if (!havePointer(values)) return 0;
    uint8_t reply[IO5309_TARIFF_COUNT_MAX * 2];
    if (!ask(canal, address, IO5309_CMD_GET_TARIFF_ZONES, Params(), reply, sizeof reply)) return 0;
    // The reply holds one 16-bit value per tariff, two bytes each, decoded by wire::readU16 at
    // offset 2 * i.
    for (size_t i = 0; i < IO5309_TARIFF_COUNT_MAX; ++i) values[i] = wire::readU16(reply + 2 * i);
    return 1;
}

extern "C" int32_t ipcGetTaxCount(PortHandle canal, uint16_t address) {
    uint8_t block[IO5309_CONFIG_SIZE];
    // -1 marks a failed read, because a count byte is always 0 to 255.
    if (!ipcGetConfig(canal, address, block)) return -1;
    return block[kTariffCountByte];
}
