// The rules of a tariff program, one row per rule with its exact message,
// and the capacity of the device's journals.
#include <gtest/gtest.h>

#include <string>

#include "config/tariff/tariff_check.h"
#include "config/tariff/tariff_text.h"

namespace {

using pw::tariff::checkProgram;
using pw::tariff::parseTariffText;

// One zone ending at 23:59 with tariff 01. As LastZoneNotWholeDay shows, a day's last zone must
// end at 23:59.
const std::string kOneDay = "ZONE=23:59 01 0\r\n";
// All three day kinds point at zone 0, the start of the only day.
const std::string kScheme = "SCHEME=00 00 00\r\n";
// A season must end at 31-12, as LastSeasonNotWholeYear shows with 30-12.
const std::string kYear = "SEASON=31-12 00\r\n";

// The name becomes the gtest case name through the lambda at the end of the instantiation. It must
// be unique and made of letters, digits and underscores.
struct Row {
    const char *name;
    std::string text;
    std::string message;  // empty: accepted
};

class Rules : public ::testing::TestWithParam<Row> {};

// checkProgram gives an empty result when the program passes. Otherwise it gives the first rule
// found broken, and message() must match the row exactly, double spaces included.
TEST_P(Rules, FirstBrokenRule) {
    const auto failure = checkProgram(parseTariffText(GetParam().text));
    if (GetParam().message.empty()) {
        // The streamed text is evaluated only when the assertion fails, so failure is dereferenced
        // only when it holds a value.
        EXPECT_FALSE(failure) << failure->message();
    } else {
        // This stops the test before failure-> is used on an empty result.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(), GetParam().message);
    }
}

// Each row breaks one rule, or none. In MinuteBelowPrevious, zone 1 ends at 23:59 and closes the
// first day. Zone 2 (07:30) is therefore not compared with 23:59, and only zone 3 (07:10 after
// 07:30) is refused. In SchemeBeyondZones there are two zones, so scheme byte 01 passes and 02
// fails at scheme 1. Equal ends and equal seasons are accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rules,
    ::testing::Values(
        Row{"OneTariffAllYear", kOneDay + kScheme + kYear, ""},
        Row{"TwoDaysTwoSchedules",
            "ZONE=07:00 02 0 ZONE=23:59 01 0 ZONE=12:00 01 0 ZONE=23:59 02 0 SCHEME=00 02 02 " + kYear, ""},
        Row{"EqualEndsAllowed", "ZONE=07:00 01 0 ZONE=07:00 02 0 ZONE=23:59 01 0 " + kScheme + kYear, ""},
        Row{"EqualSeasonsAllowed", kOneDay + kScheme + "SEASON=31-03 00 SEASON=31-03 00 " + kYear, ""},
        Row{"NoZone", kScheme + kYear, "Нет зоны"},
        Row{"HourOver23", "ZONE=24:00 01 0 " + kOneDay + kScheme + kYear,
            "Зона содержит час > 23 или минуты > 59 Зона:0"},
        Row{"MinuteOver59", "ZONE=07:60 01 0 " + kOneDay + kScheme + kYear,
            "Зона содержит час > 23 или минуты > 59 Зона:0"},
        Row{"HourBelowPrevious", "ZONE=08:00 01 0 ZONE=07:00 01 0 " + kOneDay + kScheme + kYear,
            "Зона меньше предыдущей Зона:1"},
        Row{"MinuteBelowPrevious",
            "ZONE=07:00 01 0 ZONE=23:59 01 0 ZONE=07:30 01 0 ZONE=07:10 01 0 " + kOneDay + kScheme + kYear,
            "Зона меньше предыдущей Зона:3"},
        Row{"TariffOver12", "ZONE=07:00 13 0 " + kOneDay + kScheme + kYear, "Тариф  больше:12  Зона:0"},
        Row{"TariffZero", "ZONE=07:00 01 0 ZONE=23:59 00 0 " + kScheme + kYear, "Тариф равен 0 Зона:1"},
        Row{"LastZoneNotWholeDay", kOneDay + "ZONE=07:00 01 0 " + kScheme + kYear, "Зона не входит в сутки Зона:1"},
        Row{"NoScheme", kOneDay + kYear, "Нет схемы"},
        Row{"SchemeBeyondZones", "ZONE=07:00 01 0 " + kOneDay + "SCHEME=00 01 00 SCHEME=01 00 02 " + kYear,
            "Ссылка за пределы зон Схема:1"},
        Row{"NoSeason", kOneDay + kScheme, "Нет сезонов"},
        Row{"DayZero", kOneDay + kScheme + "SEASON=00-03 00 " + kYear, "Месяц или день равен 0 Сезон:0"},
        Row{"MonthOver12", kOneDay + kScheme + "SEASON=01-13 00 " + kYear,
            "Cезон содержит день>31 или месяц>12 Сезон:0"},
        Row{"MonthBelowPrevious", kOneDay + kScheme + "SEASON=31-05 00 SEASON=31-03 00 " + kYear,
            "Сезон меньше предыдущего Сезон:1"},
        Row{"DayBelowPrevious", kOneDay + kScheme + "SEASON=31-03 00 SEASON=15-03 00 " + kYear,
            "Сезон меньше предыдущего Сезон:1"},
        Row{"SeasonBeyondSchemes", kOneDay + kScheme + "SEASON=31-03 01 " + kYear, "Ссылка за пределы схемы Сезон:0"},
        Row{"LastSeasonNotWholeYear", kOneDay + kScheme + "SEASON=30-12 00 ", "Сезон не входит в год Сезон:0"}),
    [](const auto &info) { return std::string(info.param.name); });

// The message is the text, the label and the index joined. For example, "Тариф  больше:12" + "
// Зона:" + 0 gives the row message "Тариф  больше:12  Зона:0". A program with no zone has no label
// and no index, so its message is the text alone.
TEST(TariffCheck, FailureKeepsTextLabelAndIndexApart) {
    const auto f = checkProgram(parseTariffText("ZONE=07:00 13 0 " + kOneDay + kScheme + kYear));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->text, "Тариф  больше:12");
    EXPECT_EQ(f->label, "  Зона:");
    EXPECT_EQ(f->index, 0u);
    const auto none = checkProgram(parseTariffText(kScheme + kYear));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->label.empty());
    EXPECT_FALSE(none->index);
}

// Bit 15 of the fourth word is masked off. With three zones, 0x8000|3 admits them and 0x8000|2
// does not. The last call keeps zones within 128 but gives 0 in the second word while one scheme
// exists, and a different nonzero value comes back.
TEST(TariffCheck, CapacityIsBits0To14OfTheWord) {
    const auto t = parseTariffText("ZONE=07:00 01 0 ZONE=12:00 01 0 " + kOneDay + kScheme + kYear);
    // Zones: 3 records. A wrapped journal of 3 admits no more than 3.
    EXPECT_FALSE(pw::tariff::overCapacity(t, {100, 16, 32, 0x8000 | 3}));
    EXPECT_EQ(pw::tariff::overCapacity(t, {100, 16, 32, 0x8000 | 2}), 7u);
    EXPECT_EQ(pw::tariff::overCapacity(t, {100, 0, 32, 128}), 3u);
}

}  // namespace
