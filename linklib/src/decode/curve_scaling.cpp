// Scaling of curve samples (instantaneous values of the crash curve and of
// the curve form). "-18" sends its curve values already in units; the
// others send fractions of the input range.
#include "io5309_decode.h"

#include "model_codes.h"
#include "wire_bytes.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double kSqrt2 = 1.4142135623730951;  // peak to rms
constexpr double kCurrentRangeFactor = 2.0;    // full scale = 2 x nominal current
constexpr double kCurrentFullScale = 32768.0;
constexpr double kVoltageRangeFactor = 1.22;  // full scale = 1.22 x nominal voltage
constexpr double kVoltageFullScale = 512.0;

constexpr uint32_t kRangeBit = 0x8000;

bool sendsUnits(const SensorType *type) { return type->ModelNumber == io5309::model::kModel18; }

// Wire order: voltage A, current A, voltage B, current B, voltage C, current C.
RealCurveSample decodeSample(const uint8_t *sample, const SensorType *type) {
    using io5309::wire::readI16;
    RealCurveSample real;
    real.VoltageA = datGetTrueVoltageForCurve(readI16(sample + 0), type);
    real.CurrentA = datGetTrueCurrentForCurve(readI16(sample + 2), type);
    real.VoltageB = datGetTrueVoltageForCurve(readI16(sample + 4), type);
    real.CurrentB = datGetTrueCurrentForCurve(readI16(sample + 6), type);
    real.VoltageC = datGetTrueVoltageForCurve(readI16(sample + 8), type);
    real.CurrentC = datGetTrueCurrentForCurve(readI16(sample + 10), type);
    return real;
}

}  // namespace

extern "C" {

float datGetTrueCurrentForCurve(int16_t code, const SensorType *type) {
    if (sendsUnits(type)) return code;
    return static_cast<float>(code * kSqrt2 * (kCurrentRangeFactor * type->InputCurrent) / kCurrentFullScale);
}

float datGetTrueVoltageForCurve(int16_t code, const SensorType *type) {
    if (sendsUnits(type)) return code;
    return static_cast<float>(code * kSqrt2 * (kVoltageRangeFactor * type->InputVoltage) / kVoltageFullScale);
}

uint32_t datGetRangeForCurveValue(uint32_t code) { return (code & kRangeBit) ? 2 : 1; }

void xSensorCurveRealCurve(const uint8_t *samples, RealCurveSample *real, const SensorType *type, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) real[i] = decodeSample(samples + i * IO5309_CURVE_SAMPLE_SIZE, type);
}

void xSensorCrashCurveRealCrashCurve(const uint8_t *samples, RealCurveSample *real, uint32_t count,
                                     const SensorType *type) {
    xSensorCurveRealCurve(samples, real, type, count);
}

}  // extern "C"
