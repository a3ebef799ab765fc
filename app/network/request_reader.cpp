// The request reader's states: header bytes, then parameter bytes.
#include "network/request_reader.h"

#include <algorithm>
#include <cstring>

namespace pw::net {

namespace wire = io5309::net;

// The loop goes on while bytes remain, or while it is in Parameters with none left. So a header
// announcing zero parameter bytes yields a Request even when its last byte was the last byte
// given. Once the state is Refused, every call takes nothing and returns Refused.
RequestReader::Event RequestReader::feed(const uint8_t *data, size_t count, size_t *used) {
    size_t at = 0;
    Event event = Event::NeedMore;
    while (at < count || (state_ == State::Parameters && parameterLeft_ == 0)) {
        if (state_ == State::Refused) {
            event = Event::Refused;
            break;
        }
        if (state_ == State::Header) {
            // Copies only what the header still lacks, so a header split over several calls is
            // completed in head_.
            const size_t take = std::min(count - at, wire::kHeaderSize - have_);
            std::memcpy(head_ + have_, data + at, take);
            have_ += take;
            at += take;
            if (have_ < wire::kHeaderSize) break;
            const NetHeader h = wire::decodeHeader(head_);
            // Both lengths are checked against their limits before any parameter byte is read, so
            // nothing is read on the strength of a bad header.
            if (h.magic != wire::kMagicCommand || h.parameterLength > wire::kMaxParameterLength ||
                h.replyLength > wire::kMaxReplyLength) {
                state_ = State::Refused;
                event = Event::Refused;
                break;
            }
            // request_ is reset so the parameters of a shorter request are zero-padded rather than
            // left over from the one before.
            request_ = NetCommand{};
            request_.header = h;
            parameterLeft_ = h.parameterLength;
            have_ = 0;
            state_ = State::Parameters;
            continue;
        }
        // Parameters: the first 9 kept, the rest passed over.
        const size_t take = std::min<size_t>(count - at, parameterLeft_);
        // have_ counts every parameter byte, but only the first parameters.size() are stored: a
        // length of 12 stores 9 and passes over 3.
        for (size_t i = 0; i < take; ++i, ++have_)
            if (have_ < request_.parameters.size()) request_.parameters[have_] = data[at + i];
        at += take;
        parameterLeft_ -= static_cast<uint32_t>(take);
        // With parameters still to come the state stays as it is, and the next feed continues
        // where this one stopped.
        if (parameterLeft_ > 0) break;
        state_ = State::Header;
        have_ = 0;
        // Stopping after one request makes *used mark where the next request's bytes begin.
        event = Event::Request;
        break;
    }
    if (state_ == State::Refused) event = Event::Refused;
    if (used) *used = at;
    return event;
}

// With result 0 or a null reply only the header is sent. With result 1, replyLength bytes are
// copied from reply, so the caller must supply that many.
std::vector<uint8_t> answerTo(const NetHeader &request, bool result, const uint8_t *reply) {
    NetHeader h = request;
    h.result = result ? 1 : 0;
    h.parameterPointer = 0;
    h.replyPointer = 0;
    std::vector<uint8_t> bytes(wire::kHeaderSize);
    wire::encodeHeader(h, bytes.data());
    if (result && request.replyLength > 0 && reply) bytes.insert(bytes.end(), reply, reply + request.replyLength);
    return bytes;
}

}  // namespace pw::net
