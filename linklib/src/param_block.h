// A request's 9 parameter bytes, filled field by field: zero unless set,
// multi-byte values little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame.h"
#include "io5309_protocol.h"

namespace io5309 {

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
    // The addressed device's own address, as the request's address field
    // names it (its low byte), for the commands that check it.
    Params &ownAddress(size_t at, uint16_t address) { return word(at, wireAddress(address)); }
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
    uint8_t *data() { return bytes_.data(); }

private:
    std::array<uint8_t, IO5309_PARAM_SIZE> bytes_{};
};

}  // namespace io5309
