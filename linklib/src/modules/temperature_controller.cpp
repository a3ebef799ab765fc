// Temperature controller 0x7318: sensor line, temperatures in two
// formats, calibration against a reference, the heater level.
#include "decode/wire_bytes.h"
#include "module_exchange.h"

using namespace io5309;
using namespace io5309::modules;

namespace {
constexpr uint32_t kCountSize = 2;
// Each sensor takes 10 bytes in the addressed format.
constexpr uint32_t kSensorRecordSize = 10;
constexpr uint8_t kAddressedFormat = 0;
constexpr uint8_t kCompactFormat = 1;
enum HeaterSwitch : uint8_t { kHeaterOff = 0, kHeaterOn = 1 };
}  // namespace

extern "C" int vx7318Init(PortHandle canal, uint16_t address, uint8_t makerFlag) {
    return write(canal, address, IO5309_7318_INIT, Params(makerFlag));
}

extern "C" int vx7318GetSensorCount(PortHandle canal, uint16_t address, uint8_t *out) {
    return run(canal, address, IO5309_7318_GET_COUNT, Params(), out, kCountSize);
}

extern "C" int vx7318GetTemperature(PortHandle canal, uint16_t address, uint8_t *out, uint32_t count) {
    // The reply length grows with count: 3 sensors need 30 bytes, so out must be at least that
    // large.
    return run(canal, address, IO5309_7318_GET_TEMPERATURES, Params(kAddressedFormat), out, kSensorRecordSize * count);
}

extern "C" int vx7318GetTemperature2(PortHandle canal, uint16_t address, uint8_t *out, uint32_t count) {
    // The compact format takes 2 bytes per sensor plus one more byte, so 3 sensors give a 7-byte
    // reply.
    return run(canal, address, IO5309_7318_GET_TEMPERATURES, Params(kCompactFormat), out, 2 * count + 1);
}

extern "C" int vx7318TCalibrator(PortHandle canal, uint16_t address, uint16_t reference, uint8_t makerFlag) {
    // The reference word sits at bytes 0 and 1 and makerFlag at byte 2, sent as an access-opened
    // write.
    return write(canal, address, IO5309_7318_CALIBRATE, Params().word(0, reference).byte(2, makerFlag));
}

extern "C" int vx7318TCalibrator2Run(PortHandle canal, uint16_t address, uint16_t level) {
    // The on byte comes first and the level word at bytes 1 and 2; the command is sent without the
    // access opening.
    return run(canal, address, IO5309_7318_HEATER, Params(kHeaterOn).word(1, level));
}

extern "C" int vx7318TCalibrator2Stop(PortHandle canal, uint16_t address) {
    // Only the off byte is sent; the level bytes stay zero.
    return run(canal, address, IO5309_7318_HEATER, Params(kHeaterOff));
}

extern "C" int vx7318GetSIM(PortHandle canal, uint16_t address, uint16_t *level) {
    uint8_t reply[2] = {};
    if (!run(canal, address, IO5309_7318_GET_HEATER, Params(), reply, sizeof reply)) return 0;
    // With a null level, the reply is read and 1 is returned anyway.
    if (level) *level = wire::readU16(reply);
    return 1;
}
