/*
 * Turns tariff tables into a view for display. Zones are split into days, each closed by a zone
 * ending at 23:59; seasons are linked through their scheme to those days; exceptional days get
 * their full year and weekday; and the tariffs in use are listed. buildTree arranges that view as
 * season, schedule, day-kind and zone nodes, followed by the exceptional days and the tariff list,
 * and treeReport prints the tree as tab-indented CR LF lines. The tree looks up days by the
 * numbers buildView assigned, so it needs a view from buildView.
 */
#include "config/tariff/tariff_view.h"

#include <charconv>
#include <cstdio>

namespace pw::tariff {
namespace {

// The last minute of the day, 1439.
constexpr int kDayEnd = 23 * 60 + 59;

std::string format(const char *pattern, auto... args) {
    char buffer[256];
    // Text longer than the buffer is cut to 255 bytes.
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

int endMinuteOfDay(const TariffZone &z) { return z.EndHour * 60 + z.EndMinute; }

std::vector<DaySchedule> daySchedules(const std::vector<TariffZone> &zones) {
    std::vector<DaySchedule> days;
    size_t i = 0;
    while (i < zones.size() && days.size() < kMaxDaySchedules) {
        // A day is the zones up to and including the first one ending at 23:59.
        size_t end = i;
        while (end < zones.size() && endMinuteOfDay(zones[end]) != kDayEnd) ++end;
        // Zones after the last 23:59 form no day and are not shown.
        if (end == zones.size()) break;  // no 23:59 left: no further day
        DaySchedule day;
        day.number = static_cast<int>(days.size()) + 1;
        day.firstZone = i;
        // zoneCount counts every zone of the day, including those past kMaxZonesPerDay that are
        // not shown.
        day.zoneCount = end - i + 1;
        int start = 0;
        for (size_t k = i; k <= end && day.zones.size() < kMaxZonesPerDay; ++k) {
            const TariffZone &z = zones[k];
            // Adding one minute turns an end of 23:59 into 24:00. For ends 07:59, 22:59 and 23:59,
            // the zones show as 00:00-08:00 (480 min), 08:00-23:00 (900 min) and 23:00-24:00 (60
            // min).
            const int shownEnd = endMinuteOfDay(z) + 1;
            ZoneView v;
            v.tariff = z.Tariff;
            v.startHour = start / 60;
            v.startMinute = start % 60;
            v.endHour = shownEnd / 60;
            v.endMinute = shownEnd % 60;
            v.minutes = shownEnd - start;
            // The limit is stored in tenths of a watt, so 15000 shows as 1500.0 W.
            v.limitWatts = zoneLimit(z) * 0.1;
            day.zones.push_back(v);
            start = shownEnd;
        }
        days.push_back(std::move(day));
        i = end + 1;
    }
    return days;
}

std::string monthOrNumber(int month) { return genitiveMonth(month); }

std::string zoneText(const ZoneView &z) {
    return format("Зона: Тариф N%.2d, Длительность: %.2d:%.2d - %.2d:%.2d,Лимит мощности: ", z.tariff, z.startHour,
                  z.startMinute, z.endHour, z.endMinute) +
           fixed1(z.limitWatts) + " Ватт";
}

std::string dayTypeName(int type) {
    switch (type) {
        case 0:
            return "Рабочий";
        case 1:
            return "Субботний";
        case 2:
            return "Воскресенье/праздник";
        default:
            return "Неизвестно";
    }
}

void appendLines(std::string &out, const TreeNode &node, int level) {
    out.append(static_cast<size_t>(level), '\t');
    out += node.text;
    out += "\r\n";
    for (const TreeNode &child : node.children) appendLines(out, child, level + 1);
}

}  // namespace

std::string genitiveMonth(int month) {
    static const char *const kMonths[12] = {"Января", "Февраля", "Марта",    "Апреля",  "Мая",    "Июня",
                                            "Июля",   "Августа", "Сентября", "Октября", "Ноября", "Декабря"};
    if (month >= 1 && month <= 12) return kMonths[month - 1];
    // A month outside 1..12 is shown as its number between spaces, e.g. " 13 ".
    return format(" %d ", month);
}

std::string weekdayName(int dayOfWeek) {
    static const char *const kDays[7] = {"Воскресенье", "Понедельник", "Вторник", "Среда",
                                         "Четверг",     "Пятница",     "Суббота"};
    // Any value outside 0..6 shows as the first name, Sunday.
    return kDays[dayOfWeek >= 0 && dayOfWeek <= 6 ? dayOfWeek : 0];
}

int weekdayOf(int year, int month, int day) {
    // Days since 1970-01-01 of the civil date (month taken within 1..12).
    const int m = ((month - 1) % 12 + 12) % 12 + 1;
    const int y = year - (m <= 2);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = static_cast<long>(era) * 146097 + doe - 719468;
    // The result runs from 0 for Sunday to 6 for Saturday, the order of weekdayName. For
    // 1970-01-01, days is 0 and the result is 4, Thursday.
    return static_cast<int>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
}

std::string fixed1(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    // A fixed format with one decimal always gives at least three characters, such as "0.0". The
    // padding below therefore only turns the empty text left by a conversion error into three
    // spaces.
    std::string text(buffer, ec == std::errc() ? end : buffer);
    while (text.size() < 3) text.insert(text.begin(), ' ');
    return text;
}

TariffView buildView(const TariffTables &t) {
    TariffView v;
    for (const TariffZone &z : t.zones)
        if (z.Tariff >= 1 && z.Tariff <= 15) v.activeFlags[z.Tariff] = true;
    for (int n = 1; n <= 15; ++n)
        if (v.activeFlags[n]) v.activeTariffs.push_back(n);

    v.daySchedules = daySchedules(t.zones);

    for (size_t i = 0; i < t.seasons.size() && i < kMaxSeasons; ++i) {
        const TariffSeason &s = t.seasons[i];
        SeasonView sv;
        sv.day = s.Day;
        sv.month = s.Month;
        sv.scheme = s.Scheme;
        // A season whose scheme index is past the scheme table keeps no scheme bytes and no days,
        // so its tree node lists no zones.
        if (s.Scheme < t.schemes.size()) {
            const TariffScheme &scheme = t.schemes[s.Scheme];
            sv.schemeBytes = std::array<uint8_t, 3>{scheme.WorkingDay, scheme.Saturday, scheme.Holiday};
            if (!v.daySchedules.empty()) {
                for (size_t k = 0; k < 3; ++k) {
                    // Each day kind first falls back to the first day, and takes another day only
                    // when that day starts exactly at the zone index in the scheme byte. For
                    // example, with days starting at zones 0 and 3, a byte of 3 gives day 2 and a
                    // byte of 2 gives day 1.
                    sv.days[k] = v.daySchedules.front().number;
                    for (const DaySchedule &d : v.daySchedules)
                        if (d.firstZone == (*sv.schemeBytes)[k]) {
                            sv.days[k] = d.number;
                            break;
                        }
                }
            }
        }
        v.seasons.push_back(sv);
    }

    for (size_t i = 0; i < t.days.size() && i < kMaxDayExceptions; ++i) {
        const TariffDayException &d = t.days[i];
        // The stored year is an offset from 2000, so 24 becomes 2024.
        v.dayExceptions.push_back({d.Day, d.Month, d.Year + 2000, d.DayType});
    }
    return v;
}

std::vector<TreeNode> buildTree(const TariffView &v) {
    static const char *const kDayKinds[3] = {"Рабочий день", "Субботний день", "Воскресенье/праздник"};
    std::vector<TreeNode> top;
    for (size_t i = 0; i < v.seasons.size(); ++i) {
        const SeasonView &s = v.seasons[i];
        TreeNode season{
            format("Тарифный сезон N%.2d, активен до %d ", static_cast<int>(i + 1), s.day) + monthOrNumber(s.month),
            {}};
        TreeNode schedule{format("Тарифное расписание N%.2d для сезона", s.scheme + 1), {}};
        for (size_t k = 0; k < 3; ++k) {
            TreeNode kind{kDayKinds[k], {}};
            if (s.days[k]) {
                // Day numbers start at 1 and equal their position in daySchedules plus one, so
                // number 2 is index 1.
                const DaySchedule &day = v.daySchedules[static_cast<size_t>(*s.days[k] - 1)];
                for (const ZoneView &z : day.zones) kind.children.push_back({zoneText(z), {}});
            }
            schedule.children.push_back(std::move(kind));
        }
        season.children.push_back(std::move(schedule));
        top.push_back(std::move(season));
    }
    if (!v.dayExceptions.empty()) {
        TreeNode days{"Исключительные календарные дни", {}};
        for (const DayExceptionView &d : v.dayExceptions) {
            const std::string date = format("%.2d ", d.day) + genitiveMonth(d.month) + format(" %d года, ", d.year) +
                                     weekdayName(weekdayOf(d.year, d.month, d.day));
            days.children.push_back({date + " Тип дня:" + dayTypeName(d.dayType), {}});
        }
        top.push_back(std::move(days));
    }
    if (!v.activeTariffs.empty()) {
        std::string list;
        // The list reads like "1, 3, 5", in ascending order.
        for (int n : v.activeTariffs) list += (list.empty() ? "" : ", ") + std::to_string(n);
        top.push_back({"Линейка активных тарифов", {{list, {}}}});
    }
    return top;
}

std::string treeReport(const std::vector<TreeNode> &nodes) {
    std::string out;
    for (const TreeNode &node : nodes) appendLines(out, node, 0);
    return out;
}

}  // namespace pw::tariff
