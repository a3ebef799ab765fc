// Switching telecontrol (TU) outputs by hand. The device acts only on a
// command that carries the confirmation word in bytes 5-6.
#include "command.h"

using namespace io5309;
using namespace io5309::transducer;

namespace {

int sendTelecontrol(PortHandle canal, uint16_t address, const uint8_t *command, size_t size) {
    if (!havePointer(command)) return 0;
    Params params;
    for (size_t i = 0; i < size; ++i) params.byte(i, command[i]);
    params.word(5, IO5309_TU_CONFIRM_WORD);
    return send(canal, address, IO5309_CMD_TELECONTROL, params);
}

}  // namespace

extern "C" int ipcSetTU(PortHandle canal, uint16_t address, const uint8_t command[IO5309_TU_COMMAND_SIZE]) {
    return sendTelecontrol(canal, address, command, IO5309_TU_COMMAND_SIZE);
}

extern "C" int ipcSetTU18(PortHandle canal, uint16_t address, const uint8_t command[IO5309_TU18_COMMAND_SIZE]) {
    return sendTelecontrol(canal, address, command, IO5309_TU18_COMMAND_SIZE);
}
