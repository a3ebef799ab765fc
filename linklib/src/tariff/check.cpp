/*
 * Checks the raw record tables of a tariff program before it is written. Zones must close each day
 * at 23:59 and use valid tariffs. Schemes may name only existing zones. Seasons must run in date
 * order up to 31 December and name only existing schemes. Fields are read by offsetof inside each
 * record, stepping by the table's RecordSize, so device records may be larger than the structs.
 * Only the first WriteCount records of each table are examined.
 */
#include "tariff/check.h"

#include <cstddef>

namespace io5309::tariff {
namespace {

constexpr uint8_t kLastHour = 23, kLastMinute = 59;
constexpr uint8_t kLastMonth = 12, kLastDay = 31;

// The records of a table, or nothing when the table cannot hold its own
// count: records without a buffer, or records too small for their kind.
const uint8_t *recordsOf(const TariffTable &table, size_t bytesUsed) {
    // An empty table fails. This also keeps zonesMakeDays and seasonsMakeYear from reading through
    // a null last record after their loops.
    if (table.WriteCount == 0) return nullptr;
    // bytesUsed is how much of each record the check reads: zones up to PowerLimit, schemes and
    // seasons their whole struct.
    if (!table.Records || table.RecordSize < bytesUsed) return nullptr;
    return table.Records;
}

// Minutes since midnight, so that times compare as numbers.
int minuteOfDay(uint8_t hour, uint8_t minute) { return hour * 60 + minute; }

bool zonesMakeDays(const TariffTable &zones) {
    const uint8_t *records = recordsOf(zones, offsetof(TariffZone, PowerLimit));
    if (!records) return false;
    int previous = 0;
    const uint8_t *zone = nullptr;
    for (uint16_t i = 0; i < zones.WriteCount; ++i) {
        zone = records + i * zones.RecordSize;
        const uint8_t hour = zone[offsetof(TariffZone, EndHour)];
        const uint8_t minute = zone[offsetof(TariffZone, EndMinute)];
        const uint8_t tariff = zone[offsetof(TariffZone, Tariff)];
        if (hour > kLastHour || minute > kLastMinute) return false;
        const int end = minuteOfDay(hour, minute);
        if (end < previous) return false;
        // A zone that ends the day is followed by the first zone of the next.
        previous = end == minuteOfDay(kLastHour, kLastMinute) ? 0 : end;
        if (tariff < 1 || tariff > IO5309_TARIFF_COUNT_MAX) return false;
    }
    // The last zone examined must end at 23:59, so the final day is closed.
    return zone[offsetof(TariffZone, EndHour)] == kLastHour && zone[offsetof(TariffZone, EndMinute)] == kLastMinute;
}

bool schemesPointAtZones(const TariffTable &schemes, uint16_t zoneCount) {
    const uint8_t *records = recordsOf(schemes, sizeof(TariffScheme));
    if (!records) return false;
    for (uint16_t i = 0; i < schemes.WriteCount; ++i)
        for (size_t day = 0; day < sizeof(TariffScheme); ++day)
            if (records[i * schemes.RecordSize + day] >= zoneCount) return false;
    return true;
}

bool seasonsMakeYear(const TariffTable &seasons, uint16_t schemeCount) {
    const uint8_t *records = recordsOf(seasons, sizeof(TariffSeason));
    if (!records) return false;
    int previous = 0;  // month * 32 + day, never reset
    const uint8_t *season = nullptr;
    for (uint16_t i = 0; i < seasons.WriteCount; ++i) {
        season = records + i * seasons.RecordSize;
        const uint8_t day = season[offsetof(TariffSeason, Day)];
        const uint8_t month = season[offsetof(TariffSeason, Month)];
        if (day > kLastDay || month > kLastMonth) return false;
        // Using 32 per month keeps dates in order: 31 January gives 63 and 1 February gives 65.
        // Equal dates pass, because only a smaller date fails.
        const int date = month * 32 + day;
        if (date < previous) return false;
        previous = date;
        if (season[offsetof(TariffSeason, Scheme)] >= schemeCount) return false;
    }
    return season[offsetof(TariffSeason, Day)] == kLastDay && season[offsetof(TariffSeason, Month)] == kLastMonth;
}

}  // namespace

bool programIsWritable(const TariffProgram &program) {
    const TariffTable &zones = program.Tables[TARIFF_TABLE_ZONES];
    const TariffTable &schemes = program.Tables[TARIFF_TABLE_SCHEMES];
    const TariffTable &seasons = program.Tables[TARIFF_TABLE_SEASONS];
    const TariffTable &days = program.Tables[TARIFF_TABLE_DAY_EXCEPTIONS];
    if (days.WriteCount > 0 && !days.Records) return false;  // their contents are not checked
    // zonesMakeDays runs first. Each later check takes the WriteCount of the table before it as
    // its upper bound.
    return zonesMakeDays(zones) && schemesPointAtZones(schemes, zones.WriteCount) &&
           seasonsMakeYear(seasons, schemes.WriteCount);
}

}  // namespace io5309::tariff
