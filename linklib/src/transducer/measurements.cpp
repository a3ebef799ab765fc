// Measurement reads by data mask (command 7): raw groups, decoded groups,
// the energy block, the fixed data, the error byte and the telecontrol
// outputs; and the two register clears that travel in the same command.
#include <cstring>

#include "command.h"
#include "decode/wire_bytes.h"

using namespace io5309;
using namespace io5309::transducer;

namespace {

// Byte 8 of the read: registers the device clears as it answers.
constexpr uint8_t kClearTelecontrolLatch = 0x01;
constexpr uint8_t kClearErrors = 0x02;

// The frequency and state block.
constexpr uint32_t kStateBlockSize = 10;
constexpr size_t kTelecontrolByte = 2;
constexpr size_t kErrorByte = 9;

// Replies the clears ask for; the device's data is thrown away.
constexpr uint32_t kClearReplySize = 8;

// The largest reply any mask brings (all fifteen groups: 142 bytes).
constexpr uint32_t kLargestReply = 256;

int readMask(PortHandle canal, uint16_t address, uint16_t mask, void *reply, uint32_t length, uint8_t clears = 0) {
    const Params request = Params().word(0, mask).byte(8, clears);
    return ask(canal, address, IO5309_CMD_GET_DATA, request, reply, length);
}

int readStateBlock(PortHandle canal, uint16_t address, uint8_t block[kStateBlockSize]) {
    return readMask(canal, address, DATA_MASK_FREQ_STATE, block, kStateBlockSize);
}

}  // namespace

extern "C" int ipcGetData(PortHandle canal, uint16_t address, uint16_t mask, void *buffer, uint32_t bufferSize) {
    const uint32_t size = datGetDataSize(mask);
    if (bufferSize < size) {
        setLastError(errBufferTooSmall);
        return 0;
    }
    if (size > 0 && !havePointer(buffer)) return 0;
    return readMask(canal, address, mask, buffer, size);
}

extern "C" int ipcGetRealData(PortHandle canal, uint16_t address, uint16_t mask, void *decoded, uint32_t decodedSize) {
    SensorType type;
    if (!ipcGetType(canal, address, &type)) return 0;
    if (decodedSize < datGetRealDataSize(mask)) {
        setLastError(errBufferTooSmall);
        return 0;
    }
    if (!havePointer(decoded)) return 0;
    uint8_t reply[kLargestReply] = {};
    if (!ipcGetData(canal, address, mask, reply, sizeof reply)) return 0;
    datGetTrueData(decoded, reply, mask, type.ModelNumber);
    return 1;
}

extern "C" int ipcGetEnergy(PortHandle canal, uint16_t address, uint8_t out[IO5309_ENERGY_SIZE]) {
    if (!havePointer(out)) return 0;
    return readMask(canal, address, DATA_MASK_ENERGY, out, IO5309_ENERGY_SIZE);
}

extern "C" int ipcGetFixData(PortHandle canal, uint16_t address, uint8_t out[IO5309_FIXED_DATA_SIZE]) {
    if (!havePointer(out)) return 0;
    return readMask(canal, address, DATA_MASK_FIXED, out, IO5309_FIXED_DATA_SIZE);
}

extern "C" int ipcGetFixDataTM(PortHandle canal, uint16_t address, uint8_t out[IO5309_FIXED_DATA_SIZE],
                               SysTime *calendar) {
    if (!havePointer(calendar) || !ipcGetFixData(canal, address, out)) return 0;
    // The device counts from 2000; callers get seconds since 1970, in place.
    const int64_t since1970 = IO5309_SECONDS_1970_TO_2000 + wire::readU32(out);
    const uint32_t stored = static_cast<uint32_t>(since1970);
    for (size_t i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(stored >> (8 * i));
    xTime1970SysTime(calendar, since1970, 1);
    return 1;
}

extern "C" int ipcGetError(PortHandle canal, uint16_t address, uint8_t *error) {
    if (!havePointer(error)) return 0;
    uint8_t block[kStateBlockSize];
    if (!readStateBlock(canal, address, block)) return 0;
    *error = block[kErrorByte];
    return 1;
}

extern "C" int ipcGetTU(PortHandle canal, uint16_t address, uint32_t outputs[4]) {
    if (!havePointer(outputs)) return 0;
    std::memset(outputs, 0, 4 * sizeof outputs[0]);
    uint8_t block[kStateBlockSize];
    if (!readStateBlock(canal, address, block)) return 0;
    for (unsigned i = 0; i < 4; ++i) outputs[i] = (block[kTelecontrolByte] >> i) & 1u;
    return 1;
}

extern "C" int ipcClearError(PortHandle canal, uint16_t address) {
    uint8_t discarded[kClearReplySize];
    return readMask(canal, address, 0, discarded, kClearReplySize, kClearErrors);
}

extern "C" int ipcClearRegTU(PortHandle canal, uint16_t address) {
    uint8_t discarded[kClearReplySize];
    return readMask(canal, address, DATA_MASK_PHASE1, discarded, kClearReplySize, kClearTelecontrolLatch);
}
