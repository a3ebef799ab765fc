// The one shape every module command has: a 9-byte parameter block, an
// optional access opening, a reply of a fixed size, all through ipcCmdRun.
#pragma once

#include <array>
#include <cstdint>

#include "io5309.h"
#include "io5309_protocol.h"

namespace io5309::modules {

// A parameter block; bytes not set stay 0.
class Params {
public:
    Params() = default;
    explicit Params(uint8_t first) { bytes_[0] = first; }

    Params &byte(size_t at, uint8_t value) {
        bytes_[at] = value;
        return *this;
    }
    Params &word(size_t at, uint16_t value) {
        bytes_[at] = static_cast<uint8_t>(value);
        bytes_[at + 1] = static_cast<uint8_t>(value >> 8);
        return *this;
    }
    Params &dword(size_t at, uint32_t value) {
        word(at, static_cast<uint16_t>(value));
        return word(at + 2, static_cast<uint16_t>(value >> 16));
    }
    // Copies n caller bytes from position `at` on.
    Params &copy(size_t at, const uint8_t *from, size_t n) {
        for (size_t i = 0; i < n; ++i) bytes_[at + i] = from[i];
        return *this;
    }
    const uint8_t *data() const { return bytes_.data(); }

private:
    std::array<uint8_t, IO5309_PARAM_SIZE> bytes_{};
};

enum class Access { None, Open };

// One exchange; 1 on success, 0 on failure.
inline int run(PortHandle canal, uint16_t address, uint8_t command, const Params &params,
               void *reply = nullptr, uint32_t replyLength = 0, Access access = Access::None) {
    const uint8_t flags = access == Access::Open ? IO5309_PRE_ACCESS : 0;
    return ipcCmdRun(canal, address, command, params.data(), reply, replyLength, flags, 0) ? 1 : 0;
}

// A write that needs the access opening and has no reply.
inline int write(PortHandle canal, uint16_t address, uint8_t command, const Params &params) {
    return run(canal, address, command, params, nullptr, 0, Access::Open);
}

}  // namespace io5309::modules
