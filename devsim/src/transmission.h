// What the line sends back for one request: the device's reply, as the
// faults in force change it.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "devsim/frame.h"
#include "devsim/line.h"

namespace devsim {

struct Transmission {
    std::vector<uint8_t> echo;            // sent at once
    std::chrono::milliseconds delay{0};   // before the reply
    std::vector<uint8_t> reply;           // the reply bytes, paced like a reply
    std::chrono::milliseconds stream{0};  // filler bytes instead of a reply
};

// The answers of the devices that replied, in address order.
struct Answers {
    std::optional<Reply> first;
    std::optional<Reply> second;
    bool collided = false;                 // two devices answered the same address at once
    std::chrono::milliseconds latency{0};  // the first answerer's, before its reply
};

Transmission planTransmission(const RequestBytes &request, const Answers &answers, std::span<const FaultSpec> faults);

// Bytes that hold no sync pair, for a stream of the given length.
std::vector<uint8_t> fillerBytes(size_t count);

}  // namespace devsim
