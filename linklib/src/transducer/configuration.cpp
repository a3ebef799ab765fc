// The 9-byte configuration block. A write names in its byte 0 what it
// changes; the power excess period (byte 4) has calls of its own.
#include "command.h"

using namespace io5309;
using namespace io5309::transducer;

namespace {

// Selector 4 in byte 0 tells the device that the write changes byte 4, the power excess period.
constexpr uint8_t kPowerPeriodSelector = 4;
constexpr size_t kPowerPeriodByte = 4;

}  // namespace

extern "C" int ipcSetConfig(PortHandle canal, uint16_t address, uint32_t selector, uint8_t block[IO5309_CONFIG_SIZE]) {
    if (!havePointer(block)) return 0;
    // The caller's block is modified: byte 0 is overwritten with the selector before sending.
    block[0] = static_cast<uint8_t>(selector);
    Params params;
    for (size_t i = 0; i < IO5309_CONFIG_SIZE; ++i) params.byte(i, block[i]);
    return sendWrite(canal, address, IO5309_CMD_SET_CONFIG, params);
}

extern "C" int ipcGetConfig(PortHandle canal, uint16_t address, uint8_t block[IO5309_CONFIG_SIZE]) {
    if (!havePointer(block)) return 0;
    return ask(canal, address, IO5309_CMD_GET_CONFIG, Params(), block, IO5309_CONFIG_SIZE);
}

extern "C" int ipcSetPowerPeriod(PortHandle canal, uint16_t address, uint32_t minutes) {
    // Minutes above 255 keep only their low byte, so 300 is sent as 44. Every other byte goes out
    // as zero.
    const Params params = Params(kPowerPeriodSelector).byte(kPowerPeriodByte, static_cast<uint8_t>(minutes));
    return sendWrite(canal, address, IO5309_CMD_SET_CONFIG, params);
}

extern "C" int ipcGetPowerPeriod(PortHandle canal, uint16_t address, uint8_t *minutes) {
    if (!havePointer(minutes)) return 0;
    uint8_t block[IO5309_CONFIG_SIZE];
    // The period is taken from the whole configuration block, since no separate read command is
    // used.
    if (!ipcGetConfig(canal, address, block)) return 0;
    *minutes = block[kPowerPeriodByte];
    return 1;
}
