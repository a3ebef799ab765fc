// Timing of the clock exchanges: the wall clock they read, the time a
// request frame spends on the line, the instant a timed request is sent so
// that its last bit arrives on a second (or minute) boundary, the texts of
// the clock windows and the computer's season transitions.
//
// One clock sample decides each timed exchange: the send instant S is
// B - FrameTime, B the first boundary with S at least 2 ms ahead of the
// sample; the wait sleeps to S - 2 ms (an absolute time, so it never waits
// a negative span) and spins from there. The value a clock set sends is
// the local second beginning at B.
//
// QtCore only (QTimeZone). Any thread.
#pragma once

#include <QTimeZone>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "io5309_decode.h"

namespace pw::timing {

inline constexpr int64_t kNsPerMs = 1'000'000;
inline constexpr int64_t kNsPerSecond = 1'000'000'000;
inline constexpr int64_t kNsPerMinute = 60 * kNsPerSecond;
// The send instant is at least this far ahead of the sample, and the
// sleep ends this far before it.
inline constexpr int64_t kLeadNs = 2 * kNsPerMs;
// A minute sync that finds itself later than this after its instant
// waits for the next minute.
inline constexpr int64_t kMissedNs = 5 * kNsPerMs;

// Nanoseconds since 1970-01-01 UTC, and an absolute sleep.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual int64_t now() const = 0;
    virtual void sleepUntil(int64_t ns) = 0;
};

// CLOCK_REALTIME, clock_nanosleep(TIMER_ABSTIME).
class SystemWallClock : public WallClock {
public:
    int64_t now() const override;
    void sleepUntil(int64_t ns) override;
};

// Another clock shifted by a fixed amount (tests: a computer whose clock
// sits at a chosen point of the second or minute).
class ShiftedWallClock : public WallClock {
public:
    ShiftedWallClock(WallClock &base, int64_t shiftNs) : base_(base), shift_(shiftNs) {}
    int64_t now() const override { return base_.now() + shift_; }
    void sleepUntil(int64_t ns) override { base_.sleepUntil(ns - shift_); }

private:
    WallClock &base_;
    int64_t shift_;
};

// The one clock of the program; tests may install another (null restores it).
WallClock &wallClock();
void setWallClock(WallClock *clock);

// 18 bytes of 10 bits at the canal's speed: 180000 / baud ms, 0 when the
// speed is unknown (0).
double frameTimeMs(uint32_t baud);

struct TimedSend {
    int64_t instant = 0;   // S: when the request goes out
    int64_t boundary = 0;  // B: where its last bit arrives
};

// The first boundary of `periodNs` (a second or a minute) whose send
// instant lies at least 2 ms after `sample`.
TimedSend planSend(int64_t sample, double frameTimeMs, int64_t periodNs = kNsPerSecond);

// Sleeps to instant - 2 ms, then spins until the instant; returns the
// sample taken when it ended. An instant already past returns at once.
int64_t waitForInstant(WallClock &clock, int64_t instant);

// The local calendar time of an instant (xTime1970SysTime mode 0 for the
// seconds, the milliseconds truncated).
SysTime localTime(int64_t ns);

// "Расхождение": "+"/"-"/" " (transducer ahead/behind/equal), a space, the
// whole seconds, " сек,", the milliseconds, " мc"; "9999" when the clocks
// are an hour or more apart. Both are local calendar times.
std::string differenceText(const SysTime &computer, const SysTime &transducer);

// "%s, %s воскресенье в %d:00": month name, week name, hour; "Bad" for a
// month or week out of range.
std::string transitionText(int month, int week, int hour);
std::string monthName(int month);  // 1-12, else "Bad"
std::string weekName(int week);    // 1-5, else "Bad"

// The zone's transitions of `year` in the week-of-month form of
// TimeZoneRules (DaylightDate: summer time begins; StandardDate: winter
// time begins): month and hour of the instant in the offset in force
// before it, week (day - 1) / 7 + 1, or 5 when day + 7 passes the month's
// end. A zone without transitions gives all zeros.
TimeZoneRules zoneRules(const QTimeZone &zone, int year);
// The computer's zone, this year.
TimeZoneRules systemZoneRules();
// False when both transitions fall on the same month, week and hour (no
// transitions).
bool hasTransitions(const TimeZoneRules &rules);

// The minute synchronisation: waits for the next minute boundary less
// FrameTime, reporting progress 0-100 as the seconds pass, then calls
// send(). A run that wakes more than 5 ms after its instant aims at the
// next minute instead. Returns true when it sent; a stop request ends it
// without sending (progress then 0).
class MinuteSync {
public:
    using Progress = std::function<void(int percent)>;
    using Send = std::function<void()>;
    MinuteSync(WallClock &clock, double frameTimeMs) : clock_(clock), frameTimeMs_(frameTimeMs) {}
    using Stopped = std::function<bool()>;
    // Waits for the next minute less FrameTime and sends; false when
    // stopped first (nothing sent).
    bool run(const Stopped &stopped, const Progress &progress, const Send &send);
    // The progress of a wait that began in second s0 of its minute, now in second s.
    static int progressPercent(int s0, int s);

private:
    WallClock &clock_;
    double frameTimeMs_;
};

}  // namespace pw::timing
