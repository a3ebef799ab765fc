/*
 * Reads and swaps the program's wall clock, turns a baud rate into a frame's time on the line,
 * plans and waits for the send instant of a timed request, converts instants to local calendar
 * records, and formats clock differences and season transitions. planSend picks the instant from
 * one clock sample, and waitForInstant sleeps and then spins to it. MinuteSync::run repeats both
 * once per minute while it reports progress. zoneRules reads one year of a Qt time zone's
 * transitions into TimeZoneRules. The clock pointer is the only shared state, and it is atomic.
 */
#include "config/clock_timing.h"

#include <QDateTime>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace pw::timing {
namespace {

SystemWallClock gSystemClock;
// Starts at the system clock; setWallClock swaps it atomically, so each now() reads whichever
// clock was installed last.
std::atomic<WallClock *> gClock{&gSystemClock};

// Splits nanoseconds into whole seconds and the nanosecond remainder for clock_nanosleep.
timespec toTimespec(int64_t ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / kNsPerSecond);
    ts.tv_nsec = static_cast<long>(ns % kNsPerSecond);
    return ts;
}

// Division rounded toward minus infinity, unlike C++ '/', which truncates: floorDiv(-7, 2) is -3 -
// 1 = -4, while floorDiv(7, 2) is 3.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A calendar record as milliseconds on one scale (no zone applied).
int64_t scaleMs(const SysTime &t) {
    std::tm f{};
    f.tm_year = t.Year - 1900;
    f.tm_mon = t.Month - 1;
    f.tm_mday = t.Day;
    f.tm_hour = t.Hour;
    f.tm_min = t.Minute;
    f.tm_sec = t.Second;
    // timegm treats the fields as UTC, so both sides of a difference sit on the same zone-free
    // scale and only their distance counts.
    return static_cast<int64_t>(timegm(&f)) * 1000 + t.Milliseconds;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // Index (month - 1) % 12 maps month 1 to January; February gives 29 only in a Gregorian leap
    // year, so 1900 has 28 days and 2000 has 29.
    return month == 2 && leap ? 29 : kDays[(month - 1) % 12];
}

void setTransition(SysTime &date, const QDateTime &local) {
    const QDate d = local.date();
    date = SysTime{};
    date.Month = static_cast<uint16_t>(d.month());
    // Week of month: day 10 gives (10 - 1) / 7 + 1 = 2, and day 25 of a 31-day month gives 5, the
    // last week, because 25 + 7 passes the month's end.
    date.Day = static_cast<uint16_t>(d.day() + 7 > daysInMonth(d.year(), d.month()) ? 5 : (d.day() - 1) / 7 + 1);
    // Qt numbers Monday 1 to Sunday 7, so % 7 turns Sunday into 0 and leaves the other days
    // unchanged.
    date.DayOfWeek = static_cast<uint16_t>(d.dayOfWeek() % 7);
    date.Hour = static_cast<uint16_t>(local.time().hour());
    date.Minute = static_cast<uint16_t>(local.time().minute());
}

}  // namespace

int64_t SystemWallClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

