// Scaling of single measured values between device codes and physical units.
#include "io5309_decode.h"

#include "model_codes.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kCurrentStep = 0.001;  // A per code
constexpr double kVoltageStep = 0.1;    // V per code
constexpr double kPowerStep = 0.1;      // per code
// Codes per unit, for the inverse scalings.
constexpr double kCodesPerAmpere = 1000.0;
constexpr double kCodesPerVolt = 10.0;
constexpr double kCodesPerPowerUnit = 10.0;
constexpr double kFrequencyClock = 2457600.0;  // Hz, the period counter's clock
constexpr double kFrequencyStep = 0.001;       // Hz per code on "-18"

// Analog input, mA per code.
constexpr double kAnalogClassicStep = 0.005442745582123411;
constexpr double kAnalog5mAStep = 0.005473453749315818;
constexpr double kAnalog20mAStep = 0.0218942943468932;
constexpr double kAnalogRangeFactor = 0.25;

// Analog input, codes per mA (the inverse direction has its own constants).
constexpr double kAnalogClassicCodes = 183.7308;
constexpr double kAnalog5mACodes = 182.7;
constexpr double kAnalog20mACodes = 45.674;
constexpr double kAnalogRangeMultiplier = 4.0;
constexpr double kAnalogPlainCodes = 1000.0;

constexpr uint32_t kRange5mA = 5;
constexpr uint32_t kRange20mA = 20;

uint16_t low16(uint32_t code) { return static_cast<uint16_t>(code & 0xFFFFu); }

// Turns value x factor into a device code, truncating toward zero. The value
// came from an f32, which keeps about seven significant digits: 1.234 A is
// stored as 1.2339999..., and a plain truncation would give one code less
// than meant. A product within that precision of a whole number is taken as
// that number. Out-of-range products saturate rather than overflow.
int32_t codeFromProduct(double product) {
    if (std::isnan(product)) return 0;
    const double nearest = std::round(product);
    const bool wholeWithinPrecision = std::fabs(product - nearest) <= std::fabs(product) * FLT_EPSILON;
    const double whole = wholeWithinPrecision ? nearest : std::trunc(product);
    if (whole >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (whole <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(whole);
}

// The ratio power / (current x voltage), or 0 where the product is 0.
float powerFactor(double current, double voltage, double power) {
    const double apparent = current * voltage;
    if (apparent == 0.0) return 0.0f;
    return static_cast<float>(power / apparent);
}

}  // namespace

extern "C" {

float datGetTrueCurrent(uint32_t code) { return static_cast<float>(low16(code) * kCurrentStep); }

float datGetTrueVoltage(uint32_t code) { return static_cast<float>(low16(code) * kVoltageStep); }

float datGetTruePowerActive(int32_t code) { return static_cast<float>(code * kPowerStep); }

float datGetTruePowerReactive(int32_t code) { return static_cast<float>(code * kPowerStep); }

float datGetTrueMagazinePower(uint32_t code) { return static_cast<float>(code * kPowerStep); }

float datGetTrueFreq(uint32_t code, uint32_t modelCode) {
    const uint16_t frequencyCode = low16(code);
    if (frequencyCode == 0) return 0.0f;
    if (io5309::model::countsFrequencyPeriods(modelCode)) return static_cast<float>(kFrequencyClock / frequencyCode);
    if (modelCode == io5309::model::kModel18) return static_cast<float>(frequencyCode * kFrequencyStep);
    return 0.0f;
}

float datGetTrueAnalogCurrent(uint32_t code, uint32_t modelCode, uint32_t analogType) {
    const uint16_t analogCode = low16(code);
    if (modelCode == io5309::model::kModel17 && analogType != 0) {
        if (analogType == kRange5mA) return static_cast<float>(analogCode * kAnalog5mAStep * kAnalogRangeFactor);
        if (analogType == kRange20mA) return static_cast<float>(analogCode * kAnalog20mAStep * kAnalogRangeFactor);
        return 0.0f;
    }
    if (io5309::model::hasClassicAnalogInput(modelCode)) return static_cast<float>(analogCode * kAnalogClassicStep);
    return 0.0f;
}

int32_t datGetUnRealCurrent(float amperes) { return codeFromProduct(static_cast<double>(amperes) * kCodesPerAmpere); }

int32_t datGetUnRealVoltage(float volts) { return codeFromProduct(static_cast<double>(volts) * kCodesPerVolt); }

int32_t datGetUnRealPower(float power) { return codeFromProduct(static_cast<double>(power) * kCodesPerPowerUnit); }

int32_t datGetUnRealAnalogCurrent(float milliamperes, uint32_t modelCode, uint32_t analogType) {
    const double value = milliamperes;
    if (modelCode == io5309::model::kModel17 && analogType != 0) {
        if (analogType == kRange5mA) return codeFromProduct(value * kAnalog5mACodes * kAnalogRangeMultiplier);
        if (analogType == kRange20mA) return codeFromProduct(value * kAnalog20mACodes * kAnalogRangeMultiplier);
        return 0;
    }
    if (io5309::model::hasClassicAnalogInput(modelCode)) return codeFromProduct(value * kAnalogClassicCodes);
    if (modelCode == io5309::model::kModel17) return codeFromProduct(value * kAnalogPlainCodes);
    return 0;
}

float datGetCosFi(uint16_t currentCode, uint16_t voltageCode, int16_t activePowerCode) {
    return powerFactor(datGetTrueCurrent(currentCode), datGetTrueVoltage(voltageCode), activePowerCode * kPowerStep);
}

float datGetCosFi2(float current, float voltage, float activePower) {
    return powerFactor(current, voltage, activePower);
}

}  // extern "C"
