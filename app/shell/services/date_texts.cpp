/*
 * Formats SysTime values as the program's date texts: numeric day/month/year forms with or without
 * milliseconds, and a long Russian form with the genitive month, the year, "года" and the weekday.
 * It also converts device seconds since 2000 and the computer's local clock to SysTime.
 */
#include "shell/services/date_texts.h"

#include <QDateTime>

namespace pw {

QString dateTimeText(const SysTime &t) {
    return QString::asprintf("%.2d/%.2d/%d %.2d:%.2d:%.2d", t.Day, t.Month, t.Year, t.Hour, t.Minute, t.Second);
}

QString dateTimeMsText(const SysTime &t) {
    return QString::asprintf("%.2d/%.2d/%d %.2d:%.2d:%.2d:%.3d", t.Day, t.Month, t.Year, t.Hour, t.Minute, t.Second,
                             t.Milliseconds);
}

QString timeText(const SysTime &t) { return QString::asprintf("%.2d:%.2d:%.2d", t.Hour, t.Minute, t.Second); }

QString monthGenitive(int month) {
    static const char *const kMonths[12] = {"Января", "Февраля", "Марта",    "Апреля",  "Мая",    "Июня",
                                            "Июля",   "Августа", "Сентября", "Октября", "Ноября", "Декабря"};
    // A month outside 1 to 12 is printed as its number between blanks, so the long date still
    // shows it. monthNominative returns an empty text instead.
    return month >= 1 && month <= 12 ? QString::fromUtf8(kMonths[month - 1]) : QString::asprintf(" %d ", month);
}

QString monthNominative(int month) {
    static const char *const kMonths[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                            "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    return month >= 1 && month <= 12 ? QString::fromUtf8(kMonths[month - 1]) : QString();
}

QString longDateText(const SysTime &t) {
    static const char *const kDays[7] = {"Воскресенье", "Понедельник", "Вторник", "Среда",
                                         "Четверг",     "Пятница",     "Суббота"};
    const QString month = monthGenitive(t.Month);
    // DayOfWeek counts from 0 for Sunday, and a value above 6 falls back to Sunday.
    const QString day = QString::fromUtf8(kDays[t.DayOfWeek > 6 ? 0 : t.DayOfWeek]);
    return QString::asprintf("%.2d ", t.Day) + month + QString::asprintf(" %d ", t.Year) + QStringLiteral("года, ") +
           day;
}

QString longDateTimeText(const SysTime &t) { return longDateText(t) + QStringLiteral("  ") + timeText(t); }

QString longDateTimeMsText(const SysTime &t) {
    return longDateText(t) + QStringLiteral("  ") + timeText(t) + QString::asprintf(":%.3d", t.Milliseconds);
}

SysTime deviceSecondsToSysTime(uint32_t secondsSince2000) {
    SysTime t{};
    // The device counts seconds from 2000, so the 1970-to-2000 offset is added before the
    // conversion, which counts from 1970.
    xTime1970SysTime(&t, static_cast<int64_t>(secondsSince2000) + IO5309_SECONDS_1970_TO_2000, 1);
    return t;
}

SysTime localSysTimeNow() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    SysTime st{};
    st.Year = static_cast<uint16_t>(d.year());
    st.Month = static_cast<uint16_t>(d.month());
    // Qt numbers Monday 1 to Sunday 7. The % 7 turns Sunday into 0 and leaves 1 to 6 as they are,
    // which matches the weekday table of longDateText.
    st.DayOfWeek = static_cast<uint16_t>(d.dayOfWeek() % 7);  // 0 = Sunday
    st.Day = static_cast<uint16_t>(d.day());
    st.Hour = static_cast<uint16_t>(t.hour());
    st.Minute = static_cast<uint16_t>(t.minute());
    st.Second = static_cast<uint16_t>(t.second());
    st.Milliseconds = static_cast<uint16_t>(t.msec());
    return st;
}

}  // namespace pw
