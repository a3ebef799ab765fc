// The display model of a tariff program (TariffView) and the tree the
// tariff window shows of it, with the tree report that is saved as
// "TreeT.txt" (one line per node in tree order, one tab per level below
// the top, CR LF; the caller converts it to Windows-1251).
//
// The view takes at most 100 day schedules of at most 99 zones, 12
// seasons and 100 exceptional days. Texts are UTF-8, numbers are written
// with a '.' whatever the locale. Plain C++ without Qt. Any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "config/tariff/tariff_tables.h"

namespace pw::tariff {

inline constexpr size_t kMaxDaySchedules = 100;
inline constexpr size_t kMaxZonesPerDay = 99;
inline constexpr size_t kMaxSeasons = 12;
inline constexpr size_t kMaxDayExceptions = 100;

struct ZoneView {
    int tariff = 0;
    int startHour = 0, startMinute = 0;
    int endHour = 0, endMinute = 0;  // shown end: one minute after the end minute (23:59 -> 24:00)
    int minutes = 0;                 // shown end minus start
    double limitWatts = 0;
};

struct DaySchedule {
    int number = 0;        // from 1
    size_t firstZone = 0;  // index of its first zone in the zone table as written
    size_t zoneCount = 0;  // zones taken from the table (the view keeps at most 99)
    std::vector<ZoneView> zones;
};

struct SeasonView {
    int day = 0, month = 0;
    int scheme = 0;
    std::optional<std::array<uint8_t, 3>> schemeBytes;  // none: the index lies beyond the scheme table
    // For working day, Saturday, Sunday/holiday: the day schedule (its
    // number) whose first zone is the scheme byte, else the first one;
    // none when there is no scheme or no day schedule at all.
    std::array<std::optional<int>, 3> days;
};

struct DayExceptionView {
    int day = 0, month = 0, year = 0;  // year: stored byte + 2000
    int dayType = 0;
};

struct TariffView {
    std::array<bool, 16> activeFlags{};  // 1..15
    std::vector<int> activeTariffs;      // ascending
    std::vector<DaySchedule> daySchedules;
    std::vector<SeasonView> seasons;
    std::vector<DayExceptionView> dayExceptions;
};

TariffView buildView(const TariffTables &tables);

struct TreeNode {
    std::string text;
    std::vector<TreeNode> children;
};

// The top-level nodes: one per season, then "Исключительные календарные
// дни" when there are exceptional days, then "Линейка активных тарифов"
// when a tariff is active.
std::vector<TreeNode> buildTree(const TariffView &view);

// The tree report: every node in tree order, a tab per level, CR LF.
std::string treeReport(const std::vector<TreeNode> &nodes);

// Helpers shared with the clock texts.
std::string genitiveMonth(int month);         // "Января".."Декабря"; other " %d "
std::string weekdayName(int dayOfWeek);       // 0 "Воскресенье".. 6 "Суббота"
int weekdayOf(int year, int month, int day);  // 0 = Sunday
std::string fixed1(double value);             // "%3.1f" with a '.'

}  // namespace pw::tariff
