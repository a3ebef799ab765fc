// The phase averages table: which phases a device's phase count sums, the
// division by the successful readings, signed powers, the label texts and
// the report lines. Run under a Russian locale (a ',' decimal point) by
// ctest: the texts must keep '.'.
#include <gtest/gtest.h>

#include <clocale>
#include <vector>

#include "modules/averages.h"

namespace av = pw::averages;

namespace {

// A reply of twelve words, little-endian.
std::vector<uint8_t> reply(const std::array<uint16_t, 12> &words) {
    // Each word is pushed low byte first, so 0x1234 becomes 0x34, 0x12, and twelve words give the
    // 24 bytes that addReading reads from.
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return bytes;
}

// Four words per phase in the order current, voltage, active, reactive, so value index i belongs
// to phase i / 4 and quantity i % 4; A uses 0..3, B uses 4..7 and C uses 8..11.
const std::array<uint16_t, 12> kWords = {1000, 2000, 300, 40,   // A
                                         1100, 2100, 310, 41,   // B
                                         1200, 2200, 320, 42};  // C

// The remainder is matched against av::Current, Voltage and PowerActive, and any other remainder
// is taken as reactive power. The two powers go through int16_t, so a word above 0x7FFF converts
// as a negative power.
float expected(int index, uint16_t word) {
    switch (index % 4) {
        case av::Current:
            return datGetTrueCurrent(word);
        case av::Voltage:
            return datGetTrueVoltage(word);
        case av::PowerActive:
            return datGetTruePowerActive(static_cast<int16_t>(word));
        default:
            return datGetTruePowerReactive(static_cast<int16_t>(word));
    }
}

// countPhase is handed to addReading, and a, b and c say which phases must come out non-zero.
struct PhaseCase {
    uint8_t countPhase;
    bool a, b, c;
};

class PhaseCount : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(PhaseCount, SumsOnlyThePhasesTheDeviceHas) {
    const PhaseCase p = GetParam();
    av::Sums sums;
    const auto bytes = reply(kWords);
    // Four identical readings are summed, so each average equals one reading's converted word and
    // can be compared with EXPECT_FLOAT_EQ.
    for (int k = 0; k < 4; ++k) av::addReading(sums, bytes.data(), p.countPhase);
    const auto avg = av::averagesOf(sums);
    const bool read[3] = {p.a, p.b, p.c};
    // read[i / 4] turns a value index into its phase. For example, i = 9 is phase C, and it is
    // expected to be zero when c is false.
    for (int i = 0; i < av::Values; ++i) {
        if (read[i / 4])
            EXPECT_FLOAT_EQ(avg[i], expected(i, kWords[i])) << i;
        else
            EXPECT_EQ(avg[i], 0.0f) << i;
    }
    // An unread phase still gets texts: current with four decimals and the other three quantities
    // with two.
    const auto texts = av::valueTexts(avg);
    for (int phase = 0; phase < 3; ++phase) {
        if (read[phase]) continue;
        EXPECT_EQ(texts[av::valueIndex(phase, av::Current)].toStdString(), "0.0000");
        for (int q = 1; q < 4; ++q) EXPECT_EQ(texts[av::valueIndex(phase, q)].toStdString(), "0.00");
    }
}

// A count of 2 reads phases A and C but not B, so the middle phase must stay zero.
INSTANTIATE_TEST_SUITE_P(Averages, PhaseCount,
                         ::testing::Values(PhaseCase{1, true, false, false}, PhaseCase{2, true, false, true},
                                           PhaseCase{3, true, true, true}));

TEST(Averages, DividesByTheSuccessfulReadingsOnly) {
    // 20 readings of 32 succeeded: words 1..20 on phase A current, the sum 210.
    av::Sums sums;
    // Words k*100 for k = 1..20 sum to 21000, and dividing by the 20 readings gives 1050, the word
    // whose conversion is expected.
    for (uint16_t k = 1; k <= 20; ++k) {
        std::array<uint16_t, 12> w{};
        w[0] = static_cast<uint16_t>(k * 100);
        const auto bytes = reply(w);
        av::addReading(sums, bytes.data(), 3);
    }
    EXPECT_EQ(sums.count, 20);
    const auto avg = av::averagesOf(sums);
    const float mean = datGetTrueCurrent(1050);
    // The tolerance is relative because the float sum of twenty conversions can differ from the
    // direct conversion in the last bits.
    EXPECT_NEAR(avg[0], mean, 1e-5 * mean);
    EXPECT_EQ(av::averagesOf(av::Sums{})[0], 0.0f);  // no reading: nothing to divide
}

TEST(Averages, PowersAreSigned) {
    std::array<uint16_t, 12> w = kWords;
    // The casts wrap, so -200 is stored as 65336, and only a signed reading of the word gives -200
    // back.
    w[2] = static_cast<uint16_t>(-200);    // A active
    w[3] = static_cast<uint16_t>(-1);      // A reactive
    w[10] = static_cast<uint16_t>(-3000);  // C active
    av::Sums sums;
    const auto bytes = reply(w);
    // Two identical readings leave the mean equal to one reading, so negative values survive the
    // division unchanged.
    av::addReading(sums, bytes.data(), 3);
    av::addReading(sums, bytes.data(), 3);
    const auto avg = av::averagesOf(sums);
    EXPECT_FLOAT_EQ(avg[2], datGetTruePowerActive(-200));
    EXPECT_LT(avg[2], 0.0f);
    EXPECT_LT(avg[3], 0.0f);
    EXPECT_FLOAT_EQ(avg[10], datGetTruePowerActive(-3000));
    // Active power is printed with two decimals, and the minus sign is kept.
    EXPECT_EQ(av::valueText(av::PowerActive, -12.345f).toStdString(), "-12.35");
}

TEST(Averages, TextsKeepAPointWhateverTheLocale) {
    // The empty name takes the locale from the environment, which is the comma-decimal locale the
    // suite runs under, so a locale-aware formatter would write ',' here.
    std::setlocale(LC_ALL, "");
    // Current keeps four decimals, so 1.23456 rounds to 1.2346, while voltage and reactive power
    // keep two.
    EXPECT_EQ(av::valueText(av::Current, 1.23456f).toStdString(), "1.2346");
    EXPECT_EQ(av::valueText(av::Voltage, 220.5f).toStdString(), "220.50");
    EXPECT_EQ(av::valueText(av::PowerReactive, 1.5f).toStdString(), "1.50");
    // Each label name joins a quantity prefix, the phase letter and "LabelV". Active and reactive
    // power differ only in the letter after "Pever".
    EXPECT_EQ(av::labelName(0, av::Current).toStdString(), "TokALabelV");
    EXPECT_EQ(av::labelName(1, av::Voltage).toStdString(), "NaprBLabelV");
    EXPECT_EQ(av::labelName(2, av::PowerActive).toStdString(), "PeveraCLabelV");
    EXPECT_EQ(av::labelName(2, av::PowerReactive).toStdString(), "PeverrCLabelV");
}

TEST(Averages, ReportLines) {
    SysTime now{};
    now.Year = 2026;
    now.Month = 12;
    now.DayOfWeek = 3;
    now.Day = 6;
    now.Hour = 9;
    now.Minute = 5;
    now.Second = 7;
    SensorType type{};
    // Model and ModelNumber come out as hex digits (5309, 17), Version and Revision as "3.1", the
    // serial number in decimal and the address as 0x1A.
    type.Model = 0x5309;
    type.ModelNumber = 0x17;
    type.Version = 3;
    type.Revision = 1;
    type.SerialNumber = 1234;
    std::array<QString, av::Values> texts;
    // Each text is its own index, so every report line shows which values it picks: the current
    // line takes 0, 4 and 8.
    for (int i = 0; i < av::Values; ++i) texts[i] = QString::number(i);
    const QStringList lines = av::reportLines(now, type, 0x1A, texts);
    // The eight lines are the date line, the device line, a blank line, the four quantity lines
    // and a closing blank line.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0].toStdString(), "06 Декабря 2026 года, Среда  09:05:07");
    EXPECT_EQ(lines[1].toStdString(), "Датчик:5309-17-3.1  Серийный номер:1234 Адрес:0x1A");
    EXPECT_EQ(lines[2].toStdString(), " ");
    EXPECT_EQ(lines[3].toStdString(), "To\u043a: A=0 B=4 C=8");
    // The word "Tok" starts with Latin 'T' and 'o' and ends with a Cyrillic 'к', and these code
    // points check that the mix is kept.
    EXPECT_EQ(int(lines[3].at(0).unicode()), 0x54);  // Latin T
    EXPECT_EQ(int(lines[3].at(1).unicode()), 0x6F);  // Latin o
    EXPECT_EQ(lines[4].toStdString(), "Напряжение: A=1 B=5 C=9");
    EXPECT_EQ(lines[5].toStdString(), "Мощность активная: A=2 B=6 C=10");
    EXPECT_EQ(lines[6].toStdString(), "Мощность реактивная: A=3 B=7 C=11");
    EXPECT_EQ(lines[7].toStdString(), " ");
}

}  // namespace
