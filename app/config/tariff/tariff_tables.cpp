/*
 * Converts tariff tables between the device's raw record buffers and typed vectors.
 * tablesFromDevice copies each table's bytes into vectors of the record type and reverses zones,
 * schemes and seasons. DeviceProgram does the reverse: it packs the vectors into byte buffers of
 * the device's record sizes and points a TariffProgram at them, so that program is usable only
 * while its DeviceProgram lives.
 */
#include "config/tariff/tariff_tables.h"

#include <algorithm>
#include <cstring>

namespace pw::tariff {
namespace {

// Record `index` of a table read from the device, copied into a record of
// type T: only the bytes the device's record has, the rest 0.
template <class T>
std::vector<T> records(const TariffTable &table) {
    std::vector<T> out;
    if (!table.Records || table.RecordSize == 0) return out;
    const size_t size = table.RecordSize;
    const size_t take = std::min(size, sizeof(T));
    out.resize(table.ReadCount);
    // resize has value-initialised every record. So when RecordSize is 2 and T is 4 bytes, bytes 2
    // and 3 of each record stay 0.
    for (size_t i = 0; i < out.size(); ++i) std::memcpy(&out[i], table.Records + i * size, take);
    return out;
}

template <class T>
void appendRecords(std::vector<uint8_t> &buffer, const std::vector<T> &from, size_t recordSize) {
    const size_t take = std::min(recordSize, sizeof(T));
    // assign zero-fills first. With recordSize 6 and a 4-byte T, the last 2 bytes of each record
    // are 0; with recordSize 3, only the first 3 bytes of T are copied.
    buffer.assign(from.size() * recordSize, 0);
    for (size_t i = 0; i < from.size(); ++i) std::memcpy(buffer.data() + i * recordSize, &from[i], take);
}

}  // namespace

size_t TariffTables::count(size_t table) const {
    switch (table) {
        case TARIFF_TABLE_DAY_EXCEPTIONS:
            return days.size();
        case TARIFF_TABLE_SEASONS:
            return seasons.size();
        case TARIFF_TABLE_SCHEMES:
            return schemes.size();
        case TARIFF_TABLE_ZONES:
            return zones.size();
        default:
            // Any other index counts as an empty table.
            return 0;
    }
}

uint32_t zoneLimit(const TariffZone &zone) {
    // The three bytes are little-endian: {0x10, 0x27, 0x00} gives 10000, that is 1000.0 W.
    return zone.PowerLimit[0] | uint32_t(zone.PowerLimit[1]) << 8 | uint32_t(zone.PowerLimit[2]) << 16;
}

TariffZone makeZone(uint8_t hour, uint8_t minute, uint8_t tariff, uint32_t limit) {
    // Bits of limit above bit 23 are dropped.
    return TariffZone{hour, minute, tariff, {uint8_t(limit), uint8_t(limit >> 8), uint8_t(limit >> 16)}};
}

TariffTables tablesFromDevice(const TariffProgram &program) {
    TariffTables t;
    t.days = records<TariffDayException>(program.Tables[TARIFF_TABLE_DAY_EXCEPTIONS]);
    t.seasons = records<TariffSeason>(program.Tables[TARIFF_TABLE_SEASONS]);
    t.schemes = records<TariffScheme>(program.Tables[TARIFF_TABLE_SCHEMES]);
    t.zones = records<TariffZone>(program.Tables[TARIFF_TABLE_ZONES]);
    std::reverse(t.seasons.begin(), t.seasons.end());
    std::reverse(t.schemes.begin(), t.schemes.end());
    std::reverse(t.zones.begin(), t.zones.end());
    return t;
}

DeviceProgram::DeviceProgram(const TariffTables &tables, uint8_t powerPeriod, const std::array<uint8_t, 4> &recordSizes,
                             const std::array<uint16_t, 4> &capacityWords) {
    program_.PowerPeriod = powerPeriod;
    appendRecords(buffers_[TARIFF_TABLE_DAY_EXCEPTIONS], tables.days, recordSizes[0]);
    appendRecords(buffers_[TARIFF_TABLE_SEASONS], tables.seasons, recordSizes[1]);
    appendRecords(buffers_[TARIFF_TABLE_SCHEMES], tables.schemes, recordSizes[2]);
    appendRecords(buffers_[TARIFF_TABLE_ZONES], tables.zones, recordSizes[3]);
    for (size_t i = 0; i < 4; ++i) {
        TariffTable &d = program_.Tables[i];
        // An empty table gets a null pointer rather than the data pointer of an empty vector.
        d.Records = buffers_[i].empty() ? nullptr : buffers_[i].data();
        d.Capacity = capacityWords[i];
        d.RecordSize = recordSizes[i];
        d.ReadCount = 0;
        // The record count is narrowed to 16 bits here.
        d.WriteCount = static_cast<uint16_t>(tables.count(i));
        d.JournalCode = kTableJournals[i];
    }
}

}  // namespace pw::tariff
