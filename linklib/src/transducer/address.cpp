// The device address: query, change, and the checked change that reads the
// address back.
#include "command.h"
#include "sleep.h"

using namespace io5309;
using namespace io5309::transducer;

namespace {

// Time the device takes to store its new address.
constexpr uint32_t kAddressStorePauseMs = 100;

// FF is the broadcast address: no device may take it.
bool acceptableNewAddress(uint16_t newAddress) {
    if (newAddress < IO5309_BROADCAST) return true;
    setLastError(errBadParameter);
    return false;
}

}  // namespace

extern "C" int ipcGetAddress(PortHandle canal, uint16_t address, uint16_t *deviceAddress) {
    if (!havePointer(deviceAddress)) return 0;
    uint8_t reply[2] = {};
    if (!ask(canal, address, IO5309_CMD_GET_ADDRESS, Params(), reply, sizeof reply)) return 0;
    *deviceAddress = static_cast<uint16_t>(reply[0] | reply[1] << 8);
    return 1;
}

extern "C" int ipcSetAddress(PortHandle canal, uint16_t address, uint16_t newAddress) {
    if (!acceptableNewAddress(newAddress)) return 0;
    // The addressed device names itself too, so a broadcast moves only it.
    return sendWrite(canal, address, IO5309_CMD_SET_ADDRESS, Params().ownAddress(0, address).word(2, newAddress));
}

extern "C" int ipcChangeAddress(PortHandle canal, uint16_t oldAddress, uint16_t newAddress) {
    if (!acceptableNewAddress(newAddress)) return 0;
    uint16_t reported = 0;
    if (!ipcGetAddress(canal, oldAddress, &reported)) return 0;
    if (!ipcSetAddress(canal, reported, newAddress)) return 0;
    sleepMs(kAddressStorePauseMs);
    uint16_t confirmed = 0;
    return ipcGetAddress(canal, newAddress, &confirmed);
}
