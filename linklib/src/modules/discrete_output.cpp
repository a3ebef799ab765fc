// Discrete output module 0x7301: eight outputs written with a combining
// operation, and the hold time of each output.
#include "module_exchange.h"

using namespace io5309::modules;

namespace {
constexpr uint32_t kDataSize = 10;
constexpr uint32_t kConfigSize = 9;
constexpr uint32_t kHoldTimesSize = 8;
}  // namespace

extern "C" int vxGetDOut(PortHandle canal, uint16_t address, uint8_t *out) {
    return run(canal, address, IO5309_7301_GET_OUTPUTS, Params(), out, kDataSize);
}

extern "C" int vxSetDOut(PortHandle canal, uint16_t address, uint8_t operation, const uint8_t *bits) {
    if (!bits) return 0;
    // No access opening: the guard word in the block protects the outputs.
    return run(canal, address, IO5309_7301_SET_OUTPUTS,
               Params(operation).byte(1, *bits).word(2, IO5309_OUTPUT_GUARD_WORD));
}

extern "C" int vxSetDOutCfg(PortHandle canal, uint16_t address, const uint8_t *config) {
    if (!config) return 0;
    return write(canal, address, IO5309_7301_SET_CONFIG, Params().copy(0, config, kConfigSize));
}

extern "C" int vxGetDOutCfg(PortHandle canal, uint16_t address, uint8_t *out) {
    return run(canal, address, IO5309_7301_GET_CONFIG, Params(), out, kConfigSize);
}

extern "C" int vxSetDOutTime(PortHandle canal, uint16_t address, const uint8_t *times) {
    if (!times) return 0;
    return write(canal, address, IO5309_7301_SET_HOLD_TIMES, Params().copy(0, times, kHoldTimesSize));
}

extern "C" int vxGetDOutTime(PortHandle canal, uint16_t address, uint8_t *out) {
    return run(canal, address, IO5309_7301_GET_HOLD_TIMES, Params(), out, kHoldTimesSize);
}
