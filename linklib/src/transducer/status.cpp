// The status (setpoint) block and the setting records. The caller always
// sees the 46-byte form whose 3-byte items begin at byte 18; status type 1
// keeps them at byte 14 on the device, so they are moved on the way in and
// out.
#include <cstring>

#include "command.h"
#include "sleep.h"

using namespace io5309;
using namespace io5309::transducer;

namespace {

// The device needs this long to store one written item.
constexpr uint32_t kItemStorePauseMs = 1200;

constexpr uint32_t kStatusType1 = 1;
// Items 8 to 10 of type 1: three 3-byte items at 14 on the device, at 18
// in the caller's form.
constexpr size_t kType1ItemsOnDevice = 14;
constexpr size_t kThreeByteItemsForCaller = 18;
constexpr size_t kType1ThreeByteBytes = 9;

// The status operations take both write items with the password.
constexpr uint8_t kPasswordedWrite = IO5309_PRE_ACCESS | IO5309_PRE_VALUE;

// Bytes of a status type, or 0 (error 6 set) for type 0 or an unknown one.
uint32_t statusSize(uint32_t statusType) {
    const uint32_t size = xStatusSizeFromType(statusType);
    if (size == 0) setLastError(errBadParameter);
    return size;
}

}  // namespace

extern "C" int ipcGetStatus(PortHandle canal, uint16_t address, uint32_t statusType,
                            uint8_t block[IO5309_SETPOINT_BLOCK_SIZE]) {
    const uint32_t size = statusSize(statusType);
    if (size == 0 || !havePointer(block)) return 0;
    std::memset(block, 0, IO5309_SETPOINT_BLOCK_SIZE);
    const Params request = Params().word(0, DATA_MASK_STATUS);
    if (!ask(canal, address, IO5309_CMD_GET_DATA, request, block, size)) return 0;
    if (statusType == kStatusType1) {
        std::memmove(block + kThreeByteItemsForCaller, block + kType1ItemsOnDevice, kType1ThreeByteBytes);
        std::memset(block + kType1ItemsOnDevice, 0, kThreeByteItemsForCaller - kType1ItemsOnDevice);
    }
    return 1;
}

extern "C" int ipcSetStatus(PortHandle canal, uint16_t address, uint32_t statusType, uint32_t password,
                            const uint8_t block[IO5309_SETPOINT_BLOCK_SIZE]) {
    if (statusSize(statusType) == 0 || !havePointer(block)) return 0;
    uint8_t device[IO5309_SETPOINT_BLOCK_SIZE];
    std::memcpy(device, block, sizeof device);
    if (statusType == kStatusType1)
        std::memmove(device + kType1ItemsOnDevice, device + kThreeByteItemsForCaller, kType1ThreeByteBytes);

    const uint32_t items = xStatusCountFromType(statusType);
    size_t offset = 0;
    for (uint32_t index = 0; index < items; ++index) {
        const uint32_t itemSize = xStatusSizeFromNumber(statusType, index + 1);
        Params item(static_cast<uint8_t>(index));
        for (uint32_t i = 0; i < itemSize; ++i) item.byte(1 + i, device[offset + i]);
        if (!send(canal, address, IO5309_CMD_WRITE_STATUS, item, kPasswordedWrite, password)) return 0;
        sleepMs(kItemStorePauseMs);
        offset += itemSize;
    }
    return 1;
}

extern "C" int ipcSetSetting(PortHandle canal, uint16_t address, uint32_t password, const uint8_t record[9]) {
    if (!havePointer(record)) return 0;
    Params params;
    for (size_t i = 0; i < IO5309_PARAM_SIZE; ++i) params.byte(i, record[i]);
    return send(canal, address, IO5309_CMD_WRITE_STATUS, params, kPasswordedWrite, password);
}
