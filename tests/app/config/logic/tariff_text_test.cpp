// The tariff text parser and writer: fields taken by width, the text never
// read past its end, and the writer's text reading back as the same program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/tariff/tariff_text.h"

namespace {

using pw::tariff::parseTariffText;
using pw::tariff::TariffTables;
using pw::tariff::zoneLimit;

// One array per expected zone, in parse order.
struct ZoneRow {
    const char *name;
    std::string text;
    std::vector<std::array<unsigned, 4>> zones;  // hour, minute, tariff, limit
};

class ZoneParse : public ::testing::TestWithParam<ZoneRow> {};

TEST_P(ZoneParse, TakesFieldsByWidth) {
    const TariffTables t = parseTariffText(GetParam().text);
    ASSERT_EQ(t.zones.size(), GetParam().zones.size());
    for (size_t i = 0; i < t.zones.size(); ++i) {
        const auto &want = GetParam().zones[i];
        EXPECT_EQ(t.zones[i].EndHour, want[0]) << i;
        EXPECT_EQ(t.zones[i].EndMinute, want[1]) << i;
        EXPECT_EQ(t.zones[i].Tariff, want[2]) << i;
        EXPECT_EQ(zoneLimit(t.zones[i]), want[3]) << i;
    }
}

// Fields are taken by fixed width. In OneDigitTariff, the tariff's two places hold "1 ", so the
// limit reads "00". In LimitSevenDigits, eight digits are given and seven are kept. In
// LimitKeptTo24Bits, "-1" becomes 0xFFFFFF. Non-digits count as 0. Keys are matched
// case-sensitively, so "zone=" yields nothing. Keys of other kinds on the same line are skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZoneParse,
    ::testing::Values(ZoneRow{"WholeDay", "ZONE=23:59 01 0\r\n", {{23, 59, 1, 0}}},
                      ZoneRow{"LimitTenths", "ZONE=07:00 01 100\r\n", {{7, 0, 1, 100}}},
                      // A one-digit tariff and one space: the limit's first digit is eaten.
                      ZoneRow{"OneDigitTariff", "ZONE=07:00 1 100\r\n", {{7, 0, 1, 0}}},
                      ZoneRow{"LimitSevenDigits", "ZONE=12:30 02 12345678\r\n", {{12, 30, 2, 1234567}}},
                      ZoneRow{"LimitKeptTo24Bits", "ZONE=12:30 02 -1\r\n", {{12, 30, 2, 0xFFFFFF}}},
                      ZoneRow{"NoDigits", "ZONE=ab:cd ef gh\r\n", {{0, 0, 0, 0}}},
                      ZoneRow{"KeysOnOneLine", "ZONE=07:00 02 0 ZONE=23:59 01 5", {{7, 0, 2, 0}, {23, 59, 1, 5}}},
                      ZoneRow{
                          "MixedWithOtherKeys", "SCHEME=00 00 00 ZONE=23:59 03 7 SEASON=31-12 00", {{23, 59, 3, 7}}},
                      // Cut by the end of the text: each field takes what is there.
                      ZoneRow{"EndsInLimit", "ZONE=23:59 01 15", {{23, 59, 1, 15}}},
                      ZoneRow{"EndsInMinute", "ZONE=23:5", {{23, 5, 0, 0}}},
                      ZoneRow{"EndsAfterKey", "ZONE=", {{0, 0, 0, 0}}},
                      ZoneRow{"LowerCaseIgnored", "zone=23:59 01 0", {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Schemes keep the order working day, Saturday, holiday. A DAYEX year keeps its last digits in a
// byte: 2255 becomes 255, just as 2008 becomes 8.
TEST(TariffText, SchemesSeasonsAndDays) {
    const TariffTables t = parseTariffText(
        "SCHEME=00 02 02\r\nSEASON=31-03 00\r\nSEASON=31-12 01\r\nDAYEX=01-01-2008 2\r\nDAYEX=09-05-2255 0");
    ASSERT_EQ(t.schemes.size(), 1u);
    EXPECT_EQ(t.schemes[0].WorkingDay, 0);
    EXPECT_EQ(t.schemes[0].Saturday, 2);
    EXPECT_EQ(t.schemes[0].Holiday, 2);
    ASSERT_EQ(t.seasons.size(), 2u);
    EXPECT_EQ(t.seasons[1].Day, 31);
    EXPECT_EQ(t.seasons[1].Month, 12);
    EXPECT_EQ(t.seasons[1].Scheme, 1);
    ASSERT_EQ(t.days.size(), 2u);
    EXPECT_EQ(t.days[0].Year, 8);  // 2008 is kept as 8
    EXPECT_EQ(t.days[0].DayType, 2);
    EXPECT_EQ(t.days[1].Year, 255);
    EXPECT_EQ(t.days[1].Month, 5);
}

// A field cut short takes only the characters present. "0" gives Saturday 0, and "1" gives month
// 1. A year with two of its four digits is read as neither 20 nor 2020, but as the byte the test
// writes as 20 + 48. The missing day type is 0.
TEST(TariffText, FieldsCutByTheEndOfTheText) {
    EXPECT_EQ(parseTariffText("SCHEME=01 0").schemes.at(0).Saturday, 0);
    EXPECT_EQ(parseTariffText("SEASON=31-1").seasons.at(0).Month, 1);
    const TariffTables t = parseTariffText("DAYEX=01-02-20");
    ASSERT_EQ(t.days.size(), 1u);
    EXPECT_EQ(t.days[0].Year, static_cast<uint8_t>(20 + 48));
    EXPECT_EQ(t.days[0].DayType, 0);
}

// The writer ends each record with CRLF and writes fields at their widths, so this text comes back
// byte for byte. Duplicate zones and a six-digit limit are included. A second parse and write
// yields the same optional.
TEST(TariffText, WriterReadsBackAsTheSameProgram) {
    const std::string text =
        "ZONE=06:59 02 0\r\nZONE=22:59 01 150000\r\nZONE=23:59 02 0\r\nZONE=23:59 02 0\r\n"
        "SCHEME=00 03 03\r\nSCHEME=04 03 03\r\nSEASON=31-03 00\r\nSEASON=31-12 01\r\nDAYEX=07-01-2026 2\r\n";
    const TariffTables t = parseTariffText(text);
    const auto written = pw::tariff::writeTariffText(t);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, text);
    EXPECT_EQ(pw::tariff::writeTariffText(parseTariffText(*written)), written);
}

// The writer returns an empty optional when any value needs more digits than its field. A holiday
// index or season scheme of 100 or more needs three digits. A limit of 10'000'000 needs eight
// digits, one more than the seven kept on parsing.
TEST(TariffText, WriterRefusesValuesWiderThanTheirFields) {
    TariffTables t = parseTariffText("ZONE=23:59 01 0\r\nSCHEME=00 00 00\r\nSEASON=31-12 00\r\n");
    ASSERT_TRUE(pw::tariff::writeTariffText(t));
    TariffTables wide = t;
    wide.schemes[0].Holiday = 100;  // an index of three digits
    EXPECT_FALSE(pw::tariff::writeTariffText(wide));
    wide = t;
    wide.seasons[0].Scheme = 120;
    EXPECT_FALSE(pw::tariff::writeTariffText(wide));
    wide = t;
    wide.zones[0] = pw::tariff::makeZone(23, 59, 1, 10'000'000);
    EXPECT_FALSE(pw::tariff::writeTariffText(wide));
}

}  // namespace
