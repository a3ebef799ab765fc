// Season transitions: the transducer's 6-byte record and the computer's
// time-zone rules share the same week-of-month convention, so the fields
// carry over one to one.
#include "io5309_decode.h"

#include <cstdint>

extern "C" {

void xSysSeasonSensorSeason(const TimeZoneRules *zone, SensorSeason *season) {
    season->SummerMonth = static_cast<uint8_t>(zone->DaylightDate.Month);
    season->SummerWeek = static_cast<uint8_t>(zone->DaylightDate.Day);
    season->SummerHour = static_cast<uint8_t>(zone->DaylightDate.Hour);
    season->WinterMonth = static_cast<uint8_t>(zone->StandardDate.Month);
    season->WinterWeek = static_cast<uint8_t>(zone->StandardDate.Day);
    season->WinterHour = static_cast<uint8_t>(zone->StandardDate.Hour);
}

void xSensorSeasonSysSeason(const SensorSeason *season, TimeZoneRules *zone) {
    zone->DaylightDate.Month = season->SummerMonth;
    zone->DaylightDate.Day = season->SummerWeek;
    zone->DaylightDate.Hour = season->SummerHour;
    zone->StandardDate.Month = season->WinterMonth;
    zone->StandardDate.Day = season->WinterWeek;
    zone->StandardDate.Hour = season->WinterHour;
}

}  // extern "C"
