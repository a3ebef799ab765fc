// The clock-calibration measuring module 0x7351 (always at its own fixed
// address) and the adjustment modules 0x7354 and 0x7355 of outside
// measuring transducers.
#include "module_exchange.h"

using namespace io5309::modules;

namespace {
constexpr uint32_t kMeasurementSize = 7;
constexpr uint32_t kAdjustReplySize = 10;
constexpr uint32_t kAdjustDataSize = 8;
constexpr uint8_t kSetZeroShift = 2;

// The adjustment commands answer with data nobody needs: success means
// the module answered.
int adjust(PortHandle canal, uint16_t address, const Params &params) {
    uint8_t dropped[kAdjustReplySize];
    return run(canal, address, IO5309_7354_ADJUST, params, dropped, sizeof dropped);
}
}  // namespace

extern "C" int vx7351Start(PortHandle canal) { return run(canal, IO5309_7351_ADDRESS, IO5309_7351_START, Params()); }

extern "C" int vx7351GetData(PortHandle canal, uint8_t *out) {
    return run(canal, IO5309_7351_ADDRESS, IO5309_7351_GET_DATA, Params(), out, kMeasurementSize);
}

extern "C" int vx7354SetDiapason(PortHandle canal, uint16_t address, uint8_t end) {
    return adjust(canal, address, Params(end));
}

extern "C" int vx7354SetShiftZero(PortHandle canal, uint16_t address, uint16_t shift) {
    return adjust(canal, address, Params(kSetZeroShift).word(1, shift));
}

extern "C" int vx7354GetData(PortHandle canal, uint16_t address, uint8_t *out) {
    return run(canal, address, IO5309_7354_GET_DATA, Params(), out, kAdjustDataSize);
}
