// The one shape every module command has: a 9-byte parameter block, an
// optional access opening, a reply of a fixed size, all through ipcCmdRun.
#pragma once

#include <cstdint>

#include "io5309.h"
#include "io5309_protocol.h"
#include "param_block.h"

namespace io5309::modules {

using io5309::Params;

enum class Access { None, Open };

// One exchange; 1 on success, 0 on failure.
inline int run(PortHandle canal, uint16_t address, uint8_t command, const Params &params, void *reply = nullptr,
               uint32_t replyLength = 0, Access access = Access::None) {
    const uint8_t flags = access == Access::Open ? IO5309_PRE_ACCESS : 0;
    return ipcCmdRun(canal, address, command, params.data(), reply, replyLength, flags, 0) ? 1 : 0;
}

// A write that needs the access opening and has no reply.
inline int write(PortHandle canal, uint16_t address, uint8_t command, const Params &params) {
    return run(canal, address, command, params, nullptr, 0, Access::Open);
}

}  // namespace io5309::modules
