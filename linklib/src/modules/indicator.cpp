// Indicator module 0x7311: brightness and blinking, two lines of up to
// eight characters, clearing.
#include "module_exchange.h"

using namespace io5309::modules;

namespace {
constexpr uint32_t kConfigSize = 2;
constexpr size_t kLineLength = 8;

enum DisplayAction : uint8_t { kBlinkOff = 0, kBlinkOn = 1, kClear = 2 };
}  // namespace

extern "C" int vxGetConfig7311(PortHandle canal, uint16_t address, uint8_t *out) {
    return run(canal, address, IO5309_7311_GET_CONFIG, Params(), out, kConfigSize);
}

extern "C" int vxSetConfig7311(PortHandle canal, uint16_t address, const uint8_t *config) {
    if (!config) return 0;
    return write(canal, address, IO5309_7311_SET_CONFIG, Params().copy(0, config, kConfigSize));
}

extern "C" int vxSet7311Text(PortHandle canal, uint16_t address, uint8_t line, const char *text) {
    if (!text) return 0;
    // At most eight characters fit the block after the line byte; the rest
    // stays zero. The caller's text is never written to.
    Params params(line);
    for (size_t i = 0; i < kLineLength && text[i] != '\0'; ++i) params.byte(1 + i, static_cast<uint8_t>(text[i]));
    return run(canal, address, IO5309_7311_SET_TEXT, params);
}

extern "C" int vxDisplayClear7311(PortHandle canal, uint16_t address) {
    return run(canal, address, IO5309_7311_DISPLAY, Params(kClear));
}

extern "C" int vxDisplayBlink7311(PortHandle canal, uint16_t address, uint32_t on) {
    return run(canal, address, IO5309_7311_DISPLAY, Params(on == 1 ? kBlinkOn : kBlinkOff));
}
