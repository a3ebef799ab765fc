// Position indicator 0x7320: positions and input code, number of positions.
#include "module_exchange.h"

using namespace io5309::modules;

namespace {
constexpr uint32_t kDataSize = 10;
// The number of positions is byte 1 of the data reply.
constexpr size_t kCountAt = 1;
}  // namespace

extern "C" int vxGet7320Data(PortHandle canal, uint16_t address, uint8_t *out) {
    return run(canal, address, IO5309_7320_GET_DATA, Params(), out, kDataSize);
}

extern "C" int vxGetCountPosition(PortHandle canal, uint16_t address, uint8_t *count) {
    // The whole 10-byte reply is read into a zeroed local buffer, and only the count is handed
    // back; with a null count, the exchange still runs and 1 is returned.
    uint8_t reply[kDataSize] = {};
    if (!vxGet7320Data(canal, address, reply)) return 0;
    if (count) *count = reply[kCountAt];
    return 1;
}

extern "C" int vxSetCountPosition(PortHandle canal, uint16_t address, uint8_t count) {
    // Sent as an access-opened write with no reply.
    return write(canal, address, IO5309_7320_SET_COUNT, Params(count));
}
