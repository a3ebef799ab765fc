// Timing of the clock exchanges: frame time, the send instant from one
// sample, the waits on a fake clock, the minute synchronisation, the
// difference and transition texts and the zone rules.
#include <gtest/gtest.h>

#include <QTimeZone>
#include <atomic>
#include <vector>

#include "config/clock_timing.h"

namespace {

using namespace pw::timing;

// A clock that moves only when read (1 µs a read) or slept; a sleep may
// oversleep by `late`.
class FakeClock : public WallClock {
public:
    explicit FakeClock(int64_t start) : now_(start) {}
    int64_t now() const override { return now_ += 1000; }
    void sleepUntil(int64_t ns) override {
        sleeps.push_back(ns);
        if (ns > now_) now_ = ns;
        now_ += late;
    }
    int64_t late = 0;
    std::vector<int64_t> sleeps;

private:
    mutable int64_t now_;
};

constexpr int64_t kSecond = kNsPerSecond;
constexpr int64_t kT0 = 1'767'225'600LL * kSecond;  // 2026-01-01 00:00:00 UTC

TEST(ClockTiming, FrameTime) {
    EXPECT_DOUBLE_EQ(frameTimeMs(9600), 18.75);
    EXPECT_DOUBLE_EQ(frameTimeMs(1200), 150.0);
    EXPECT_NEAR(frameTimeMs(115200), 1.5625, 1e-9);
    EXPECT_DOUBLE_EQ(frameTimeMs(0), 0.0);
}

struct PlanRow {
    uint32_t baud;
    int64_t sample;    // ns after kT0
    int64_t instant;   // expected S, ns after kT0
    int64_t boundary;  // expected B
};

class SendInstant : public ::testing::TestWithParam<PlanRow> {};

TEST_P(SendInstant, FirstBoundaryAtLeast2msAhead) {
    const PlanRow r = GetParam();
    const TimedSend plan = planSend(kT0 + r.sample, frameTimeMs(r.baud));
    EXPECT_EQ(plan.instant - kT0, r.instant);
    EXPECT_EQ(plan.boundary - kT0, r.boundary);
}

INSTANTIATE_TEST_SUITE_P(Cases, SendInstant,
                         ::testing::Values(PlanRow{9600, 100'000'000, 981'250'000, kSecond},
                                           PlanRow{1200, 100'000'000, 850'000'000, kSecond},
                                           PlanRow{115200, 0, 998'437'500, kSecond}, PlanRow{0, 0, kSecond, kSecond},
                                           // At .999 the instant of this second is past: the next one.
                                           PlanRow{9600, 999'000'000, kSecond + 981'250'000, 2 * kSecond},
                                           // 1.5 ms before the instant is too close; 2 ms is enough.
                                           PlanRow{9600, 979'750'000, kSecond + 981'250'000, 2 * kSecond},
                                           PlanRow{9600, 979'250'000, 981'250'000, kSecond},
                                           // Exactly at a rollover.
                                           PlanRow{9600, kSecond, kSecond + 981'250'000, 2 * kSecond}));

TEST(ClockTiming, MinutePlanAimsAtTheMinuteLessFrameTime) {
    const TimedSend plan = planSend(kT0 + 59 * kSecond + 990'000'000, frameTimeMs(9600), kNsPerMinute);
    EXPECT_EQ(plan.boundary, kT0 + 2 * kNsPerMinute);
    EXPECT_EQ(plan.instant, kT0 + 2 * kNsPerMinute - 18'750'000);
}

TEST(ClockTiming, WaitSleepsAbsolutelyThenSpins) {
    FakeClock clock(kT0 + 999'000'000);
    const TimedSend plan = planSend(clock.now(), frameTimeMs(9600));
    const int64_t at = waitForInstant(clock, plan.instant);
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_EQ(clock.sleeps[0], plan.instant - kLeadNs);
    EXPECT_GE(at, plan.instant);
    EXPECT_LT(at - plan.instant, 5000);
    // An instant already past: no sleep, no negative wait.
    FakeClock past(kT0 + 2 * kSecond);
    EXPECT_GE(waitForInstant(past, kT0), kT0);
    EXPECT_TRUE(past.sleeps.empty());
}

TEST(ClockTiming, OneSampleGivesInstantAndValue) {
    // A sample just before a rollover: the value is the second at B, not
    // one read later.
    const int64_t sample = kT0 + 999'999'000;
    const TimedSend plan = planSend(sample, frameTimeMs(9600));
    const SysTime value = localTime(plan.boundary);
    const SysTime atSample = localTime(sample);
    const int64_t secondsApart = (value.Minute * 60 + value.Second) - (atSample.Minute * 60 + atSample.Second);
    EXPECT_EQ(secondsApart, 2);
    EXPECT_EQ(value.Milliseconds, 0);
}

TEST(MinuteSyncTest, SendsOnceAtTheInstant) {
    FakeClock clock(kT0 + 30 * kSecond);
    std::atomic<bool> stop{false};
    std::vector<int> progress;
    int64_t sentAt = 0;
    MinuteSync sync(clock, frameTimeMs(9600));
    EXPECT_TRUE(
        sync.run([&] { return stop.load(); }, [&](int p) { progress.push_back(p); }, [&] { sentAt = clock.now(); }));
    EXPECT_GE(sentAt, kT0 + kNsPerMinute - 18'750'000);
    EXPECT_LT(sentAt, kT0 + kNsPerMinute - 18'750'000 + kMissedNs);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST(MinuteSyncTest, MissedInstantWaitsForTheNextMinute) {
    // The sleep to 2 ms before each instant wakes `late` after it; the
    // run is stopped once it is past the second minute.
    struct LateClock : FakeClock {
        using FakeClock::FakeClock;
        void sleepUntil(int64_t ns) override {
            const bool beforeInstant = (ns + 18'750'000 + kLeadNs) % kNsPerMinute == 0;
            late = beforeInstant ? lateAtInstant : 0;
            FakeClock::sleepUntil(ns);
            if (stop && now() > kT0 + 2 * kNsPerMinute + kSecond) *stop = true;
        }
        int64_t lateAtInstant = 0;
        std::atomic<bool> *stop = nullptr;
    };
    std::atomic<bool> stop{false};
    LateClock clock(kT0 + 58 * kSecond);
    clock.lateAtInstant = 8 * kNsPerMs;  // 6 ms after the instant
    clock.stop = &stop;
    int sends = 0;
    MinuteSync sync(clock, frameTimeMs(9600));
    EXPECT_FALSE(sync.run([&] { return stop.load(); }, [](int) {}, [&] { ++sends; }));
    EXPECT_EQ(sends, 0);
    // 4 ms after the instant is still in time.
    LateClock onTime(kT0 + 58 * kSecond);
    onTime.lateAtInstant = 6 * kNsPerMs;
    std::atomic<bool> go{false};
    int64_t sentAt = 0;
    MinuteSync second(onTime, frameTimeMs(9600));
    EXPECT_TRUE(second.run([&] { return go.load(); }, [](int) {}, [&] { sentAt = onTime.now(); }));
    EXPECT_GT(sentAt - (kT0 + kNsPerMinute - 18'750'000), 3 * kNsPerMs);
}

TEST(MinuteSyncTest, StopSendsNothingAndLeavesProgressAt0) {
    FakeClock clock(kT0 + 10 * kSecond);
    std::atomic<bool> stop{false};
    int last = -1, sends = 0;
    MinuteSync sync(clock, frameTimeMs(9600));
    EXPECT_FALSE(sync.run([&] { return stop.load(); },
                          [&](int p) {
                              last = p;
                              if (p >= 50) stop = true;
                          },
                          [&] { ++sends; }));
    EXPECT_EQ(sends, 0);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(MinuteSync::progressPercent(59, 59), 100);
    EXPECT_EQ(MinuteSync::progressPercent(0, 30), 50);
}

SysTime at(int hour, int minute, int second, int ms) {
    SysTime t{};
    t.Year = 2026;
    t.Month = 3;
    t.Day = 1;
    t.Hour = uint16_t(hour);
    t.Minute = uint16_t(minute);
    t.Second = uint16_t(second);
    t.Milliseconds = uint16_t(ms);
    return t;
}

TEST(ClockTexts, Difference) {
    EXPECT_EQ(differenceText(at(10, 0, 2, 0), at(10, 0, 0, 500)), "- 1 сек,500 мc");
    EXPECT_EQ(differenceText(at(10, 0, 0, 0), at(10, 1, 23, 400)), "+ 83 сек,400 мc");
    EXPECT_EQ(differenceText(at(10, 0, 0, 0), at(10, 0, 0, 0)), "  0 сек,0 мc");
    // 20 ms across an hour is 20 ms, not "9999".
    EXPECT_EQ(differenceText(at(10, 59, 59, 990), at(11, 0, 0, 10)), "+ 0 сек,20 мc");
    EXPECT_EQ(differenceText(at(10, 0, 0, 0), at(12, 0, 0, 0)), "9999");
    EXPECT_EQ(differenceText(at(10, 0, 0, 0), at(11, 0, 0, 0)), "9999");
}

TEST(ClockTexts, Transitions) {
    EXPECT_EQ(transitionText(3, 5, 2), "Март, последнее воскресенье в 2:00");
    EXPECT_EQ(transitionText(10, 1, 3), "Октябрь, первое воскресенье в 3:00");
    EXPECT_EQ(transitionText(0, 0, 0), "Bad, Bad воскресенье в 0:00");
    EXPECT_EQ(transitionText(13, 6, 2), "Bad, Bad воскресенье в 2:00");
}

struct ZoneRow {
    const char *zone;
    std::array<int, 6> season;  // summer month, week, hour; winter month, week, hour
};

class ZoneRules : public ::testing::TestWithParam<ZoneRow> {};

TEST_P(ZoneRules, OfYear2026) {
    const QTimeZone zone(GetParam().zone);
    ASSERT_TRUE(zone.isValid()) << GetParam().zone;
    const TimeZoneRules r = zoneRules(zone, 2026);
    SensorSeason s{};
    xSysSeasonSensorSeason(&r, &s);
    const std::array<int, 6> got = {s.SummerMonth, s.SummerWeek, s.SummerHour,
                                    s.WinterMonth, s.WinterWeek, s.WinterHour};
    EXPECT_EQ(got, GetParam().season);
    EXPECT_EQ(hasTransitions(r), GetParam().season[0] != 0);
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneRules,
                         ::testing::Values(ZoneRow{"Europe/Berlin", {3, 5, 2, 10, 5, 3}},
                                           ZoneRow{"America/New_York", {3, 2, 2, 11, 1, 2}},
                                           ZoneRow{"Australia/Sydney", {10, 1, 2, 4, 1, 3}},
                                           ZoneRow{"Europe/Moscow", {0, 0, 0, 0, 0, 0}}));

}  // namespace
