// Commands every module understands: identity, status, its own address
// commands (0x03 sets, 0x02 reads: the reverse of the transducer's).
#include "decode/wire_bytes.h"
#include "module_exchange.h"

using namespace io5309;
using namespace io5309::modules;

namespace {
// The full 32-byte identity record, the same reply kvGetInfo reads into DeviceInfo.
constexpr uint32_t kRawTypeSize = 32;
constexpr uint32_t kStatusSize = 2;
}  // namespace

extern "C" int vxGetType(PortHandle canal, uint16_t address, uint8_t *out) {
    return run(canal, address, IO5309_MOD_GET_TYPE, Params(), out, kRawTypeSize);
}

extern "C" int vxGetStatus(PortHandle canal, uint16_t address, uint8_t *out) {
    return run(canal, address, IO5309_MOD_GET_STATUS, Params(), out, kStatusSize);
}

extern "C" int vxSetAddress(PortHandle canal, uint16_t address, uint16_t newAddress) {
    // The current address is written at bytes 0 and 1 and the new one at bytes 2 and 3; unlike
    // kvSetAddress, no access opening is sent.
    return run(canal, address, IO5309_MOD_SET_ADDRESS, Params().ownAddress(0, address).word(2, newAddress));
}

extern "C" int vxGetAddress(PortHandle canal, uint16_t address, uint16_t *out) {
    uint8_t reply[2] = {};
    if (!run(canal, address, IO5309_MOD_GET_ADDRESS, Params(), reply, sizeof reply)) return 0;
    // With a null out, the exchange still happens and 1 is returned.
    if (out) *out = wire::readU16(reply);
    return 1;
}

extern "C" int vxResetStatus(PortHandle canal, uint16_t address) {
    return run(canal, address, IO5309_MOD_RESET_STATUS, Params());
}

// Sends nothing and always returns 0.
extern "C" int vxGetInfo(PortHandle, uint16_t, void *) { return 0; }
