// The reply reader on any byte stream, with any expected length.
// Input: byte 0 = expected length, byte 1 bit 0 = an echo to skip is known,
// then 18 bytes of the last request when it is, then the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "reply_reader.h"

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
    io5309::MemoryByteSource source(data, size);
    const io5309::ReplyOutcome outcome = io5309::readReply(source, stats, ask);
    if (outcome.copied > expected) __builtin_trap();
    if (outcome.ok && outcome.copied != expected) __builtin_trap();
    return 0;
}
