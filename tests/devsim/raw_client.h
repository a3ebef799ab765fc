// A bare serial client for the simulated line: opens the line's path like
// a serial port, sets a speed, writes requests and reads with deadlines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace devsim_test {

using Bytes = std::vector<uint8_t>;

class RawClient {
public:
    RawClient(const std::string &path, uint32_t baud);
    ~RawClient();
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    void setSpeed(uint32_t baud);  // any baud rate
    void send(std::span<const uint8_t> bytes);
    // Reads until nothing has come for quietMs (or maxMs have passed).
    Bytes readUntilQuiet(int quietMs = 60, int maxMs = 2000);
    // Reads until count bytes have come (or maxMs have passed).
    Bytes read(size_t count, int maxMs = 2000);
    // Sends a request and reads what comes back.
    // Sends a request and reads its reply: nothing when no byte comes
    // within kFirstByteMs, else until nothing has come for quietMs.
    Bytes exchange(std::span<const uint8_t> request, int quietMs = 60);
    static constexpr int kFirstByteMs = 400;

private:
    int fd_ = -1;
};

// Sets the speed through termios2, so rates like 76600 work too.
bool setLineSpeed(int fd, uint32_t baud);

// Test reports print bytes as hex.
std::string hex(std::span<const uint8_t> bytes);

}  // namespace devsim_test
