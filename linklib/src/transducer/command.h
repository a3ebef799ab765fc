// What every transducer command shares: a parameter block filled field by
// field, the exchange with its flags, and the check of a caller's output.
#pragma once

#include <array>
#include <cstdint>

#include "errors.h"
#include "io5309.h"
#include "io5309_protocol.h"

namespace io5309::transducer {

// The 9 parameter bytes of a request, zero unless set; multi-byte values
// go little-endian.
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
    const uint8_t *data() const { return bytes_.data(); }
    uint8_t *data() { return bytes_.data(); }

private:
    std::array<uint8_t, IO5309_PARAM_SIZE> bytes_{};
};

// A command with no reply, optionally behind preparatory commands.
inline int send(PortHandle canal, uint16_t address, uint8_t command, const Params &params,
                uint8_t flags = 0, uint32_t value = 0) {
    return ipcCmdRun(canal, address, command, params.data(), nullptr, 0, flags, value);
}

// A write command: the device takes it only after the access opening.
inline int sendWrite(PortHandle canal, uint16_t address, uint8_t command, const Params &params) {
    return send(canal, address, command, params, IO5309_PRE_ACCESS);
}

// A command whose reply of `length` bytes lands in `reply`.
inline int ask(PortHandle canal, uint16_t address, uint8_t command, const Params &params,
               void *reply, uint32_t length) {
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
