// Switching a device (or every device) to another line speed.
#include "command.h"
#include "sleep.h"

using namespace io5309;
using namespace io5309::transducer;

namespace {

// The device switches only after the command's last bytes have left the
// line: about 18 byte times at 19200 baud, scaled to the line's speed,
// plus a margin.
uint32_t switchPauseMs(uint32_t lineSpeed) {
    constexpr uint32_t kReferenceBaud = 19200;
    constexpr uint32_t kByteTimes = 18;
    constexpr uint32_t kMarginMs = 10;
    return kReferenceBaud / lineSpeed * kByteTimes + kMarginMs;
}

}  // namespace

extern "C" int ipcSetSpeed(PortHandle canal, uint16_t address, uint32_t baud) {
    const uint32_t code = xCOMSpeedSensorSpeed(baud);
    if (code == 0) {
        setLastError(errBadParameter);
        return 0;
    }
    const uint32_t lineSpeed = comGetSpeed(canal);
    if (!sendWrite(canal, address, IO5309_CMD_SET_SPEED, Params(static_cast<uint8_t>(code)))) return 0;
    if (lineSpeed != 0) sleepMs(switchPauseMs(lineSpeed));
    return 1;
}

extern "C" int ipcSetSpeedForAll(PortHandle canal, uint32_t baud) { return ipcSetSpeed(canal, IO5309_BROADCAST, baud); }

extern "C" int ipcSetCanalSpeed(PortHandle canal, uint32_t baud) {
    return ipcSetSpeedForAll(canal, baud) && comSetSpeed(canal, baud) ? 1 : 0;
}
