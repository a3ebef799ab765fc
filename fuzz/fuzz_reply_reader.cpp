// The reply reader on any byte stream, with any expected length.
// Input: byte 0 = expected length, byte 1 bit 0 = an echo to skip is known,
// then 18 bytes of the last request when it is, then the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "reply_reader.h"

namespace {

class StreamSource : public io5309::ByteSource {
public:
    StreamSource(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    io5309::ReadOutcome read(uint8_t *buffer, uint32_t count, uint32_t *got) override {
        const size_t n = std::min<size_t>(count, size_ - pos_);
        std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        *got = static_cast<uint32_t>(n);
        if (n == count) return io5309::ReadOutcome::Complete;
        return n ? io5309::ReadOutcome::Short : io5309::ReadOutcome::None;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const uint32_t expected = data[0];
    const bool knowsRequest = data[1] & 1;
    data += 2;
    size -= 2;
    uint8_t request[18] = {};
    if (knowsRequest) {
        if (size < 18) return 0;
        std::memcpy(request, data, 18);
        data += 18;
        size -= 18;
    }
    // Exactly as large as asked: the sanitizer catches any write beyond.
    std::vector<uint8_t> destination(expected);
    PortStatistics stats{};
    io5309::ReplyRequest ask;
    ask.destination = destination.data();
    ask.expected = expected;
    ask.lastRequest = knowsRequest ? request : nullptr;
    StreamSource source(data, size);
    const io5309::ReplyOutcome outcome = io5309::readReply(source, stats, ask);
    if (outcome.copied > expected) __builtin_trap();
    if (outcome.ok && outcome.copied != expected) __builtin_trap();
    return 0;
}
