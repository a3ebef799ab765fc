// Scaling of curve samples into currents and voltages.
#include "io5309.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Sets only the model word, model number and nominal voltage and current; every other field stays
// zero.
SensorType transducer(uint8_t model, uint8_t nominalVolts, uint8_t nominalAmperes) {
    SensorType type{};
    type.Model = 0x5309;
    type.ModelNumber = model;
    type.InputVoltage = nominalVolts;
    type.InputCurrent = nominalAmperes;
    return type;
}

// The fields in one array: readable failures, and no reference to a packed
// (possibly misaligned) field.
std::array<float, 6> values(const RealCurveSample &s) {
    return {s.CurrentA, s.CurrentB, s.CurrentC, s.VoltageA, s.VoltageB, s.VoltageC};
}

// For model 0x17, current code 16384 gives √2 × 5 A with a 5 A nominal, and −32768 gives −√2 × 10
// A, so the current scale is linear in the code. Voltage code 512 gives √2 × 122 and −256 gives
// −√2 × 61, also linear. Code 0 gives exactly 0.
TEST(Curve, CodesScaleToTheInputRange) {
    const SensorType t = transducer(0x17, 100, 5);
    const double root2 = std::sqrt(2.0);
    EXPECT_FLOAT_EQ(datGetTrueCurrentForCurve(16384, &t), static_cast<float>(root2 * 5));
    EXPECT_FLOAT_EQ(datGetTrueCurrentForCurve(-32768, &t), static_cast<float>(-root2 * 10));
    EXPECT_FLOAT_EQ(datGetTrueVoltageForCurve(512, &t), static_cast<float>(root2 * 122));
    EXPECT_FLOAT_EQ(datGetTrueVoltageForCurve(-256, &t), static_cast<float>(-root2 * 61));
    EXPECT_EQ(datGetTrueCurrentForCurve(0, &t), 0.0f);
}

// Model 0x18 returns its codes unchanged as floats, whatever the nominal range.
TEST(Curve, Model18SendsUnits) {
    const SensorType t = transducer(0x18, 100, 5);
    EXPECT_EQ(datGetTrueCurrentForCurve(-1234, &t), -1234.0f);
    EXPECT_EQ(datGetTrueVoltageForCurve(32767, &t), 32767.0f);
}

// Range is 2 when bit 15 is set and 1 otherwise. Bits above 15 are ignored, so 0x10000 reads as
// range 1.
TEST(Curve, RangeBit) {
    EXPECT_EQ(datGetRangeForCurveValue(0x8000), 2u);
    EXPECT_EQ(datGetRangeForCurveValue(0xFFFF), 2u);
    EXPECT_EQ(datGetRangeForCurveValue(0x7FFF), 1u);
    EXPECT_EQ(datGetRangeForCurveValue(0x10000), 1u);
}

// Wire order is UA IA UB IB UC IC; decoded order is IA IB IC UA UB UC.
TEST(Curve, SamplesReorderIntoCurrentsThenVoltages) {
    // Model 0x18 keeps each value equal to its code, so only the reordering and sign are tested.
    // FF FF decodes as −1, and 01 00 as 1.
    const SensorType t = transducer(0x18, 100, 5);
    const std::vector<uint8_t> wire = {
        1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 0xFF, 0xFF, 0xFE, 0xFF, 0xFD, 0xFF, 0xFC, 0xFF, 0xFB, 0xFF, 0xFA, 0xFF,
    };
    const RealCurveSample expected[] = {{2, 4, 6, 1, 3, 5}, {-2, -4, -6, -1, -3, -5}};

    // The third sample of each array, pre-filled with 0x7F bytes, must stay untouched, which shows
    // a count of 2 writes exactly two samples. The two decoders take the count and type arguments
    // in opposite order.
    RealCurveSample curve[3];
    RealCurveSample crash[3];
    std::memset(curve, 0x7F, sizeof curve);
    std::memset(crash, 0x7F, sizeof crash);
    xSensorCurveRealCurve(wire.data(), curve, &t, 2);
    xSensorCrashCurveRealCrashCurve(wire.data(), crash, 2, &t);

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(values(curve[i]), values(expected[i]));
        EXPECT_EQ(values(crash[i]), values(expected[i]));
    }
    RealCurveSample untouched;
    std::memset(&untouched, 0x7F, sizeof untouched);
    EXPECT_EQ(std::memcmp(&curve[2], &untouched, sizeof untouched), 0);
    EXPECT_EQ(std::memcmp(&crash[2], &untouched, sizeof untouched), 0);
}

}  // namespace
