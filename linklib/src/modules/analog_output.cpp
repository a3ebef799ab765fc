// Analog output module 0x7307: configuration (ramp times, range), data,
// and setting the output code.
#include "errors.h"
#include "module_exchange.h"

using namespace io5309;
using namespace io5309::modules;

namespace {
constexpr uint32_t kConfigSize = 5;
constexpr uint32_t kDataSize = 10;
constexpr uint32_t kLargestCode = 0xFFFF;
}  // namespace

extern "C" int vxGetConfig7307(PortHandle canal, uint16_t address, uint8_t *out) {
    return run(canal, address, IO5309_7307_GET_CONFIG, Params(), out, kConfigSize);
}

extern "C" int vxSetConfig7307(PortHandle canal, uint16_t address, const uint8_t *config) {
    if (!config) return 0;
    return write(canal, address, IO5309_7307_SET_CONFIG, Params().copy(0, config, kConfigSize));
}

extern "C" int vxGet7307Data(PortHandle canal, uint16_t address, uint8_t *out) {
    return run(canal, address, IO5309_7307_GET_DATA, Params(), out, kDataSize);
}

extern "C" int vx7307Activate(PortHandle canal, uint16_t address, uint32_t code, uint32_t secondCode) {
    // Only the low 16 bits of the second code choose the command.
    const auto second = static_cast<uint16_t>(secondCode);
    // A code above 16 bits is a value beyond the range's span (vxGetDACValue
    // does not clamp); cut to 16 bits it would drive the output somewhere
    // near zero instead. The same holds for a second code that is sent.
    if (code > kLargestCode || (second != 0 && secondCode > kLargestCode)) {
        setLastError(errBadParameter);
        return 0;
    }
    const auto first = static_cast<uint16_t>(code);
    if (second == 0) return run(canal, address, IO5309_7307_SET_OUTPUT, Params().word(0, first));
    return run(canal, address, IO5309_7307_SET_OUTPUT2, Params().word(0, first).word(2, second));
}
