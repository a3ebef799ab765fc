// Output codes of the analog output module and back. The code is 16 bits
// with 65535 = the full span of the range. The step is kept in 80-bit
// extended precision, where 1/65535 rounds slightly up: an exact full
// span therefore gives 65534, as the modules' own tools compute it.
#include <cstdint>

#include "io5309.h"

namespace {

static_assert(sizeof(long double) > sizeof(double), "the conversions need extended precision");

// Width of each range in its unit: 0-10 V, 4-20 mA, 0-20 mA, 0-24 mA.
long double spanOf(uint32_t range) {
    switch (range & 0xFF) {
        case DAC_0_10V:
            return 10;
        case DAC_4_20MA:
            return 16;
        case DAC_0_20MA:
            return 20;
        case DAC_0_24MA:
            return 24;
        default:
            return 5;
    }
}

constexpr long double kFullCode = 65535;
constexpr long double kStep = 1.0L / kFullCode;
constexpr long double kInt32Limit = 2147483648.0L;

}  // namespace

extern "C" int32_t vxGetDACValue(uint32_t range, float value) {
    if (value == 0.0f) return 0;
    const long double perCode = spanOf(range) * kStep;
    const long double code = static_cast<long double>(value) / perCode;
    // Beyond 32 bits (or not a number) the cast would be undefined; such a
    // code is refused by vx7307Activate either way.
    if (!(code < kInt32Limit)) return INT32_MAX;
    if (!(code > -kInt32Limit)) return INT32_MIN;
    return static_cast<int32_t>(code);  // truncates toward zero
}

extern "C" long double vxGetRealValue(uint32_t range, uint32_t code) {
    const uint16_t output = static_cast<uint16_t>(code);
    if (output == 0) return 0;
    return spanOf(range) * output / kFullCode;
}
