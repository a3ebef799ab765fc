/*
 * Converts between a count of seconds since 2000 and the device's eight time bytes, which carry no
 * time zone. The bytes are year minus 2000, month, day, hour, minute, second, the fraction in
 * 1/256 s, and a weekday with Sunday as 7. localSecondsSince2000Now supplies the local wall time
 * in that same zone-free count.
 */
#include "devsim/transducer_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace devsim {

namespace {

constexpr int64_t kSeconds1970To2000 = 946684800;
constexpr uint8_t kDeviceSunday = 7;

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

SensorTimeBytes sensorTimeOf(double secondsSince2000) {
    const double whole = std::floor(secondsSince2000);
    const std::time_t since1970 = static_cast<std::time_t>(whole) + kSeconds1970To2000;
    std::tm fields{};
    gmtime_r(&since1970, &fields);  // the device time has no zone
    // The fraction is in 256ths of a second: 0.5 s gives 128. The min below caps it at 255.
    const int fraction = static_cast<int>((secondsSince2000 - whole) * 256);
    // tm_year counts from 1900, so 2000 gives byte 0. tm_wday gives Sunday as 0, which becomes 7.
    return {static_cast<uint8_t>(fields.tm_year - 100),
            static_cast<uint8_t>(fields.tm_mon + 1),
            static_cast<uint8_t>(fields.tm_mday),
            static_cast<uint8_t>(fields.tm_hour),
            static_cast<uint8_t>(fields.tm_min),
            static_cast<uint8_t>(fields.tm_sec),
            static_cast<uint8_t>(std::min(fraction, 255)),
            static_cast<uint8_t>(fields.tm_wday == 0 ? kDeviceSunday : fields.tm_wday)};
}

std::optional<double> secondsOfSensorTime(const uint8_t *bytes) {
    const int year = 2000 + bytes[0];
    const int month = bytes[1], day = bytes[2], hour = bytes[3], minute = bytes[4], second = bytes[5];
    // Rejects dates like day 29 of month 2 in 2001. The year byte always maps to 2000–2255, so the
    // year needs no check.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    const int64_t since1970 = timegm(&fields);
    // Byte 7, the weekday, is ignored here.
    return static_cast<double>(since1970 - kSeconds1970To2000) + bytes[6] / 256.0;
}

double localSecondsSince2000Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t whole = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&whole, &local);
    const double fraction = std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(whole)).count();
    // timegm reads the local fields as if they were UTC. At UTC+2 this returns two hours more than
    // the UTC count.
    return static_cast<double>(timegm(&local) - kSeconds1970To2000) + fraction;
}

}  // namespace devsim
