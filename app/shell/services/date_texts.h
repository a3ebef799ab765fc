// Date texts built from a calendar record (SysTime: day of week 0 = Sunday),
// and the month names they use.
//
// Any thread (pure functions, and the clock read of localSysTimeNow).
#pragma once

#include <QString>

#include "io5309.h"

namespace pw {

// "%.2d/%.2d/%d %.2d:%.2d:%.2d": day, month, year, hour, minute, second.
QString dateTimeText(const SysTime &t);
// The short stamp with milliseconds: "%.2d/%.2d/%d %.2d:%.2d:%.2d:%.3d".
QString dateTimeMsText(const SysTime &t);
// "%.2d:%.2d:%.2d".
QString timeText(const SysTime &t);
// "%.2d %s %d года, %s": day, month in the genitive, year, weekday.
QString longDateText(const SysTime &t);
// Long date, two blanks and the time.
QString longDateTimeText(const SysTime &t);
// Long date, two blanks, the time, ":" and the milliseconds "%.3d".
QString longDateTimeMsText(const SysTime &t);

// Month names, capitalised: in the genitive ("Января") as dates write them
// (a month outside 1..12 gives " %d " with its number), and in the
// nominative ("Январь"; empty outside 1..12).
QString monthGenitive(int month);
QString monthNominative(int month);

// The calendar record of seconds since 2000-01-01 (a device time, read as UTC).
SysTime deviceSecondsToSysTime(uint32_t secondsSince2000);

// The computer's local date and time now, as a calendar record.
SysTime localSysTimeNow();

}  // namespace pw
