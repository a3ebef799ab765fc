// Fixing the data (a snapshot the device keeps with its time), the
// automatic fixing period, and the resets of the energy and pulse counters.
#include <ctime>

#include "command.h"

using namespace io5309;
using namespace io5309::transducer;

namespace {

// The computer's local civil time in seconds since 2000-01-01, worked out
// in 64 bits from the zone offset in force now (summer time included).
int64_t localSecondsSince2000() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return static_cast<int64_t>(now) - IO5309_SECONDS_1970_TO_2000;
    return static_cast<int64_t>(timegm(&local)) - IO5309_SECONDS_1970_TO_2000;
}

int sendValue(PortHandle canal, uint16_t address, uint8_t command, uint32_t value) {
    return send(canal, address, command, Params().dword(0, value));
}

}  // namespace

extern "C" int ipcFixData(PortHandle canal, uint16_t address, uint32_t stamp) {
    return sendValue(canal, address, IO5309_CMD_FIX_DATA, stamp);
}

extern "C" int ipcFixDataTM(PortHandle canal, uint16_t address) {
    return ipcFixData(canal, address, static_cast<uint32_t>(localSecondsSince2000()));
}

extern "C" int ipcSetTimeForFixData(PortHandle canal, uint16_t address, uint8_t minutes) {
    return send(canal, address, IO5309_CMD_FIX_TIME, Params(minutes));
}

extern "C" int ipcBreakTimeForFixData(PortHandle canal, uint16_t address) {
    return ipcSetTimeForFixData(canal, address, 0);
}

extern "C" int ipcDropCountEnergy(PortHandle canal, uint16_t address, uint32_t password) {
    return sendValue(canal, address, IO5309_CMD_RESET_ENERGY, password);
}

extern "C" int ipcDropCountImpuls(PortHandle canal, uint16_t address, uint32_t password) {
    return sendValue(canal, address, IO5309_CMD_RESET_PULSES, password);
}
