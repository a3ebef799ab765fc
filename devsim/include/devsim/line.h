// A simulated RS-485 line: a pseudo-terminal whose far side answers as the
// devices of a line profile. The PC side opens slavePath() like a serial port.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devsim/faults.h"
#include "devsim/profile.h"

namespace devsim {

// A request frame the line received (well-formed or not).
struct ReceivedFrame {
    std::array<uint8_t, 18> bytes{};
    uint8_t address = 0;
    uint8_t command = 0;
    std::array<uint8_t, 9> params{};
    bool crcOk = false;
    uint32_t baud = 0;  // line speed the PC had set when it arrived
    std::chrono::steady_clock::time_point at;
};

class Device;

class Line {
public:
    // The profile's devices, with its faults and filters already injected.
    explicit Line(LineProfile profile);
    ~Line();
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    // Opens the pseudo-terminal and starts answering on a thread of its own.
    bool start(std::string *error = nullptr);
    void stop();
    const std::string &slavePath() const;

    // Bytes leave at 10 bits per byte of the line speed when on, and a
    // reply starts no earlier than its request would have taken to arrive.
    void setPacing(bool on);
    void injectFault(const FaultSpec &fault);
    void addReplyFilter(const ReplyFilter &filter);
    // Removes the faults and the reply filters.
    void clearFaults();

    std::vector<ReceivedFrame> journal() const;
    size_t journalSize() const;
    void clearJournal();
    // Waits until the journal holds at least n frames; false on time-out.
    // A frame enters the journal once the devices have acted on it (before
    // any reply goes out).
    bool waitForFrames(size_t n, int timeoutMs) const;

    // The device at an address, or nullptr. Owned by the line.
    Device *device(uint8_t address);
    // Puts one more device on the line (a kind no profile names, say).
    Device *addDevice(std::unique_ptr<Device> device);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace devsim
