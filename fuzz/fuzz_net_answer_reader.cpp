// The network canal's answer reader on any bytes, for a request whose reply
// length and other fields come from the input. Input: byte 0 = reply
// length asked (up to 251), byte 1 = command, byte 2 = address, then the
// answer stream. The reply buffer is exactly as large as asked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/net_wire.h"

namespace {
class Memory : public io5309::net::ByteReader {
public:
    Memory(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool readExact(uint8_t *buffer, size_t count) override {
        if (size_ - at_ < count) return false;
        std::memcpy(buffer, data_ + at_, count);
        at_ += count;
        return true;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const uint32_t replyLength = data[0] % (io5309::net::kMaxReplyLength + 1);
    const io5309::net::NetHeader request = io5309::net::commandHeader(data[2], data[1], replyLength, 0, 0);
    std::vector<uint8_t> copy(data + 3, data + size);  // exactly the stream
    Memory source(copy.data(), copy.size());
    std::vector<uint8_t> reply(replyLength);
    const auto outcome = io5309::net::readAnswer(source, request, reply.data());
    if (outcome == io5309::net::AnswerOutcome::Success && copy.size() < io5309::net::kHeaderSize + replyLength) abort();
    return 0;
}
