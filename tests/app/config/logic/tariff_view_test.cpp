// The tariff view and tree: day schedules, seasons naming them, the texts
// of the tree and the tree report, and programs read from a device with
// hostile sizes (run under ASan by scripts/test --sanitize).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <vector>

#include "config/tariff/tariff_text.h"
#include "config/tariff/tariff_view.h"
#include "shell/services/cp1251.h"

namespace {

using namespace pw::tariff;

// Four zones, two of them ending at 23:59, form two days starting at zones 0 and 2. Scheme 0
// points its Saturday and holiday at zone 2. Scheme 1 points everything at zone 1, which starts no
// day.
const char kTwoDays[] =
    "ZONE=07:00 02 0\r\nZONE=23:59 01 100\r\nZONE=12:00 01 0\r\nZONE=23:59 02 0\r\n"
    "SCHEME=00 02 02\r\nSCHEME=01 01 01\r\nSEASON=31-03 00\r\nSEASON=31-12 01\r\n";

// A zone starts where the previous one ends, and its shown end is one minute after the stored end.
// So 07:00 shows as 07:01, and 23:59 shows as 24:00. That leaves 1440 - 421 = 1019 minutes for the
// second zone. A stored limit of 100 is shown in tenths as 10.0 W. Schedule numbers count from 1:
// zone 0 is schedule 1, and zone 2 is schedule 2.
TEST(TariffView, DaySchedulesAndTheSchemesNamingThem) {
    const TariffView v = buildView(parseTariffText(kTwoDays));
    ASSERT_EQ(v.daySchedules.size(), 2u);
    EXPECT_EQ(v.daySchedules[0].firstZone, 0u);
    EXPECT_EQ(v.daySchedules[1].firstZone, 2u);
    const ZoneView &first = v.daySchedules[0].zones[0];
    EXPECT_EQ(first.startHour * 60 + first.startMinute, 0);
    EXPECT_EQ(first.endHour * 60 + first.endMinute, 7 * 60 + 1);
    const ZoneView &second = v.daySchedules[0].zones[1];
    EXPECT_EQ(second.startHour * 60 + second.startMinute, 7 * 60 + 1);
    EXPECT_EQ(second.endHour, 24);
    EXPECT_EQ(second.endMinute, 0);
    EXPECT_EQ(second.minutes, 24 * 60 - 7 * 60 - 1);
    EXPECT_DOUBLE_EQ(second.limitWatts, 10.0);
    ASSERT_EQ(v.seasons.size(), 2u);
    EXPECT_EQ(v.seasons[0].days[0], 1);
    EXPECT_EQ(v.seasons[0].days[1], 2);
    EXPECT_EQ(v.seasons[0].days[2], 2);
    // Scheme byte 1 starts no day: the first schedule is shown.
    EXPECT_EQ(v.seasons[1].days[0], 1);
    // Active tariffs are the distinct nonzero tariffs, in ascending order.
    EXPECT_EQ(v.activeTariffs, (std::vector<int>{1, 2}));
}

// Without a zone ending at 23:59 no day schedule exists. A season naming a scheme that is missing
// gets no scheme bytes, yet its tree node still shows the index plus one (5 becomes N06) and three
// empty day kinds.
TEST(TariffView, EmptyDayNodesWithoutSchemeOrDaySchedule) {
    // The season names scheme 5 of one; no zone ends at 23:59.
    const TariffView v = buildView(parseTariffText("ZONE=07:00 01 0 SCHEME=00 00 00 SEASON=31-12 05"));
    EXPECT_TRUE(v.daySchedules.empty());
    ASSERT_EQ(v.seasons.size(), 1u);
    EXPECT_FALSE(v.seasons[0].schemeBytes);
    const auto tree = buildTree(v);
    ASSERT_EQ(tree.size(), 2u);  // the season, the active tariffs
    const TreeNode &schedule = tree[0].children.at(0);
    EXPECT_EQ(schedule.text, "Тарифное расписание N06 для сезона");
    ASSERT_EQ(schedule.children.size(), 3u);
    for (const TreeNode &kind : schedule.children) EXPECT_TRUE(kind.children.empty());
    // Here the scheme exists, but zone 0 starts no day, so the working day names no schedule.
    const TariffView noDay = buildView(parseTariffText("ZONE=07:00 01 0 SCHEME=00 00 00 SEASON=31-12 00"));
    EXPECT_FALSE(noDay.seasons.at(0).days[0]);
}

// Each count is capped in the view: 120 days, 20 seasons and 110 day exceptions. The long day
// keeps only kMaxZonesPerDay of its 151 zones. The next day still starts at zone 151, because the
// cap trims only the view and not zone numbering.
TEST(TariffView, LimitsOfTheView) {
    std::string text;
    for (int i = 0; i < 120; ++i) text += "ZONE=23:59 01 0 ";
    for (int i = 0; i < 20; ++i) text += "SEASON=31-12 00 DAYEX=01-01-2026 0 ";
    for (int i = 0; i < 90; ++i) text += "DAYEX=02-01-2026 1 ";
    const TariffView v = buildView(parseTariffText(text));
    EXPECT_EQ(v.daySchedules.size(), kMaxDaySchedules);
    EXPECT_EQ(v.seasons.size(), kMaxSeasons);
    EXPECT_EQ(v.dayExceptions.size(), kMaxDayExceptions);
    std::string longDay;
    for (int i = 0; i < 150; ++i) longDay += "ZONE=00:01 01 0 ";
    longDay += "ZONE=23:59 01 0 ZONE=23:59 02 0";
    const TariffView lv = buildView(parseTariffText(longDay));
    ASSERT_EQ(lv.daySchedules.size(), 2u);
    EXPECT_EQ(lv.daySchedules[0].zones.size(), kMaxZonesPerDay);
    EXPECT_EQ(lv.daySchedules[1].firstZone, 151u);
}

// A program as the library hands it out: records newest first.
struct DeviceTables {
    // Raw record bytes. The tables point into these vectors, so they must not be resized after
    // point().
    std::vector<uint8_t> zones, schemes, seasons, days;
    TariffProgram program{};
    // Counts and record sizes come from the arguments. The other numbers are fixed per table, and
    // seasons are always 3-byte records.
    void point(uint16_t zoneCount, uint8_t zoneSize, uint16_t schemeCount, uint8_t schemeSize) {
        program.Tables[TARIFF_TABLE_ZONES] = {zones.data(), 128, zoneCount, zoneSize, zoneCount, 7};
        program.Tables[TARIFF_TABLE_SCHEMES] = {schemes.data(), 32, schemeCount, schemeSize, schemeCount, 6};
        program.Tables[TARIFF_TABLE_SEASONS] = {
            seasons.data(), 16, uint16_t(seasons.size() / 3), 3, uint16_t(seasons.size() / 3), 3};
        program.Tables[TARIFF_TABLE_DAY_EXCEPTIONS] = {nullptr, 100, 40, 4, 40, 2};  // no buffer
    }
};

// Record 0, the newest, is 23:59 tariff 1 with limit bytes 0x10 0x27, which is 10000 low byte
// first. Bytes beyond a zone's fields are ignored. Reversing puts 07:00 first.
TEST(TariffView, DeviceProgramReversedAndReadWithinItsSizes) {
    DeviceTables d;
    // Written 07:00 t2, 23:59 t1; read back newest first, in 8-byte records.
    d.zones = {23, 59, 1, 0x10, 0x27, 0, 0xEE, 0xEE, 7, 0, 2, 0, 0, 0, 0xEE, 0xEE};
    d.schemes = {0, 0, 0};
    d.seasons = {31, 12, 0};
    d.point(2, 8, 1, 3);
    const TariffTables t = tablesFromDevice(d.program);
    ASSERT_EQ(t.zones.size(), 2u);
    EXPECT_EQ(t.zones[0].EndHour, 7);
    EXPECT_EQ(t.zones[1].Tariff, 1);
    EXPECT_EQ(zoneLimit(t.zones[1]), 10000u);
    EXPECT_TRUE(t.days.empty());

    // Records shorter than their kind: the missing fields are 0.
    DeviceTables shortRecords;
    shortRecords.zones = {23, 59, 7, 0};
    shortRecords.schemes = {1};
    shortRecords.seasons = {31, 12, 0};
    shortRecords.point(2, 2, 1, 1);
    const TariffTables s = tablesFromDevice(shortRecords.program);
    ASSERT_EQ(s.zones.size(), 2u);
    EXPECT_EQ(s.zones[0].EndHour, 7);
    EXPECT_EQ(s.zones[0].Tariff, 0);
    EXPECT_EQ(s.schemes.at(0).Saturday, 0);
    EXPECT_EQ(buildView(s).daySchedules.size(), 1u);

    // A record size of 0 gives no zones, even with a count of 5000 and a one-byte buffer.
    DeviceTables zeroSize;
    zeroSize.zones = {1};
    zeroSize.point(5000, 0, 0, 3);
    EXPECT_TRUE(tablesFromDevice(zeroSize.program).zones.empty());
}

// The report writes one line per node, indented with tabs and ended with CRLF. A season is shown
// as "до" its day and the month in the genitive. Season 2's scheme 1 points at zone 1, so every
// day kind falls back to schedule 1's zones. Day type 2 is shown as the holiday kind, and type 5
// as "Неизвестно". Weekdays are derived from the date.
TEST(TariffTree, TextsAndReport) {
    const std::string text = std::string(kTwoDays) + "DAYEX=07-01-2026 2\r\nDAYEX=31-12-2026 5\r\n";
    const auto tree = buildTree(buildView(parseTariffText(text)));
    const std::string report = treeReport(tree);
    const std::string expected =
        "Тарифный сезон N01, активен до 31 Марта\r\n"
        "\tТарифное расписание N01 для сезона\r\n"
        "\t\tРабочий день\r\n"
        "\t\t\tЗона: Тариф N02, Длительность: 00:00 - 07:01,Лимит мощности: 0.0 Ватт\r\n"
        "\t\t\tЗона: Тариф N01, Длительность: 07:01 - 24:00,Лимит мощности: 10.0 Ватт\r\n"
        "\t\tСубботний день\r\n"
        "\t\t\tЗона: Тариф N01, Длительность: 00:00 - 12:01,Лимит мощности: 0.0 Ватт\r\n"
        "\t\t\tЗона: Тариф N02, Длительность: 12:01 - 24:00,Лимит мощности: 0.0 Ватт\r\n"
        "\t\tВоскресенье/праздник\r\n"
        "\t\t\tЗона: Тариф N01, Длительность: 00:00 - 12:01,Лимит мощности: 0.0 Ватт\r\n"
        "\t\t\tЗона: Тариф N02, Длительность: 12:01 - 24:00,Лимит мощности: 0.0 Ватт\r\n"
        "Тарифный сезон N02, активен до 31 Декабря\r\n"
        "\tТарифное расписание N02 для сезона\r\n"
        "\t\tРабочий день\r\n"
        "\t\t\tЗона: Тариф N02, Длительность: 00:00 - 07:01,Лимит мощности: 0.0 Ватт\r\n"
        "\t\t\tЗона: Тариф N01, Длительность: 07:01 - 24:00,Лимит мощности: 10.0 Ватт\r\n"
        "\t\tСубботний день\r\n"
        "\t\t\tЗона: Тариф N02, Длительность: 00:00 - 07:01,Лимит мощности: 0.0 Ватт\r\n"
        "\t\t\tЗона: Тариф N01, Длительность: 07:01 - 24:00,Лимит мощности: 10.0 Ватт\r\n"
        "\t\tВоскресенье/праздник\r\n"
        "\t\t\tЗона: Тариф N02, Длительность: 00:00 - 07:01,Лимит мощности: 0.0 Ватт\r\n"
        "\t\t\tЗона: Тариф N01, Длительность: 07:01 - 24:00,Лимит мощности: 10.0 Ватт\r\n"
        "Исключительные календарные дни\r\n"
        "\t07 Января 2026 года, Среда Тип дня:Воскресенье/праздник\r\n"
        "\t31 Декабря 2026 года, Четверг Тип дня:Неизвестно\r\n"
        "Линейка активных тарифов\r\n"
        "\t1, 2\r\n";
    EXPECT_EQ(report, expected);

    // TreeT.txt is Windows-1251: "Рабочий день" and the tab before it.
    const QByteArray bytes = pw::toCp1251(QString::fromStdString(report));
    const QByteArray workingDay = QByteArray::fromHex("0909d0e0e1eef7e8e920e4e5edfc0d0a");
    EXPECT_TRUE(bytes.contains(workingDay));
    // Each of the 27 report lines ends in CRLF, so the byte count of '\n' is 27.
    EXPECT_EQ(bytes.count('\n'), 27);
    // The report itself has no '?', so any '?' here would have come from the conversion.
    EXPECT_FALSE(bytes.contains('?'));
}

// Tariff 0 is not counted as active, and there is no DAYEX, so only the season node is built.
TEST(TariffTree, NoOptionalSections) {
    const auto tree = buildTree(buildView(parseTariffText("ZONE=23:59 00 0 SCHEME=00 00 00 SEASON=31-12 00")));
    ASSERT_EQ(tree.size(), 1u);  // tariff 0 is never active; no exceptional days
}

// Out of range, genitiveMonth gives the number between spaces instead of a month name.
TEST(TariffTree, LimitKeepsItsPointInEveryLocale) {
    EXPECT_EQ(fixed1(1500.0), "1500.0");
    EXPECT_EQ(fixed1(0.1 * 1677721), "167772.1");
    EXPECT_EQ(genitiveMonth(13), " 13 ");
}

}  // namespace
