// Clock, power-on and power-off times, seasons, the configuration block and
// the inside data of the demo "-17".
#include "transducer_fixture.h"

namespace {

using pwtest::SleepRecorder;
using pwtest::TransducerLine;

using TransducerClock = TransducerLine;
using TransducerConfiguration = TransducerLine;

// Converts through the device's time form to seconds, so tests compare instants within a tolerance
// instead of field by field.
int64_t secondsOf(const SysTime &t) {
    SensorTime device;
    xSysTimeSensorTime(&t, &device);
    return xSensorTimeTime1970(&device);
}

// Config selector 0 sets a 100 ms exchange pause. ipcSetTime must send without any sleep and leave
// the pause in place afterwards, which selector 2 then yields as 100.
TEST_F(TransducerClock, SetTimeRunsOnAndIgnoresTheExchangePause) {
    int32_t pause = 100;
    xSetDLLConfig(0, &pause);
    // Sunday 2024-03-31 02:30:00.500, inside the hour summer time skips in
    // many zones: the device keeps it as it is.
    const SysTime set = {2024, 3, 0, 31, 2, 30, 0, 500};
    line().clearJournal();
    SleepRecorder::clear();
    ASSERT_EQ(ipcSetTime(canal(), 1, &set), 1);
    EXPECT_TRUE(SleepRecorder::pauses().empty());
    int32_t restored = 0;
    xSetDLLConfig(2, &restored);
    EXPECT_EQ(restored, 100);
    const auto frames = framesSent();
    ASSERT_EQ(frames.size(), 1u);
    // Year within the century, month, day, hour, minute and second come first. The test expects
    // the 500 ms to go out as 128 and Sunday (DayOfWeek 0) as 7.
    EXPECT_EQ(frames[0].params, (std::array<uint8_t, 9>{24, 3, 31, 2, 30, 0, 128, 7, 0}));

    // After 90 simulated seconds, the read-back keeps the skipped hour 2 and lands within 5 s of
    // the set instant plus 90.
    device(1).advance(90);
    SysTime now{};
    ASSERT_EQ(ipcGetTimeCurrent(canal(), 1, &now), 1);
    EXPECT_EQ(now.Year, 2024);
    EXPECT_EQ(now.Day, 31);
    EXPECT_EQ(now.DayOfWeek, 0);
    EXPECT_EQ(now.Hour, 2);
    EXPECT_NEAR(double(secondsOf(now)), double(secondsOf(set) + 90), 5);
}

// The device acknowledges the impossible date but its clock runs on as before, so before and after
// agree within 5 s.
TEST_F(TransducerClock, InvalidTimeIsIgnored) {
    SysTime before{};
    ASSERT_EQ(ipcGetTimeCurrent(canal(), 1, &before), 1);
    const SysTime invalid = {2023, 2, 3, 29, 10, 0, 0, 0};  // no 29 February in 2023
    ASSERT_EQ(ipcSetTime(canal(), 1, &invalid), 1);
    SysTime after{};
    ASSERT_EQ(ipcGetTimeCurrent(canal(), 1, &after), 1);
    EXPECT_NEAR(double(secondsOf(after)), double(secondsOf(before)), 5);
}

// Device 2 of the demo line: its power-off stamp precedes power-on, which is not later than now.
TEST_F(TransducerClock, PowerOffBeforePowerOnBeforeNow) {
    SysTime on{}, off{}, now{};
    ASSERT_EQ(ipcGetTimePowerON(canal(), 2, &on), 1);
    ASSERT_EQ(ipcGetTimePowerOFF(canal(), 2, &off), 1);
    ASSERT_EQ(ipcGetTimeCurrent(canal(), 2, &now), 1);
    EXPECT_LT(secondsOf(off), secondsOf(on));
    EXPECT_LE(secondsOf(on), secondsOf(now));
    EXPECT_GE(on.Year, 2024);
}

// By the checks, the initialiser order puts SummerMonth first, SummerWeek second, WinterMonth
// fourth and WinterHour last. The final raw SET_SEASON lacks the access opening, so SummerMonth
// stays 4.
TEST_F(TransducerClock, SeasonsWrittenBehindTheAccessOpening) {
    SensorSeason season{};
    ASSERT_EQ(ipcGetSeason(canal(), 1, &season), 1);
    EXPECT_EQ(season.SummerMonth, 3);
    EXPECT_EQ(season.WinterMonth, 10);

    const SensorSeason changed = {4, 1, 2, 9, 5, 3};
    ASSERT_EQ(ipcSetSeason(canal(), 1, &changed), 1);
    ASSERT_EQ(ipcGetSeason(canal(), 1, &season), 1);
    EXPECT_EQ(season.SummerMonth, 4);
    EXPECT_EQ(season.SummerWeek, 1);
    EXPECT_EQ(season.WinterMonth, 9);
    EXPECT_EQ(season.WinterHour, 3);

    const uint8_t withoutAccess[9] = {5, 2, 2, 11, 2, 3};
    ASSERT_EQ(ipcCmdRun(canal(), 1, IO5309_CMD_SET_SEASON, withoutAccess, nullptr, 0, 0, 0), 1);
    ASSERT_EQ(ipcGetSeason(canal(), 1, &season), 1);
    EXPECT_EQ(season.SummerMonth, 4);
}

// Selector 7 is written into byte 0 of the caller's block. The device then takes bytes 0-4 and 6
// from it and keeps its factory bytes 5, 7 and 8.
TEST_F(TransducerConfiguration, SelectorsChangeTheirBytes) {
    uint8_t block[9] = {};
    ASSERT_EQ(ipcGetConfig(canal(), 1, block), 1);
    const uint8_t factory[9] = {block[0], block[1], block[2], block[3], block[4],
                                block[5], block[6], block[7], block[8]};
    EXPECT_EQ(factory[4], 30);

    uint8_t recording[9] = {0, 0x7F, 0xFC, 5, 45, 9, 0x81, 9, 9};
    ASSERT_EQ(ipcSetConfig(canal(), 1, 7, recording), 1);
    EXPECT_EQ(recording[0], 7);  // set in the caller's block
    ASSERT_EQ(ipcGetConfig(canal(), 1, block), 1);
    const uint8_t expected[9] = {7, 0x7F, 0xFC, 5, 45, factory[5], 0x81, factory[7], factory[8]};
    EXPECT_EQ(std::vector<uint8_t>(block, block + 9), std::vector<uint8_t>(expected, expected + 9));

    // 0x10F keeps only 0x0F. The later raw SET_CONFIG without the access opening leaves that
    // value.
    ASSERT_EQ(ipcSetPowerPeriod(canal(), 1, 0x10F), 1);  // the low byte goes
    uint8_t period = 0;
    ASSERT_EQ(ipcGetPowerPeriod(canal(), 1, &period), 1);
    EXPECT_EQ(period, 0x0F);

    const uint8_t withoutAccess[9] = {4, 0, 0, 0, 99};
    ASSERT_EQ(ipcCmdRun(canal(), 1, IO5309_CMD_SET_CONFIG, withoutAccess, nullptr, 0, 0, 0), 1);
    ASSERT_EQ(ipcGetPowerPeriod(canal(), 1, &period), 1);
    EXPECT_EQ(period, 0x0F);
}

// Each read goes out as a SET_TIME frame whose bytes 0-1 are the clear prefix, byte 2 the area and
// byte 3 the index. Area 0 repeats the last area, so the first two reads match and index 1
// differs.
TEST_F(TransducerConfiguration, InsideDataBehindTheGuardPrefix) {
    uint8_t first[8] = {}, again[8] = {}, next[8] = {};
    line().clearJournal();
    ASSERT_EQ(ipcXGetInsideData(canal(), 1, 0x04, 0, first), 1);
    ASSERT_EQ(ipcXGetInsideData(canal(), 1, 0, 0, again), 1);  // area 0: the same area
    ASSERT_EQ(ipcXGetInsideData(canal(), 1, 0, 1, next), 1);
    EXPECT_EQ(std::vector<uint8_t>(first, first + 8), std::vector<uint8_t>(again, again + 8));
    EXPECT_NE(std::vector<uint8_t>(first, first + 8), std::vector<uint8_t>(next, next + 8));
    const auto frames = framesSent();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].command, IO5309_CMD_SET_TIME);
    EXPECT_EQ(frames[0].params, (std::array<uint8_t, 9>{IO5309_PWCLEAR_0, IO5309_PWCLEAR_1, 4, 0}));
    EXPECT_EQ(frames[2].params[3], 1);
}

}  // namespace
