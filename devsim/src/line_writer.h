// Writing to the line and waiting on it. Every wait also watches the
// line's wake-up pipe, so that stop() ends a pause or a slow reply at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

namespace devsim {

class LineWriter {
public:
    using Clock = std::chrono::steady_clock;

    LineWriter(int fd, int wakeFd) : fd_(fd), wakeFd_(wakeFd) {}

    // False when the line is being stopped.
    bool sleepUntil(Clock::time_point deadline) const;
    // Sends the bytes at once (pacedBaud 0) or at 10 bits per byte of
    // pacedBaud, byte k arriving k + 1 byte times after start, returning
    // once the last byte has arrived. Bytes the PC side leaves unread for
    // long are dropped, as on a real wire.
    bool send(std::span<const uint8_t> bytes, uint32_t pacedBaud, Clock::time_point start = Clock::now()) const;

private:
    bool writeAll(std::span<const uint8_t> bytes) const;

    int fd_;
    int wakeFd_;
};

}  // namespace devsim
