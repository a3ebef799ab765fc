// The exchange every device command ends in: the canal's lock, then the
// canal's own exchange; on a line of frames the preparatory commands, the
// command, its reply, the prescribed pauses.
#include "command_core.h"

#include <cstring>

#include "canal.h"
#include "exchange_log.h"
#include "frame.h"
#include "io5309.h"
#include "io5309_protocol.h"
#include "settings.h"
#include "sleep.h"
#include "transport.h"

namespace io5309 {
namespace {

// Sends one request with no reply expected.
bool sendOnly(Canal &canal, uint16_t address, uint8_t command, const uint8_t params[9]) {
    uint8_t frame[IO5309_REQUEST_SIZE];
    buildRequest(frame, address, command, params);
    return sendRequest(canal, frame);
}

void putLe32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Preparatory commands of the flags, in bit order; stops at the first
// failure. Each is followed by the pre-command pause, whatever its outcome.
bool sendPreCommands(Canal &canal, uint16_t address, uint8_t flags, uint32_t value) {
    struct Pre {
        uint8_t bit;
        uint8_t command;
    };
    static const Pre kOrder[] = {{IO5309_PRE_ACCESS, IO5309_CMD_ACCESS},
                                 {IO5309_PRE_UNLOCK, IO5309_CMD_UNLOCK},
                                 {IO5309_PRE_VALUE, IO5309_CMD_VALUE}};
    for (const Pre &pre : kOrder) {
        if (!(flags & pre.bit)) continue;
        uint8_t params[IO5309_PARAM_SIZE] = {};
        if (pre.command == IO5309_CMD_ACCESS) params[0] = IO5309_ACCESS_CODE;
        if (pre.command == IO5309_CMD_UNLOCK) putLe32(params, IO5309_UNLOCK_CODE);
        if (pre.command == IO5309_CMD_VALUE) putLe32(params, value);
        const bool sent = sendOnly(canal, address, pre.command, params);
        if (const uint32_t pause = preCommandPause()) sleepMs(pause);
        if (!sent) return false;
    }
    return true;
}

}  // namespace

int frameExchange(Canal &canal, const CommandCall &call) {
    const uint8_t command = call.command;
    const uint32_t replyLength = call.replyLength;
    if (call.flags && !sendPreCommands(canal, call.address, call.flags, call.value)) return 0;

    uint8_t frame[IO5309_REQUEST_SIZE];
    buildRequest(frame, call.address, command, call.parameters);
    statSet(canal.stats.LastCommand, command);
    statSet(canal.stats.LastAddress, wireAddress(call.address));

    if (!sendRequest(canal, frame)) {
        if (const uint32_t pause = exchangePause()) sleepMs(pause);
        return 0;
    }
    if (replyLength == 0) return 1;

    auto *buffer = static_cast<uint8_t *>(call.reply);
    const ReplyOutcome outcome = readCanalReply(canal, buffer, replyLength);
    if (!outcome.ok) return 0;
    if (command == IO5309_CMD_GET_ADDRESS && buffer) {
        // The address query answers in the reply word; never more bytes
        // than the caller asked for.
        buffer[0] = static_cast<uint8_t>(outcome.word & 0xFF);
        if (replyLength > 1) buffer[1] = static_cast<uint8_t>(outcome.word >> 8);
    }
    if (const uint32_t pause = exchangePause()) sleepMs(pause);
    return 1;
}

}  // namespace io5309

using namespace io5309;

extern "C" int ipcCmdRun(PortHandle canalHandle, uint16_t address, uint8_t command, const uint8_t *parameters,
                         void *reply, uint32_t replyLength, uint8_t flags, uint32_t value) {
    CanalPtr canal = findCanal(canalHandle);
    if (!canal) return 0;
    canal->lock.waitForever();
    const TraceCanalScope traced(canalHandle);
    int result = 0;
    // A canal closed while we waited for its lock takes no more exchanges.
    if (!canal->closed.load())
        result = canal->backend->exchange(*canal,
                                          CommandCall{address, command, parameters, reply, replyLength, flags, value});
    canal->lock.set();
    return result;
}

extern "C" int cmdRunDevice(PortHandle canal, const CommandRequest *request) {
    if (!request) return 0;
    uint8_t params[IO5309_PARAM_SIZE];
    std::memcpy(params, request->Parameters, sizeof params);
    return ipcCmdRun(canal, request->Address, request->Command, params, request->Reply, request->ReplyLength,
                     request->PreCommandFlags, request->PreCommandValue);
}

extern "C" uint8_t _MakeParametrs(uint8_t *block, uint32_t firstByte) {
    if (block) {
        std::memset(block, 0, IO5309_PARAM_SIZE);
        block[0] = static_cast<uint8_t>(firstByte);
    }
    return static_cast<uint8_t>(firstByte);
}
