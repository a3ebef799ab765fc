// Analog input module 0x7310: measuring mode, data with two status bytes,
// calibrations, and the 256-code thermocouple table moved in 8-byte blocks.
#include "module_exchange.h"

using namespace io5309::modules;

namespace {
// Size of the data reply, the two status bytes included; usoResetStatus finds this module's status
// at byte 1.
constexpr uint32_t kDataSize = 7;
// The mode is a single byte both when read and when written by vxSet7310Config.
constexpr uint32_t kModeSize = 1;
// One table block; the block number travels in byte 0, so 8 data bytes fill the rest of the
// parameter block.
constexpr uint32_t kBlockSize = 8;
}  // namespace

extern "C" int vxGet7310Data(PortHandle canal, uint16_t address, uint8_t *out) {
    return run(canal, address, IO5309_7310_GET_DATA, Params(), out, kDataSize);
}

extern "C" int vxGet7310Config(PortHandle canal, uint16_t address, uint8_t *out) {
    return run(canal, address, IO5309_7310_GET_MODE, Params(), out, kModeSize);
}

extern "C" int vxSet7310Config(PortHandle canal, uint16_t address, const uint8_t *mode) {
    // A null mode returns 0 without sending anything.
    if (!mode) return 0;
    return write(canal, address, IO5309_7310_SET_MODE, Params(*mode));
}

extern "C" int vx7310ResetStatus(PortHandle canal, uint16_t address) {
    // Sent through run without the access opening, unlike the mode and calibration writes.
    return run(canal, address, IO5309_7310_RESET_STATUS, Params());
}

extern "C" int vx7310CalibratorRun(PortHandle canal, uint16_t address, uint8_t kind) {
    return write(canal, address, IO5309_7310_CALIBRATE, Params(kind));
}

extern "C" int vx7310CalibratorStop(PortHandle canal, uint16_t address) {
    return write(canal, address, IO5309_7310_CALIBRATE_STOP, Params());
}

extern "C" int vx7310WriteTableBlock(PortHandle canal, uint16_t address, uint8_t block, const uint8_t *data) {
    if (!data) return 0;
    // Block number at byte 0, then the caller's 8 bytes at bytes 1 to 8.
    return write(canal, address, IO5309_7310_WRITE_TABLE, Params(block).copy(1, data, kBlockSize));
}

extern "C" int vx7310ReadTableBlock(PortHandle canal, uint16_t address, uint8_t block, uint8_t *out) {
    return run(canal, address, IO5309_7310_READ_TABLE, Params(block), out, kBlockSize);
}

extern "C" int vx7310WriteTableInfo(PortHandle canal, uint16_t address, const uint8_t *info) {
    // The info block is one more block number on the same path, so a null info is refused there.
    return vx7310WriteTableBlock(canal, address, IO5309_7310_TABLE_INFO_BLOCK, info);
}

extern "C" int vx7310ReadTableInfo(PortHandle canal, uint16_t address, uint8_t *out) {
    return vx7310ReadTableBlock(canal, address, IO5309_7310_TABLE_INFO_BLOCK, out);
}

extern "C" int vx7310WriteTableEnd(PortHandle canal, uint16_t address, uint32_t makerFlag) {
    Params params;
    // Only the low byte of makerFlag counts: 0x100 sends an all-zero block, while 1 puts the end
    // word in bytes 0 and 1.
    if (makerFlag & 0xFF) params.word(0, IO5309_TABLE_END_WORD);
    return write(canal, address, IO5309_7310_TABLE_END, params);
}
