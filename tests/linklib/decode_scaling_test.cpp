// Scaling of single values between device codes and physical units.
#include "io5309.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The saturation limits for values that do not fit in a code.
constexpr int32_t kMaxCode = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinCode = std::numeric_limits<int32_t>::min();

// Converting a code to units and back returns the same code. The current and voltage codes go up
// to 65535, and the signed power codes run from −32768 to 1000000.
TEST(Scaling, CodesSurviveTheRoundTrip) {
    for (uint32_t code : {0u, 1u, 999u, 1234u, 32768u, 65535u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(datGetUnRealCurrent(datGetTrueCurrent(code)), static_cast<int32_t>(code));
        EXPECT_EQ(datGetUnRealVoltage(datGetTrueVoltage(code)), static_cast<int32_t>(code));
    }
    for (int32_t code : {-32768, -1234, -1, 0, 1, 1234, 32767, 1000000}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(datGetUnRealPower(datGetTruePowerActive(code)), code);
        EXPECT_EQ(datGetUnRealPower(datGetTruePowerReactive(code)), code);
    }
}

TEST(Scaling, ValuesBetweenCodesTruncateTowardZero) {
    EXPECT_EQ(datGetUnRealCurrent(1.2345f), 1234);
    EXPECT_EQ(datGetUnRealCurrent(-0.0019f), -1);
    EXPECT_EQ(datGetUnRealVoltage(0.09f), 0);
    EXPECT_EQ(datGetUnRealVoltage(229.99f), 2299);
    EXPECT_EQ(datGetUnRealPower(-0.35f), -3);
}

// Magnitudes beyond int32, including infinity, clamp to the int32 limits, and NaN gives 0.
TEST(Scaling, OutOfRangeValuesSaturate) {
    EXPECT_EQ(datGetUnRealPower(1e30f), kMaxCode);
    EXPECT_EQ(datGetUnRealPower(-1e30f), kMinCode);
    EXPECT_EQ(datGetUnRealCurrent(std::numeric_limits<float>::infinity()), kMaxCode);
    EXPECT_EQ(datGetUnRealVoltage(std::nanf("")), 0);
    EXPECT_EQ(datGetUnRealAnalogCurrent(1e30f, 3, 0), kMaxCode);
}

// Only the low 16 bits are read: 0x10000 + 1000 acts as 1000, which is 1.0 A.
TEST(Scaling, CodesUseOnlyTheirLow16Bits) {
    EXPECT_FLOAT_EQ(datGetTrueCurrent(0x10000u + 1000u), 1.0f);
    EXPECT_FLOAT_EQ(datGetTrueVoltage(0xFFFF0000u), 0.0f);
    EXPECT_NEAR(datGetTrueFreq(0x10000u + 49152u, 3), 50.0f, 1e-4);
}

// The magazine code is taken as unsigned: 0xFFFFFFFF × 0.1 gives 429496729.5 rather than a
// negative value.
TEST(Scaling, MagazinePowerIsUnsigned) { EXPECT_FLOAT_EQ(datGetTrueMagazinePower(0xFFFFFFFFu), 429496729.5f); }

struct FrequencyCase {
    uint32_t code;
    uint32_t model;
    float hertz;
};

// Models 0, 3, 4 and 0x17 scale inversely, with 49152 reading as 50 Hz, so 49648 gives 50 × 49152
// / 49648 = 49.50048. Model 0x18 reads the code as thousandths of a hertz, so 50000 gives 50. Code
// 0 gives 0 with no division, and model 0x20 always gives 0.
TEST(Scaling, FrequencyByModel) {
    const FrequencyCase cases[] = {
        {49152, 0, 50.0f},    {49152, 3, 50.0f},     {49152, 4, 50.0f},    {49152, 0x17, 50.0f},
        {50000, 0x18, 50.0f}, {49648, 3, 49.50048f}, {49500, 0x18, 49.5f}, {48569, 0x17, 50.60017f},
        {50600, 0x18, 50.6f}, {0, 3, 0.0f},          {0, 0x18, 0.0f},  // no signal: no division
        {49152, 0x20, 0.0f},  {49152, 32, 0.0f},                       // models without a frequency
    };
    for (const FrequencyCase &c : cases)
        EXPECT_NEAR(datGetTrueFreq(c.code, c.model), c.hertz, 1e-4) << "code " << c.code << " model " << c.model;
}

struct AnalogCase {
    uint32_t model;
    uint32_t analogType;
    float milliamperesFor1000;  // datGetTrueAnalogCurrent(1000, ...)
    int32_t codeFor5mA;         // datGetUnRealAnalogCurrent(5.0, ...)
};

// Models 0, 3 and 4 use one factor whatever the range: 1000 gives 5.4427 mA and 5 mA gives 918. On
// 0x17, ranges 5 and 20 each have their own factor. On 0x17, range 7 gives 0 both ways, and range
// 0 gives 0 from a code but 5000 from 5 mA. Model 0x18 gives 0 both ways.
TEST(Scaling, AnalogInputByModelAndRange) {
    const AnalogCase cases[] = {
        {0, 0, 5.442745582f, 918},
        {3, 0, 5.442745582f, 918},
        {4, 20, 5.442745582f, 918},  // the range matters only on "-17"
        {0x17, 5, 1.368363437f, 3654},
        {0x17, 20, 5.473573587f, 913},
        {0x17, 7, 0.0f, 0},
        {0x17, 0, 0.0f, 5000},
        {0x18, 0, 0.0f, 0},
        {0x18, 5, 0.0f, 0},
    };
    for (const AnalogCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " type " << c.analogType);
        EXPECT_FLOAT_EQ(datGetTrueAnalogCurrent(1000, c.model, c.analogType), c.milliamperesFor1000);
        EXPECT_EQ(datGetUnRealAnalogCurrent(5.0f, c.model, c.analogType), c.codeFor5mA);
    }
}

// The power factor keeps the sign of the power, so −800 gives −0.8. A zero current or voltage
// returns 0 instead of dividing by zero. datGetCosFi2 follows the same rules on values already in
// units.
TEST(Scaling, PowerFactorKeepsSignAndAvoidsDivisionByZero) {
    EXPECT_FLOAT_EQ(datGetCosFi(1000, 1000, 800), 0.8f);  // 1 A, 100 V, 80 W
    EXPECT_FLOAT_EQ(datGetCosFi(1000, 1000, -800), -0.8f);
    EXPECT_EQ(datGetCosFi(0, 2200, 100), 0.0f);
    EXPECT_EQ(datGetCosFi(1000, 0, 100), 0.0f);

    EXPECT_FLOAT_EQ(datGetCosFi2(1.0f, 100.0f, 80.0f), 0.8f);
    EXPECT_EQ(datGetCosFi2(0.0f, 220.0f, 100.0f), 0.0f);
    EXPECT_EQ(datGetCosFi2(5.0f, 0.0f, 100.0f), 0.0f);
}

}  // namespace
