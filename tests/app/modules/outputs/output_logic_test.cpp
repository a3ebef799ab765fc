// The output modules' logic without a display: the analog output's span
// scaling and range names, the discrete output's status looks and bits.
#include <gtest/gtest.h>

#include "modules/outputs/outputs_logic.h"

using namespace pw;

namespace {
std::string utf8(const QString &s) { return s.toStdString(); }
}  // namespace

TEST(AnalogOutputScaling, CodeAndRealValueByRange) {
    struct Case {
        uint8_t range;
        uint32_t value;
        uint16_t code;
        const char *real;  // of that code
    };
    const Case cases[] = {
        {1, 8000, 32767, "7999.878"},    // 8000 x 65535 / 16000 = 32767.5, truncated
        {1, 16000, 65535, "16000.000"},  // the full span
        {0, 10000, 65535, "10000.000"},  //
        {2, 20000, 65535, "20000.000"},  //
        {3, 24000, 65535, "24000.000"},  //
        {0, 0, 0, "0.000"},              // code 0
        {0, 1, 6, "0.916"},              // 1 x 65535 / 10000 = 6.55
        {7, 5000, 32767, "4999.924"},    // an unknown range spans 10
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << int(c.range) << " value " << c.value);
        EXPECT_EQ(out::codeOf(c.value, c.range), c.code);
        EXPECT_EQ(utf8(out::realValueText(c.code, c.range)), c.real);
    }
}

TEST(AnalogOutputScaling, ValueBeyondTheSpanNeverWraps) {
    // 70000 in 0-10 V once became 4464 and moved a real output: the value
    // stops at the span instead.
    EXPECT_EQ(out::codeOf(70000, 0), 65535);
    EXPECT_EQ(out::codeOf(0xFFFFFFFFu, 1), 65535);
    EXPECT_EQ(out::maxValue(0), 10000);
    EXPECT_EQ(out::maxValue(3), 24000);
}

TEST(AnalogOutputTexts, RangeNamesUnitsAndRecords) {
    EXPECT_EQ(utf8(out::rangeName(0)), "0-10V");
    EXPECT_EQ(utf8(out::rangeName(1)), "4-20mA");
    EXPECT_EQ(utf8(out::rangeName(2)), "0-20mA");
    EXPECT_EQ(utf8(out::rangeName(3)), "0-24mA");
    EXPECT_EQ(utf8(out::rangeName(7)), "");
    EXPECT_EQ(utf8(out::unitCaption(0)), "Вольт");
    EXPECT_EQ(utf8(out::unitCaption(1)), "Миллиампер");

    const auto record = out::analogConfig(0x1234, 65535, 2);
    EXPECT_EQ(record, (std::array<uint8_t, 5>{0x34, 0x12, 0xFF, 0xFF, 2}));
    const out::AnalogConfig back = out::analogConfigOf(record.data());
    EXPECT_EQ(back.rise, 0x1234);
    EXPECT_EQ(back.fall, 65535);
    EXPECT_EQ(back.range, 2);

    const uint8_t reply[10] = {0xFF, 0x7F, 0x00, 0x80, 0x01, 0x00, 7, 0, 0, 0x41};
    const out::AnalogReading r = out::analogReadingOf(reply);
    EXPECT_EQ(r.current, 0x7FFF);
    EXPECT_EQ(r.target, 0x8000);
    EXPECT_EQ(r.control, 1);
    EXPECT_EQ(r.range, 7);
    EXPECT_EQ(r.status, 0x41);
}

TEST(DiscreteOutput, StatusLooksAndBits) {
    // Bit 7 alone: the hold running, in the reset look; nothing else lit.
    const auto looks = statusLooks(0x80, out::kDiscreteStatus);
    for (size_t n = 0; n < 7; ++n) EXPECT_EQ(looks[n], Look::Off) << n;
    EXPECT_EQ(looks[7], Look::Reset);
    EXPECT_EQ(statusLooks(0x01, out::kDiscreteStatus)[0], Look::Reset);
    EXPECT_EQ(statusLooks(0x08, out::kDiscreteStatus)[3], Look::Fault);

    EXPECT_EQ(out::outputBits({true, false, false, false, false, false, false, true}), 0x81);
    EXPECT_EQ(out::maskOperations().indexOf(QStringLiteral("XOR")), 2);
    EXPECT_EQ(out::maskOperations().size(), 5);
    EXPECT_EQ(out::unitStepRecord(1, 255), (std::array<uint8_t, 9>{1, 255, 0, 0, 0, 0, 0, 0, 0}));
}
