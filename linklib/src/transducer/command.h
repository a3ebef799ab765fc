// What every transducer command shares: a parameter block filled field by
// field, the exchange with its flags, and the check of a caller's output.
#pragma once

#include <cstdint>

#include "errors.h"
#include "io5309.h"
#include "io5309_protocol.h"
#include "param_block.h"

namespace io5309::transducer {

using io5309::Params;

// A command with no reply, optionally behind preparatory commands.
inline int send(PortHandle canal, uint16_t address, uint8_t command, const Params &params, uint8_t flags = 0,
                uint32_t value = 0) {
    return ipcCmdRun(canal, address, command, params.data(), nullptr, 0, flags, value);
}

// A write command: the device takes it only after the access opening.
inline int sendWrite(PortHandle canal, uint16_t address, uint8_t command, const Params &params) {
    return send(canal, address, command, params, IO5309_PRE_ACCESS);
}

// A command whose reply of `length` bytes lands in `reply`.
inline int ask(PortHandle canal, uint16_t address, uint8_t command, const Params &params, void *reply,
               uint32_t length) {
    return ipcCmdRun(canal, address, command, params.data(), reply, length, 0, 0);
}

// Record and buffer pointers are required: a null one is a bad argument,
// and then nothing is sent.
inline bool havePointer(const void *pointer) {
    if (pointer) return true;
    setLastError(errBadParameter);
    return false;
}

}  // namespace io5309::transducer
