/*
 * Implements RawClient over a nonblocking descriptor on the line's path. The descriptor is put in
 * raw mode so bytes pass unchanged, then set to the requested speed through setLineSpeed. Reads
 * are poll loops with deadlines: read stops at a byte count and readUntilQuiet at a silent gap.
 * exchange sends a request, then allows a longer wait for the first byte before reading until
 * quiet.
 */
#include "raw_client.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace devsim_test {

using Clock = std::chrono::steady_clock;

RawClient::RawClient(const std::string &path, uint32_t baud) {
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. O_NONBLOCK means every
    // read is guarded by poll instead of blocking.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
    termios raw{};
    tcgetattr(fd_, &raw);
    cfmakeraw(&raw);
    // CLOCAL ignores modem-control lines, and CREAD turns on the receiver.
    raw.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd_, TCSANOW, &raw);
    setSpeed(baud);
}

RawClient::~RawClient() { close(fd_); }

void RawClient::setSpeed(uint32_t baud) {
    if (!setLineSpeed(fd_, baud)) throw std::runtime_error("cannot set speed");
}

void RawClient::send(std::span<const uint8_t> bytes) {
    // Drops unread input first, so leftover bytes from an earlier reply are not taken as part of
    // this one.
    tcflush(fd_, TCIFLUSH);
    if (write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("short write");
}

Bytes RawClient::readUntilQuiet(int quietMs, int maxMs) {
    Bytes got;
    const auto end = Clock::now() + std::chrono::milliseconds(maxMs);
    while (Clock::now() < end) {
        pollfd p{fd_, POLLIN, 0};
        // Stops after quietMs of silence. The maxMs deadline is checked only between polls, so a
        // call can last up to about maxMs + quietMs.
        if (poll(&p, 1, quietMs) <= 0) break;
        uint8_t buffer[512];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

Bytes RawClient::read(size_t count, int maxMs) {
    Bytes got;
    const auto end = Clock::now() + std::chrono::milliseconds(maxMs);
    while (got.size() < count) {
        // The wait left is recomputed on each pass, so all polls together stay within maxMs.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
        uint8_t buffer[512];
        // Reads no more than is still missing, so extra bytes stay queued for the next call. With
        // count 18 and 10 already read, at most 8 are taken.
        const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
        if (n > 0) got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

Bytes RawClient::exchange(std::span<const uint8_t> request, int quietMs) {
    send(request);
    // The first byte may be late on a busy machine (the line's thread waits
    // for a core): give it longer than the quiet gap between bytes.
    pollfd p{fd_, POLLIN, 0};
    // The first byte gets kFirstByteMs (400 ms), much longer than the default 60 ms quiet gap. No
    // byte in that time means an empty reply.
    if (poll(&p, 1, kFirstByteMs) <= 0) return {};
    return readUntilQuiet(quietMs);
}

// Each byte becomes two lowercase hex digits and a space, so {0x18, 0x0a} gives "18 0a ". The
// 4-char buffer holds those three characters plus the terminator.
std::string hex(std::span<const uint8_t> bytes) {
    std::string text;
    char byte[4];
    for (uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%02x ", b);
        text += byte;
    }
    return text;
}

}  // namespace devsim_test