void SystemWallClock::sleepUntil(int64_t ns) {
    const timespec ts = toTimespec(ns);
    // An absolute sleep restarted after a signal keeps the same deadline, so interruptions do not
    // lengthen the wait.
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

WallClock &wallClock() { return *gClock.load(); }
// A null pointer installs the system clock again, so wallClock() never dereferences null.
void setWallClock(WallClock *clock) { gClock.store(clock ? clock : &gSystemClock); }

// At 9600 baud this is 180000 / 9600 = 18.75 ms.
double frameTimeMs(uint32_t baud) { return baud == 0 ? 0.0 : 180000.0 / baud; }

TimedSend planSend(int64_t sample, double frameTimeMs, int64_t periodNs) {
    const auto frame = static_cast<int64_t>(std::llround(frameTimeMs * kNsPerMs));
    const int64_t earliestEnd = sample + kLeadNs + frame;
    // Example with an 18.75 ms frame and a one-second period: a sample of 10.990 s gives
    // earliestEnd 11.01075 s. The floor, 11 s, lies before that, so B = 12 s and S = 11.98125 s.
    int64_t boundary = floorDiv(earliestEnd, periodNs) * periodNs;
    if (boundary < earliestEnd) boundary += periodNs;
    return TimedSend{boundary - frame, boundary};
}

int64_t waitForInstant(WallClock &clock, int64_t instant) {
    int64_t now = clock.now();
    // The sleep ends 2 ms early to absorb lateness in waking, and the spin then reaches the
    // instant by polling. An instant already past skips both the sleep and the spin.
    if (now < instant - kLeadNs) {
        clock.sleepUntil(instant - kLeadNs);
        now = clock.now();
    }
    while (now < instant) now = clock.now();
    return now;
}

SysTime localTime(int64_t ns) {
    // floorDiv keeps the millisecond part non-negative: -1.5 s gives seconds -2 and 500 ms.
    const int64_t seconds = floorDiv(ns, kNsPerSecond);
    SysTime t{};
    xTime1970SysTime(&t, seconds, 0);
    t.Milliseconds = static_cast<uint16_t>((ns - seconds * kNsPerSecond) / kNsPerMs);
    return t;
}

std::string differenceText(const SysTime &computer, const SysTime &transducer) {
    // Positive when the transducer is ahead: 1500 ms gives "+ 1 сек,500 мc".
    const int64_t d = scaleMs(transducer) - scaleMs(computer);
    const int64_t magnitude = d < 0 ? -d : d;
    if (magnitude >= 3600 * 1000) return "9999";
    const char sign = d > 0 ? '+' : d < 0 ? '-' : ' ';
    char text[64];
    std::snprintf(text, sizeof text, "%c %lld сек,%lld мc", sign, static_cast<long long>(magnitude / 1000),
                  static_cast<long long>(magnitude % 1000));
    return text;
}

std::string monthName(int month) {
    static const char *const kMonths[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                            "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    return month >= 1 && month <= 12 ? kMonths[month - 1] : "Bad";
}

std::string weekName(int week) {
    static const char *const kWeeks[5] = {"первое", "второе", "третье", "четвертое", "последнее"};
    return week >= 1 && week <= 5 ? kWeeks[week - 1] : "Bad";
}

std::string transitionText(int month, int week, int hour) {
    char hourText[32];
    std::snprintf(hourText, sizeof hourText, "%d:00", hour);
    return monthName(month) + ", " + weekName(week) + " воскресенье в " + hourText;
}

TimeZoneRules zoneRules(const QTimeZone &zone, int year) {
    TimeZoneRules rules{};
    // An invalid zone or a fixed-offset zone gives all-zero rules, which hasTransitions reports as
    // having none.
    if (!zone.isValid() || !zone.hasTransitions()) return rules;
    const QDateTime from(QDate(year, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime to(QDate(year + 1, 1, 1), QTime(0, 0), Qt::UTC);
    for (const QTimeZone::OffsetData &t : zone.transitions(from, to)) {
        const QDateTime before = t.atUtc.addSecs(-1);
        const int oldOffset = zone.offsetFromUtc(before);
        // The transition's instant in the offset in force just before it, so the month, day and
        // hour are those the clock showed before it changed.
        const QDateTime local = t.atUtc.toOffsetFromUtc(oldOffset);
        // A change into a daylight offset from standard time begins summer, and a change back to
        // zero daylight offset from daylight time begins winter. Any other transition is skipped.
        const bool summerBegins = t.daylightTimeOffset > 0 && !zone.isDaylightTime(before);
        const bool winterBegins = t.daylightTimeOffset == 0 && zone.isDaylightTime(before);
        if (summerBegins) {
            setTransition(rules.DaylightDate, local);
            // Minutes with the sign reversed: a standard offset of +3 hours gives Bias -180.
            rules.Bias = -t.standardTimeOffset / 60;
            rules.DaylightBias = -t.daylightTimeOffset / 60;
        } else if (winterBegins) {
            setTransition(rules.StandardDate, local);
        }
    }
    // Both are needed; one alone (a zone that changed for good) is none.
    if (rules.DaylightDate.Month == 0 || rules.StandardDate.Month == 0) return TimeZoneRules{};
    return rules;
}

TimeZoneRules systemZoneRules() { return zoneRules(QTimeZone::systemTimeZone(), QDate::currentDate().year()); }

bool hasTransitions(const TimeZoneRules &r) {
    return !(r.StandardDate.Month == r.DaylightDate.Month && r.StandardDate.Day == r.DaylightDate.Day &&
             r.StandardDate.Hour == r.DaylightDate.Hour);
}

int MinuteSync::progressPercent(int s0, int s) {
    // From second 59 no seconds remain, and the formula below would divide by zero.
    if (s0 >= 59) return 100;
    // Share of the seconds left at the start: s0 = 20 and s = 40 give 20 / 0.39 = 51 percent. The
    // result is clamped to 0-100, for example when the minute rolls over to a smaller second.
    const int p = static_cast<int>((s - s0) / ((59 - s0) * 0.01));
    return p < 0 ? 0 : p > 100 ? 100 : p;
}

bool MinuteSync::run(const Stopped &stop, const Progress &progress, const Send &send) {
    constexpr int64_t kPollNs = 10 * kNsPerMs;
    while (!stop()) {
        const int64_t sample = clock_.now();
        const TimedSend plan = planSend(sample, frameTimeMs_, kNsPerMinute);
        const int s0 = localTime(sample).Second;
        int shown = -1;
        // Polls in steps of at most 10 ms until 10 ms before the sleep target, checking stop on
        // each step and posting progress only when the percent changes.
        while (!stop() && clock_.now() < plan.instant - kPollNs - kLeadNs) {
            const int p = progressPercent(s0, localTime(clock_.now()).Second);
            if (p != shown) progress(shown = p);
            clock_.sleepUntil(std::min(clock_.now() + kPollNs, plan.instant - kLeadNs));
        }
        if (stop()) break;
        const int64_t at = waitForInstant(clock_, plan.instant);
        // Looping re-plans from a fresh sample, which now lies past this minute's instant, so the
        // next send comes a minute later.
        if (at - plan.instant > kMissedNs) continue;  // woke too late: the next minute
        progress(100);
        send();
        return true;
    }
    progress(0);
    return false;
}

}  // namespace pw::timing
