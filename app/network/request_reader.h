// The server's reader of requests: a state machine that takes the bytes of
// a connection as they come (in any pieces) and yields whole requests. A
// header is checked before anything it announces is read: a magic other
// than a command request's, a parameter length above 255 or a reply
// length above 251 refuses the connection. Of the parameter bytes only the
// first 9 are kept; nothing is allocated from what a header says. Also
// the answer to a request, built the same careful way.
// Any thread; one reader per connection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/net_wire.h"

namespace pw::net {

using io5309::net::NetHeader;

struct NetCommand {
    NetHeader header;
    std::array<uint8_t, io5309::net::kParameterLength> parameters{};  // zero-padded
    // An address beyond one byte or flags beyond the three preparatory
    // commands: answered with result 0, the line untouched.
    bool runnable() const { return header.address <= 0xFF && header.flags <= 7; }
};

class RequestReader {
public:
    enum class Event {
        NeedMore,  // every byte given was taken; feed more
        Request,   // request() is whole; feed the rest of the bytes after it
        Refused,   // the connection must be closed; nothing more is read
    };

    // Takes bytes from data[0..count) up to the end of one request (or all
    // of them); *used says how many were taken.
    Event feed(const uint8_t *data, size_t count, size_t *used);

    const NetCommand &request() const { return request_; }
    // True between the first byte of a request and its end: a begun
    // request has a bounded time to arrive whole.
    bool inRequest() const { return state_ != State::Header || have_ > 0; }

private:
    enum class State { Header, Parameters, Refused };
    State state_ = State::Header;
    uint8_t head_[io5309::net::kHeaderSize] = {};
    size_t have_ = 0;  // bytes of the header, or of the parameters, so far
    uint32_t parameterLeft_ = 0;
    NetCommand request_;
};

// The answer: the request's header with the result (pointer fields 0),
// then, when the result is 1, the reply bytes (reply length of them).
std::vector<uint8_t> answerTo(const NetHeader &request, bool result, const uint8_t *reply);

}  // namespace pw::net
