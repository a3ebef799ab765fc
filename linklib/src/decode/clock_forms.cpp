// The device clock form (SensorTime), the calendar record (SysTime) and
// seconds since 1970.
//
// Device times are civil times without a zone. They are paired with
// seconds counts as if they were UTC, with UTC arithmetic: going through the
// zone bias and the local-time routines would put times inside summer time
// an hour off wherever the zone has daylight saving.
#include "io5309_decode.h"

#include <cstdint>
#include <ctime>
#include <limits>

namespace {

constexpr uint16_t kDeviceEpochYear = 2000;
constexpr double kMillisecondsPerFraction = 3.90625;  // 1000 / 256
constexpr double kFractionsPerMillisecond = 0.256;    // 256 / 1000
constexpr uint8_t kDeviceSunday = 7;
constexpr uint16_t kCalendarSunday = 0;

// Mode of xTime1970SysTime that reads the seconds as UTC.
constexpr uint32_t kModeUtc = 1;

bool calendarFromTm(const std::tm &fields, SysTime *calendar) {
    const long year = fields.tm_year + 1900L;
    if (year < 0 || year > std::numeric_limits<uint16_t>::max()) return false;
    calendar->Year = static_cast<uint16_t>(year);
    calendar->Month = static_cast<uint16_t>(fields.tm_mon + 1);
    calendar->DayOfWeek = static_cast<uint16_t>(fields.tm_wday);
    calendar->Day = static_cast<uint16_t>(fields.tm_mday);
    calendar->Hour = static_cast<uint16_t>(fields.tm_hour);
    calendar->Minute = static_cast<uint16_t>(fields.tm_min);
    calendar->Second = static_cast<uint16_t>(fields.tm_sec);
    calendar->Milliseconds = 0;
    return true;
}

}  // namespace

extern "C" {

void xSensorTimeSysTime(const SensorTime *device, SysTime *calendar) {
    calendar->Year = static_cast<uint16_t>(kDeviceEpochYear + device->Year);
    calendar->Month = device->Month;
    calendar->Day = device->Day;
    calendar->Hour = device->Hour;
    calendar->Minute = device->Minute;
    calendar->Second = device->Second;
    calendar->Milliseconds = static_cast<uint16_t>(device->Fraction * kMillisecondsPerFraction);
    calendar->DayOfWeek = device->DayOfWeek == kDeviceSunday ? kCalendarSunday : device->DayOfWeek;
}

void xSysTimeSensorTime(const SysTime *calendar, SensorTime *device) {
    // The device keeps only the low byte of year - 2000.
    device->Year = static_cast<uint8_t>(calendar->Year - kDeviceEpochYear);
    device->Month = static_cast<uint8_t>(calendar->Month);
    device->Day = static_cast<uint8_t>(calendar->Day);
    device->Hour = static_cast<uint8_t>(calendar->Hour);
    device->Minute = static_cast<uint8_t>(calendar->Minute);
    device->Second = static_cast<uint8_t>(calendar->Second);
    device->Fraction = static_cast<uint8_t>(calendar->Milliseconds * kFractionsPerMillisecond);
    device->DayOfWeek =
        calendar->DayOfWeek == kCalendarSunday ? kDeviceSunday : static_cast<uint8_t>(calendar->DayOfWeek);
}

void xTime1970SysTime(SysTime *calendar, int64_t seconds, uint32_t mode) {
    const std::time_t when = seconds < 0 ? 0 : static_cast<std::time_t>(seconds);
    std::tm fields{};
    const bool converted =
        mode == kModeUtc ? gmtime_r(&when, &fields) != nullptr : localtime_r(&when, &fields) != nullptr;
    if (!converted || !calendarFromTm(fields, calendar)) *calendar = SysTime{};
}

int64_t xSensorTimeTime1970(const SensorTime *device) {
    std::tm fields{};
    fields.tm_year = kDeviceEpochYear + device->Year - 1900;
    fields.tm_mon = device->Month - 1;
    fields.tm_mday = device->Day;
    fields.tm_hour = device->Hour;
    fields.tm_min = device->Minute;
    fields.tm_sec = device->Second;
    const std::time_t seconds = timegm(&fields);
    return seconds == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(seconds);
}

}  // extern "C"
