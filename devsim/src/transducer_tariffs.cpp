// The transducer's tariff program: four tables kept as journals (zones,
// schemes, seasons, exceptional days), the number of tariffs in the
// configuration block, and the twelve per-tariff values.
#include <algorithm>
#include <cmath>

#include "devsim/transducer.h"
#include "devsim/transducer_clock.h"
#include "io5309_protocol.h"

namespace devsim {

namespace {

using JournalRecord = TransducerJournal::Record;

constexpr uint8_t kDayExceptions = 2, kSeasons = 3, kSchemes = 6, kZones = 7;

// Command 42: byte 1 the operation, the record from byte 2 on.
constexpr uint8_t kClearTable = 0;
constexpr uint8_t kAppendRecord = 1;
constexpr size_t kRecordAt = 2;

constexpr size_t kTariffCountByte = 5;
constexpr uint8_t kTariffs = 12;

bool isTariffTable(uint8_t code) {
    return code == kDayExceptions || code == kSeasons || code == kSchemes || code == kZones;
}

JournalRecord zone(uint8_t hour, uint8_t minute, uint8_t tariff, uint32_t limit) {
    return {hour,
            minute,
            tariff,
            static_cast<uint8_t>(limit),
            static_cast<uint8_t>(limit >> 8),
            static_cast<uint8_t>(limit >> 16)};
}

}  // namespace

// A two-tariff program: a night tariff (2) from 23:00 to 7:00 in winter
// and to 8:00 in summer, the day tariff (1) limited to 15 kW, weekends at
// the night tariff, and the public holidays of this year as Sundays.
void Transducer::initialiseTariffs() {
    using J = TransducerJournal;
    const double now = deviceSeconds();
    journals_[kDayExceptions] = J(4, 100, J::WithPassword);
    journals_[kSeasons] = J(3, 16, J::WithPassword);
    journals_[kSchemes] = J(3, 32, J::WithPassword);
    journals_[kZones] = J(6, 128, J::WithPassword);
    constexpr uint32_t kDayLimit = 150000;  // 0.1 W
    const JournalRecord zones[] = {
        zone(6, 59, 2, 0),  zone(22, 59, 1, kDayLimit), zone(23, 59, 2, 0),  // winter working day
        zone(23, 59, 2, 0),                                                  // weekend
        zone(7, 59, 2, 0),  zone(22, 59, 1, kDayLimit), zone(23, 59, 2, 0),  // summer working day
    };
    const JournalRecord schemes[] = {{0, 3, 3}, {4, 3, 3}};
    const JournalRecord seasons[] = {{31, 3, 0}, {31, 10, 1}, {31, 12, 0}};
    const uint8_t year = sensorTimeOf(now)[0];
    const JournalRecord holidays[] = {{1, 1, year, 2}, {7, 1, year, 2},  {8, 3, year, 2},  {1, 5, year, 2},
                                      {9, 5, year, 2}, {12, 6, year, 2}, {4, 11, year, 2}, {31, 12, year, 1}};
    // Written in this order, so read back newest first.
    for (const JournalRecord &r : zones) journals_[kZones].append(r, now);
    for (const JournalRecord &r : schemes) journals_[kSchemes].append(r, now);
    for (const JournalRecord &r : seasons) journals_[kSeasons].append(r, now);
    for (const JournalRecord &r : holidays) journals_[kDayExceptions].append(r, now);
    config_[kTariffCountByte] = 2;
    // What the program passes through unchanged; a device in service has
    // the limits of its tariffs here, in kW.
    tariffValues_ = {15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    onWrite(IO5309_CMD_WRITE_JOURNAL, [this](const Request &r) { return tariffTable(r); });
    // Behind the access opening: a per-tariff value. Broadcast with an
    // all-zero block and no opening: the minute synchronisation.
    on(IO5309_CMD_SET_TARIFF_ZONE, [this](const Request &r) -> std::optional<Reply> {
        if (takeAccess()) return setTariffValue(r);
        return synchroniseMinute(r);
    });
}

// Byte 0 the table's journal, byte 1 clear (0) or append (1); an appended
// record is the journal's record size from byte 2 on.
std::optional<Reply> Transducer::tariffTable(const Request &request) {
    const uint8_t code = request.params[0];
    if (!isTariffTable(code)) return std::nullopt;
    if (request.params[1] == kClearTable) {
        clearKeeping(code);
    } else if (request.params[1] == kAppendRecord) {
        TransducerJournal &table = journals_[code];
        const auto from = request.params.begin() + kRecordAt;
        const size_t size = std::min<size_t>(table.recordSize(), request.params.size() - kRecordAt);
        table.append(JournalRecord(from, from + static_cast<long>(size)), deviceSeconds());
    }
    return std::nullopt;
}

// A "-17" from software 10 on and every "-18" round their clock to the
// nearest minute; others ignore it, as does every device addressed alone.
std::optional<Reply> Transducer::synchroniseMinute(const Request &request) {
    const bool allZero = std::all_of(request.params.begin(), request.params.end(), [](uint8_t b) { return b == 0; });
    const bool supported = identity_.model == 0x18 || (identity_.model == 0x17 && identity_.soft >= 10);
    if (request.address != IO5309_BROADCAST || !allZero || !supported) return std::nullopt;
    const double now = deviceSeconds();
    const double rounded = std::round(now / 60.0) * 60.0;
    clockAtPowerOn_ += rounded - now;
    scheduleAutomaticFixing();
    return std::nullopt;
}

// Byte 0 the tariff 1 to 12, bytes 1-2 its value.
std::optional<Reply> Transducer::setTariffValue(const Request &request) {
    const uint8_t tariff = request.params[0];
    if (tariff >= 1 && tariff <= kTariffs) tariffValues_[tariff - 1] = paramWord(request.params, 1);
    return std::nullopt;
}

// An all-zero block asks for the twelve per-tariff values; any other is the
// read of a setting record.
std::optional<Reply> Transducer::readTariffValuesOrSetting(const Request &request) {
    const bool allZero = std::all_of(request.params.begin(), request.params.end(), [](uint8_t b) { return b == 0; });
    if (!allZero) return readSetting(request);
    Reply reply;
    for (uint16_t value : tariffValues_) {
        reply.data.push_back(static_cast<uint8_t>(value));
        reply.data.push_back(static_cast<uint8_t>(value >> 8));
    }
    return reply;
}

}  // namespace devsim
