// Device clock forms, calendar records, seconds since 1970 and seasons.
#include "io5309.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace {

// Takes its arguments in reading order, although SysTime stores the weekday third, between month
// and day.
SysTime calendar(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second,
                 uint16_t dayOfWeek, uint16_t milliseconds = 0) {
    return SysTime{year, month, dayOfWeek, day, hour, minute, second, milliseconds};
}

// The fields in one array: readable failures, and no reference to a packed
// (possibly misaligned) field.
std::array<uint16_t, 8> fields(const SysTime &t) {
    return {t.Year, t.Month, t.Day, t.DayOfWeek, t.Hour, t.Minute, t.Second, t.Milliseconds};
}

void expectSameCalendar(const SysTime &actual, const SysTime &expected) {
    EXPECT_EQ(fields(actual), fields(expected)) << "year, month, day, weekday, h, m, s, ms";
}

// 2006 becomes device year 6 and Sunday (0) becomes 7. 999 ms becomes Fraction 255, since 999 ×
// 256 / 1000 = 255.7 truncated, so the fraction counts 256ths of a second. For 2300, year − 2000 =
// 300, whose low byte is 44; Wednesday stays 3.
TEST(ClockForms, CalendarToDeviceClock) {
    SensorTime device{};
    const SysTime sunday = calendar(2006, 7, 6, 13, 45, 59, 0, 999);
    xSysTimeSensorTime(&sunday, &device);
    EXPECT_EQ(device.Year, 6);
    EXPECT_EQ(device.Month, 7);
    EXPECT_EQ(device.Day, 6);
    EXPECT_EQ(device.Hour, 13);
    EXPECT_EQ(device.Minute, 45);
    EXPECT_EQ(device.Second, 59);
    EXPECT_EQ(device.Fraction, 255);
    EXPECT_EQ(device.DayOfWeek, 7);

    const SysTime wednesday = calendar(2300, 1, 1, 0, 0, 0, 3);
    xSysTimeSensorTime(&wednesday, &device);
    EXPECT_EQ(device.Year, 44);  // the device keeps the low byte of year - 2000
    EXPECT_EQ(device.Fraction, 0);
    EXPECT_EQ(device.DayOfWeek, 3);
}

// Fraction 255 comes back as 996 ms (255 × 1000 / 256 = 996.1 truncated) and 128 as 500. Device
// weekday 7 returns as 0, and year byte 255 as 2255.
TEST(ClockForms, DeviceClockToCalendar) {
    SysTime result{};
    const SensorTime sunday{6, 7, 6, 13, 45, 59, 255, 7};
    xSensorTimeSysTime(&sunday, &result);
    expectSameCalendar(result, calendar(2006, 7, 6, 13, 45, 59, 0, 996));

    const SensorTime monday{255, 12, 31, 23, 59, 59, 128, 1};
    xSensorTimeSysTime(&monday, &result);
    expectSameCalendar(result, calendar(2255, 12, 31, 23, 59, 59, 1, 500));
}

