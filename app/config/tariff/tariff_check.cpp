/*
 * Checks a tariff program table by table and stops at the first broken rule, returned as text,
 * label and record index. Zones must not run backwards within a day and must close the day at
 * 23:59. Schemes may only name existing zones. Seasons must not run backwards through the year and
 * must close it at 31 December. checkProgram checks zones, schemes and seasons in that order, and
 * each later check relies on the earlier table being non-empty; overCapacity compares the table
 * sizes with the device's journal capacities.
 */
#include "config/tariff/tariff_check.h"

namespace pw::tariff {
namespace {

constexpr char kZone[] = "Зона:";
constexpr char kScheme[] = "Схема:";
constexpr char kSeason[] = "Сезон:";

CheckFailure fail(const char *text, const char *label = "", std::optional<size_t> index = std::nullopt) {
    return CheckFailure{text, label, index};
}

std::optional<CheckFailure> checkZones(const std::vector<TariffZone> &zones) {
    if (zones.empty()) return fail("Нет зоны");
    // Zone ends must not fall; an end at 23:59 resets the previous end to 00:00, so the next zone
    // starts a new day. For example, 07:59, 23:59, 05:00, 23:59 keeps the order, while 07:59,
    // 06:00 fails at index 1.
    int prevHour = 0, prevMinute = 0;
    bool wholeDay = false;
    for (size_t i = 0; i < zones.size(); ++i) {
        const TariffZone &z = zones[i];
        if (z.EndHour > 23 || z.EndMinute > 59) return fail("Зона содержит час > 23 или минуты > 59 ", kZone, i);
        if (z.EndHour < prevHour) return fail("Зона меньше предыдущей ", kZone, i);
        if (z.EndHour == prevHour && z.EndMinute < prevMinute) return fail("Зона меньше предыдущей ", kZone, i);
        const bool endsDay = z.EndHour == 23 && z.EndMinute == 59;
        prevHour = endsDay ? 0 : z.EndHour;
        prevMinute = endsDay ? 0 : z.EndMinute;
        wholeDay = wholeDay || endsDay;
        if (z.Tariff > IO5309_TARIFF_COUNT_MAX) {
            // The maximum is appended to the text, so the message is the text, then the maximum,
            // then "  Зона:" and the index.
            CheckFailure f = fail("Тариф  больше:", "  Зона:", i);
            f.text += std::to_string(IO5309_TARIFF_COUNT_MAX);
            return f;
        }
        if (z.Tariff == 0) return fail("Тариф равен 0 ", kZone, i);
        if (i + 1 == zones.size() && !endsDay) return fail("Зона не входит в сутки ", kZone, i);
    }
    if (!wholeDay) return fail("Зоны не содержат сутки");
    return std::nullopt;
}

std::optional<CheckFailure> checkSchemes(const std::vector<TariffScheme> &schemes, size_t zoneCount) {
    if (schemes.empty()) return fail("Нет схемы");
    for (size_t i = 0; i < schemes.size(); ++i)
        for (uint8_t b : {schemes[i].WorkingDay, schemes[i].Saturday, schemes[i].Holiday})
            if (b > zoneCount - 1) return fail("Ссылка за пределы зон ", kScheme, i);
    return std::nullopt;
}

std::optional<CheckFailure> checkSeasons(const std::vector<TariffSeason> &seasons, size_t schemeCount) {
    if (seasons.empty()) return fail("Нет сезонов");
    int prevMonth = 0, prevDay = 0;
    bool wholeYear = false;
    for (size_t i = 0; i < seasons.size(); ++i) {
        const TariffSeason &s = seasons[i];
        if (s.Day == 0 || s.Month == 0) return fail("Месяц или день равен 0 ", kSeason, i);
        // The first letter is a Latin capital C.
        if (s.Day > 31 || s.Month > 12) return fail("Cезон содержит день>31 или месяц>12 ", kSeason, i);
        // Unlike zones, seasons never reset: equal dates are allowed, but the dates must not fall
        // anywhere across the list. For example, 31-03 followed by 15-03 fails at index 1.
        if (s.Month < prevMonth) return fail("Сезон меньше предыдущего ", kSeason, i);
        if (s.Month == prevMonth && s.Day < prevDay) return fail("Сезон меньше предыдущего ", kSeason, i);
        prevMonth = s.Month;
        prevDay = s.Day;
        // schemeCount is non-zero for the same reason, since checkSchemes has already refused an
        // empty scheme table.
        if (s.Scheme > schemeCount - 1) return fail("Ссылка за пределы схемы ", kSeason, i);
        const bool endsYear = s.Day == 31 && s.Month == 12;
        wholeYear = wholeYear || endsYear;
        if (i + 1 == seasons.size() && !endsYear) return fail("Сезон не входит в год ", kSeason, i);
    }
    if (!wholeYear) return fail("В сезонах нет года");
    return std::nullopt;
}

}  // namespace

std::string CheckFailure::message() const { return text + label + (index ? std::to_string(*index) : std::string()); }

std::optional<CheckFailure> checkProgram(const TariffTables &t) {
    if (auto f = checkZones(t.zones)) return f;
    if (auto f = checkSchemes(t.schemes, t.zones.size())) return f;
    return checkSeasons(t.seasons, t.schemes.size());
}

// For example, the word 0x8010 gives a capacity of 16, so a table of 17 records returns its
// journal code and a table of 16 passes.
std::optional<uint32_t> overCapacity(const TariffTables &tables, const std::array<uint16_t, 4> &capacityWords) {
    for (size_t i = 0; i < 4; ++i)
        if (tables.count(i) > capacityOf(capacityWords[i])) return kTableJournals[i];
    return std::nullopt;
}

}  // namespace pw::tariff
