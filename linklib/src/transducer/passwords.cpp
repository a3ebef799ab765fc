// The device's two passwords and the factory commands behind the
// password-clear guard: clearing the passwords, reading inside data.
#include "command.h"

using namespace io5309;
using namespace io5309::transducer;

namespace {

// Byte 0 of the password command: which password changes.
constexpr uint8_t kStatusPassword = 1;
constexpr uint8_t kDropPassword = 2;

int setPassword(PortHandle canal, uint16_t address, uint8_t which, uint32_t oldPassword, uint32_t newPassword) {
    return sendWrite(canal, address, IO5309_CMD_SET_PASSWORD,
                     Params(which).dword(1, oldPassword).dword(5, newPassword));
}

}  // namespace

extern "C" int ipcSetPasswordStatus(PortHandle canal, uint16_t address, uint32_t oldPassword, uint32_t newPassword) {
    return setPassword(canal, address, kStatusPassword, oldPassword, newPassword);
}

extern "C" int ipcSetPasswordDrop(PortHandle canal, uint16_t address, uint32_t oldPassword, uint32_t newPassword) {
    return setPassword(canal, address, kDropPassword, oldPassword, newPassword);
}

extern "C" int ipcXClearPassword(PortHandle canal, uint16_t address) {
    const Params clearCode =
        Params(IO5309_PWCLEAR_0).byte(1, IO5309_PWCLEAR_1).byte(2, IO5309_PWCLEAR_2).byte(3, IO5309_PWCLEAR_3);
    return sendWrite(canal, address, IO5309_CMD_GET_TIME, clearCode);
}

extern "C" int ipcXGetInsideData(PortHandle canal, uint16_t address, uint8_t area, uint8_t block,
                                 uint8_t out[IO5309_INSIDE_DATA_SIZE]) {
    if (!havePointer(out)) return 0;
    // The first two bytes of the clear code turn the set-time command into
    // this read.
    const Params request = Params(IO5309_PWCLEAR_0).byte(1, IO5309_PWCLEAR_1).byte(2, area).byte(3, block);
    return ask(canal, address, IO5309_CMD_SET_TIME, request, out, IO5309_INSIDE_DATA_SIZE);
}
