// The curves: the time-slice configuration, the events that stop the
// crash curve, the curve blocks, and the state of the recording.
#include <cstring>

#include "transducer/command.h"

using namespace io5309;
using namespace io5309::transducer;

namespace {

// The sensor state reply; the extended curve parameters are its bytes 2-4.
constexpr uint32_t kSensorStateReply = 5;
// The copy in ipcGetExtendCurveParam reads IO5309_CURVE_PARAM_SIZE bytes from this offset. It
// stays inside the 5-byte reply only while that size is at most 3.
constexpr size_t kCurveParamsAt = 2;

}  // namespace

// Rejects a null config, and also a frames type for which xDataSizeFromFramesType reports size 0,
// setting errBadParameter. Only config bytes 0..2 are sent, each as the parameter of the same
// index.
extern "C" int ipcSetConfigFrames(PortHandle canal, uint16_t address, const uint8_t config[IO5309_CURVE_FRAMES_SIZE]) {
    if (!config || xDataSizeFromFramesType(config[0]) == 0) {
        setLastError(errBadParameter);
        return 0;
    }
    const Params params = Params(config[0]).byte(1, config[1]).byte(2, config[2]);
    return sendWrite(canal, address, IO5309_CMD_SET_CURVE_FRAMES, params);
}

extern "C" int ipcGetConfigFrames(PortHandle canal, uint16_t address, uint8_t config[IO5309_CURVE_FRAMES_SIZE]) {
    if (!havePointer(config)) return 0;
    return ask(canal, address, IO5309_CMD_GET_CURVE_FRAMES, Params(), config, IO5309_CURVE_FRAMES_SIZE);
}

extern "C" int ipcSetStopWriteCurveMask(PortHandle canal, uint16_t address, const uint8_t mask[IO5309_STOP_MASK_SIZE]) {
    if (!havePointer(mask)) return 0;
    // Sends the two mask bytes as parameters 0 and 1; nothing is read back beyond the write
    // acknowledgement.
    return sendWrite(canal, address, IO5309_CMD_SET_STOP_MASK, Params(mask[0]).byte(1, mask[1]));
}

extern "C" int ipcGetStopWriteCurveMask(PortHandle canal, uint16_t address, uint8_t mask[IO5309_STOP_MASK_SIZE]) {
    if (!havePointer(mask)) return 0;
    return ask(canal, address, IO5309_CMD_GET_STOP_MASK, Params(), mask, IO5309_STOP_MASK_SIZE);
}

extern "C" int ipcGetFormCurve(PortHandle canal, uint16_t address, uint16_t block, uint8_t out[IO5309_CURVE_BLOCK_SIZE],
                               uint8_t first, uint8_t buffer) {
    if (!havePointer(out)) return 0;
    // The block number takes the first two parameter bytes as a word, followed by `first` in byte
    // 2 and `buffer` in byte 3. The reply is always IO5309_CURVE_BLOCK_SIZE bytes.
    const Params params = Params().word(0, block).byte(2, first).byte(3, buffer);
    return ask(canal, address, IO5309_CMD_READ_CURVE, params, out, IO5309_CURVE_BLOCK_SIZE);
}

extern "C" int ipcRestoreCrashCurve(PortHandle canal, uint16_t address) {
    return send(canal, address, IO5309_CMD_RESTORE_CURVE, Params());
}

extern "C" int ipcGetSensorState(PortHandle canal, uint16_t address, uint8_t state[IO5309_SENSOR_STATE_SIZE]) {
    if (!havePointer(state)) return 0;
    return ask(canal, address, IO5309_CMD_SENSOR_STATE, Params(), state, IO5309_SENSOR_STATE_SIZE);
}

extern "C" int ipcGetExtendCurveParam(PortHandle canal, uint16_t address, uint8_t out[IO5309_CURVE_PARAM_SIZE]) {
    if (!havePointer(out)) return 0;
    // `out` is zeroed before the exchange, so on failure it holds zeros rather than stale data.
    std::memset(out, 0, IO5309_CURVE_PARAM_SIZE);
    uint8_t reply[kSensorStateReply] = {};
    // The same command as ipcGetSensorState, but here the full 5-byte reply is requested and only
    // its curve part is kept.
    if (!ask(canal, address, IO5309_CMD_SENSOR_STATE, Params(), reply, sizeof reply)) return 0;
    std::memcpy(out, reply + kCurveParamsAt, IO5309_CURVE_PARAM_SIZE);
    return 1;
}
