// A test device that answers one command with as many data bytes as its
// parameter byte 0 asks (at least 10), in a known pattern; asked for none,
// it stays silent.
#pragma once

#include <algorithm>
#include <optional>

#include "devsim/device.h"

namespace pwtest {

constexpr uint8_t kBulkAddress = 0x30;
constexpr uint8_t kBulkCommand = 0x70;

inline uint8_t patternByte(size_t i) { return static_cast<uint8_t>(i * 13 + 1); }

class BulkDevice : public devsim::Device {
public:
    explicit BulkDevice(uint8_t address = kBulkAddress) : Device(address, 9600) {
        on(kBulkCommand, [](const devsim::Request &r) -> std::optional<devsim::Reply> {
            if (r.params[0] == 0) return std::nullopt;
            devsim::Reply reply;
            reply.word = 0xBEEF;
            reply.data.resize(std::max<size_t>(r.params[0], 10));
            for (size_t i = 0; i < reply.data.size(); ++i) reply.data[i] = patternByte(i);
            // Byte 1 of the request comes back in byte 0 when asked to, so a
            // caller can tell its reply from another's.
            if (r.params[1]) reply.data[0] = r.params[1];
            return reply;
        });
    }
};

}  // namespace pwtest
