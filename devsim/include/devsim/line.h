// A simulated RS-485 line: a pseudo-terminal whose far side answers as the
// devices of a line profile. The PC side opens slavePath() like a serial port.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devsim/profile.h"

namespace devsim {

// Faults the line can inject into the next replies it sends.
enum class Fault {
    Silence,           // no reply at all
    LateReply,         // reply after delayMs
    ShortHeader,       // only part of the header, then nothing
    ShortChunk,        // header and part of a chunk, then nothing
    BadHeaderCrc,      // header checksum wrong
    BadFullChunkCrc,   // checksum of the first full chunk wrong
    BadFinalChunkCrc,  // checksum of the final chunk wrong
    WrongLengthByte,   // length byte L one more than the data carried
    GarbageBeforeSync, // bytes without a sync pair before the reply
    LoneSync2,         // a lone 0x64 before the reply
    EndlessStream,     // bytes without a sync pair for delayMs, no reply
    Echo,              // the request's 18 bytes come back before the reply
    TwoDevices,        // two devices answer at once: the reply is garbled
};

// Faults injected together all act on the same replies. A fault is used
// up by replies only, except Silence and EndlessStream, which a request
// that gets no reply uses up too. Echo echoes every request while it lasts.
struct FaultSpec {
    Fault kind;
    int count = 1;    // how many replies it affects
    int delayMs = 0;  // LateReply, EndlessStream
};

// A request frame the line received (well-formed or not).
struct ReceivedFrame {
    std::array<uint8_t, 18> bytes{};
    uint8_t address = 0;
    uint8_t command = 0;
    std::array<uint8_t, 9> params{};
    bool crcOk = false;
    uint32_t baud = 0;  // line speed the PC had set when it arrived
    std::chrono::steady_clock::time_point at;
    // The computer's wall clock when its last byte was read (timed
    // commands are checked against it).
    std::chrono::system_clock::time_point wallAt;
};

class Device;

class Line {
public:
    explicit Line(LineProfile profile);
    ~Line();
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    // Opens the pseudo-terminal and starts answering on a thread of its own.
    bool start(std::string *error = nullptr);
    void stop();
    const std::string &slavePath() const;

    // Bytes leave at 10 bits per byte of the line speed when on.
    void setPacing(bool on);
    void injectFault(const FaultSpec &fault);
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
