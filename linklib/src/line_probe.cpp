// Line probes: is anybody there, at which speed, and is it a single device.
// They do not take the canal's lock.
#include <cstring>

#include "canal.h"
#include "frame.h"
#include "io5309.h"
#include "io5309_protocol.h"
#include "transport.h"

namespace io5309 {
namespace {

constexpr uint32_t kProbeSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Identity request to the broadcast address, then one raw read of up to 18
// bytes, not parsed: anything that comes back counts.
bool probe(Canal &canal) {
    uint8_t frame[IO5309_REQUEST_SIZE];
    buildRequest(frame, IO5309_BROADCAST, IO5309_CMD_GET_IDENTITY, nullptr);
    if (!sendRequest(canal, frame)) return false;
    uint8_t reply[IO5309_REQUEST_SIZE];
    uint32_t got = 0;
    canal.backend->read(canal, reply, sizeof reply, &got);
    return got > 0;
}

}  // namespace
}  // namespace io5309

using namespace io5309;

extern "C" int comCheckDevice(PortHandle handle) {
    CanalPtr canal = findCanal(handle);
    return canal && probe(*canal) ? 1 : 0;
}

extern "C" int comCheckDeviceSpeed(PortHandle handle, uint32_t speed, uint32_t keep) {
    CanalPtr canal = findCanal(handle);
    if (!canal) return 0;
    const uint32_t previous = comGetSpeed(handle);
    comSetSpeed(handle, speed);
    const bool found = probe(*canal);
    if (!(found && keep == 1)) comSetSpeed(handle, previous);
    return found ? 1 : 0;
}

extern "C" int comCheckDeviceAllSpeed(PortHandle handle, uint32_t *foundSpeed) {
    if (foundSpeed) *foundSpeed = 0;
    CanalPtr canal = findCanal(handle);
    if (!canal) return 0;
    const uint32_t previous = comGetSpeed(handle);
    bool found = false;
    for (uint32_t speed : kProbeSpeeds) {
        comSetSpeed(handle, speed);
        if (probe(*canal)) {
            if (foundSpeed) *foundSpeed = speed;
            found = true;
            break;
        }
    }
    comSetSpeed(handle, previous);
    return found ? 1 : 0;
}

extern "C" int comCheckDeviceAllSpeedSingle(PortHandle handle, uint32_t *foundSpeed, uint32_t *singleDevice,
                                            uint16_t *address) {
    uint32_t speed = 0;
    if (!comCheckDeviceAllSpeed(handle, &speed)) {
        if (foundSpeed) *foundSpeed = 0;
        return 0;
    }
    if (foundSpeed) *foundSpeed = speed;
    CanalPtr canal = findCanal(handle);
    if (!canal) return 0;
    const uint32_t previous = comGetSpeed(handle);
    comSetSpeed(handle, speed);

    // Two devices answering at once garble the reply; only a well-formed
    // one tells a single device and its address.
    uint8_t frame[IO5309_REQUEST_SIZE];
    buildRequest(frame, IO5309_BROADCAST, IO5309_CMD_GET_ADDRESS, nullptr);
    uint8_t reply[2] = {};
    bool single = false;
    if (sendRequest(*canal, frame)) {
        const ReplyOutcome outcome = readCanalReply(*canal, reply, sizeof reply);
        single = outcome.ok;
        if (single && address) *address = outcome.word;
    }
    if (singleDevice) *singleDevice = single ? 1 : 0;
    comSetSpeed(handle, previous);
    return 1;
}
