// A simulated null-modem cable: two pseudo-terminals whose bytes are
// relayed from one to the other while the PC has set both ends to the same
// speed (bytes written at differing speeds are lost, as on a real line).
// For loopback tests of two serial ports. Faults damage one byte of one
// cycle at one speed, in both directions: a cycle is `cycleLength` bytes
// counted from when the shared speed last changed.
//
// Thread rule: start, stop and the fault calls from one thread; the relay
// runs on a thread of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace devsim {

struct CableFault {
    enum class Kind { Drop, Alter };
    Kind kind = Kind::Drop;
    uint32_t baud = 0;   // 0: any speed
    uint32_t cycle = 1;  // 1 = the first cycle at that speed
    uint32_t byte = 0;   // 0 = the cycle's first byte
    uint8_t xorMask = 0x01;  // Alter: the byte is xor-ed with this
};

// "drop baud=9600 cycle=2 byte=5" or "alter baud=9600 cycle=1 byte=0
// xor=0x55" (baud, cycle, byte and xor optional). Nothing, with *error,
// when the text is not one.
bool parseCableFault(const std::string &text, CableFault &out, std::string *error);

class Cable {
public:
    explicit Cable(uint32_t cycleLength = 20);
    ~Cable();
    Cable(const Cable &) = delete;
    Cable &operator=(const Cable &) = delete;

    bool start(std::string *error = nullptr);
    void stop();
    // The two ends the PC opens.
    const std::string &pathA() const;
    const std::string &pathB() const;

    void addFault(const CableFault &fault);
    void clearFaults();
    // Bytes relayed, and bytes lost to differing speeds or a drop fault.
    uint64_t relayed() const;
    uint64_t lost() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace devsim