// Device times pair with seconds as UTC: the same in every zone, summer
// and winter alike.
class ClockInZone : public testing::TestWithParam<const char *> {
protected:
    // Sets TZ to the test parameter and calls tzset so local-time functions use that zone. A TZ
    // that was already set is saved first.
    void SetUp() override {
        if (const char *tz = std::getenv("TZ")) savedZone_ = tz;
        setenv("TZ", GetParam(), 1);
        tzset();
    }
    // Restores the saved TZ, or unsets it if there was none, then calls tzset again so later tests
    // run in the original zone.
    void TearDown() override {
        if (savedZone_)
            setenv("TZ", savedZone_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was unset before the test.
    std::optional<std::string> savedZone_;
};

// One device clock value, the seconds since 1970 it must convert to, and the UTC calendar record
// those seconds decode back into.
struct DeviceMoment {
    SensorTime device;
    int64_t secondsSince1970;
    SysTime utc;
};

// The seconds must not depend on the zone. For the two Berlin transition moments at 02:30 on 31
// March and 27 October 2024, a local reading would move the result by an hour. Flag 1 decodes the
// seconds back in UTC; for example, 1711852200 is 1711843200 (midnight) plus 9000.
TEST_P(ClockInZone, DeviceTimesAreUtc) {
    const DeviceMoment moments[] = {
        {{24, 7, 1, 12, 0, 0, 0, 1}, 1719835200, calendar(2024, 7, 1, 12, 0, 0, 1)},
        {{24, 1, 15, 12, 0, 0, 0, 1}, 1705320000, calendar(2024, 1, 15, 12, 0, 0, 1)},
        // the hour that local clocks in Berlin skip and repeat
        {{24, 3, 31, 2, 30, 0, 0, 7}, 1711852200, calendar(2024, 3, 31, 2, 30, 0, 0)},
        {{24, 10, 27, 2, 30, 0, 0, 7}, 1729996200, calendar(2024, 10, 27, 2, 30, 0, 0)},
        {{0, 1, 1, 0, 0, 0, 0, 6}, 946684800, calendar(2000, 1, 1, 0, 0, 0, 6)},
    };
    for (const DeviceMoment &m : moments) {
        SCOPED_TRACE(m.secondsSince1970);
        EXPECT_EQ(xSensorTimeTime1970(&m.device), m.secondsSince1970);
        SysTime result{};
        xTime1970SysTime(&result, m.secondsSince1970, 1);
        expectSameCalendar(result, m.utc);
    }
}

// Flag 0 decodes in local time, so the hour must equal localtime_r's hour for the same instant.
// Noon UTC on 1 July stays on the 1st in UTC, Moscow and Berlin, so the day is 1 in every zone.
TEST_P(ClockInZone, LocalModeFollowsTheZone) {
    std::tm local{};
    const std::time_t summerNoonUtc = 1719835200;
    localtime_r(&summerNoonUtc, &local);

    SysTime result{};
    xTime1970SysTime(&result, summerNoonUtc, 0);
    EXPECT_EQ(result.Hour, local.tm_hour);
    EXPECT_EQ(result.Day, 1);
}

// The record is pre-filled with ones. A negative count gives the epoch, a Thursday (weekday 4).
// The int64 maximum leaves a fully zeroed record.
TEST_P(ClockInZone, OutOfRangeSeconds) {
    SysTime result = calendar(1, 1, 1, 1, 1, 1, 1, 1);
    xTime1970SysTime(&result, -5, 1);  // negative counts as the epoch
    expectSameCalendar(result, calendar(1970, 1, 1, 0, 0, 0, 4));

    xTime1970SysTime(&result, std::numeric_limits<int64_t>::max(), 1);
    expectSameCalendar(result, SysTime{});
}

// gtest parameter names allow only letters, digits and underscores, so '/' in a zone name becomes
// '_'.
INSTANTIATE_TEST_SUITE_P(Zones, ClockInZone, testing::Values("UTC", "Europe/Moscow", "Europe/Berlin"),
                         [](const auto &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (c == '/') c = '_';
                             return name;
                         });

// The rules carry each transition as month, week of month in the Day field (5 for the last week)
// and hour. The device season keeps just these three values for summer and for winter.
TEST(Seasons, ZoneRulesToDeviceSeason) {
    TimeZoneRules zone{};
    zone.DaylightDate = calendar(0, 3, 5, 2, 0, 0, 0);   // last Sunday of March, 02:00
    zone.StandardDate = calendar(0, 10, 5, 3, 0, 0, 0);  // last Sunday of October, 03:00
    SensorSeason season{};
    xSysSeasonSensorSeason(&zone, &season);
    EXPECT_EQ(season.SummerMonth, 3);
    EXPECT_EQ(season.SummerWeek, 5);
    EXPECT_EQ(season.SummerHour, 2);
    EXPECT_EQ(season.WinterMonth, 10);
    EXPECT_EQ(season.WinterWeek, 5);
    EXPECT_EQ(season.WinterHour, 3);
}

// Applying the season {4, 1, 2, 11, 2, 3} rewrites month, day and hour of each transition date.
// Year, minutes, seconds, weekday, milliseconds and all biases keep their earlier values.
TEST(Seasons, DeviceSeasonChangesOnlyTheTransitionFields) {
    TimeZoneRules zone{};
    zone.Bias = -180;
    zone.StandardBias = 0;
    zone.DaylightBias = -60;
    zone.DaylightDate = calendar(2024, 1, 1, 1, 30, 15, 6, 250);
    zone.StandardDate = calendar(2024, 1, 1, 1, 45, 20, 6, 500);

    const SensorSeason season{4, 1, 2, 11, 2, 3};
    xSensorSeasonSysSeason(&season, &zone);

    // Unary + copies the packed field into a temporary before the comparison.
    EXPECT_EQ(+zone.Bias, -180);
    EXPECT_EQ(+zone.DaylightBias, -60);
    expectSameCalendar(zone.DaylightDate, calendar(2024, 4, 1, 2, 30, 15, 6, 250));
    expectSameCalendar(zone.StandardDate, calendar(2024, 11, 2, 3, 45, 20, 6, 500));
}

}  // namespace
