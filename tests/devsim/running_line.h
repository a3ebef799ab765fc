// A started line with a client on its serial side.
#pragma once

#include <gtest/gtest.h>

#include "devsim/device.h"
#include "devsim/line.h"
#include "raw_client.h"

namespace devsim_test {

struct RunningLine {
    devsim::Line line;
    std::unique_ptr<RawClient> client;

    explicit RunningLine(devsim::LineProfile profile = devsim::demoProfile(), uint32_t baud = 9600)
        : line(std::move(profile)) {
        std::string error;
        if (!line.start(&error)) throw std::runtime_error(error);
        client = std::make_unique<RawClient>(line.slavePath(), baud);
    }

    // For requests without a reply: returns once the line has acted on it.
    void tell(uint8_t address, uint8_t command, const devsim::ParameterBlock &params = {}) {
        const size_t before = line.journalSize();
        client->send(devsim::encodeRequest(address, command, params));
        if (!line.waitForFrames(before + 1, 2000)) ADD_FAILURE() << "the line did not take the request";
    }

    Bytes ask(uint8_t address, uint8_t command, const devsim::ParameterBlock &params = {}) {
        return client->exchange(devsim::encodeRequest(address, command, params));
    }
};

inline bool headerCrcOk(const Bytes &reply) {
    return reply.size() >= 18 && devsim::frameCrc(std::span(reply).subspan(2, 14)) == (reply[16] << 8 | reply[17]);
}

// The reply word of a reply that starts with its sync pair.
inline int replyWord(const Bytes &reply) { return reply.size() >= 6 ? reply[4] | reply[5] << 8 : -1; }

}  // namespace devsim_test
