// The wire format as the devices see it: 18-byte request frames come in,
// replies (sync pair, header, data chunks) go out.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace devsim {

using RequestBytes = std::array<uint8_t, 18>;
using ParameterBlock = std::array<uint8_t, 9>;

// The 16-bit frame checksum: MSB first, initial value 0, polynomial 0x9EB3,
// no final xor. It travels high byte first.
uint16_t frameCrc(std::span<const uint8_t> bytes);

// A request as the devices act on it.
struct Request {
    uint16_t address = 0;  // 255 = broadcast; above 255 nobody answers
    uint8_t command = 0;
    ParameterBlock params{};
};

// What a device hands back: the reply word and the data bytes.
struct Reply {
    uint16_t word = 0;
    std::vector<uint8_t> data;
};

RequestBytes encodeRequest(uint8_t address, uint8_t command, const ParameterBlock &params = {});
bool requestCrcOk(const RequestBytes &frame);
Request decodeRequest(const RequestBytes &frame);

// Cuts request frames out of a byte stream: a frame is the sync pair
// 05 64 and the 16 bytes after it. Bytes before a sync pair are skipped.
class RequestScanner {
public:
    std::vector<RequestBytes> feed(std::span<const uint8_t> bytes);

private:
    RequestBytes frame_{};
    size_t filled_ = 0;  // bytes of frame_ taken so far (0 = searching)
    bool lastWasSync1_ = false;
};

// A reply kept in its pieces, so that a fault can spoil exactly one of them.
struct ReplyFrame {
    std::array<uint8_t, 16> header{};          // L, 0, reply word, 10 data bytes, checksum
    std::vector<std::vector<uint8_t>> chunks;  // up to 14 data bytes + checksum each

    // Recomputes the header checksum after a change to bytes 0 to 13.
    void sealHeader();
    bool headerCrcOk() const;
    // The whole reply as sent: sync pair, header, chunks.
    std::vector<uint8_t> bytes() const;
};

// Frames a reply. The header always carries 10 data bytes (zero padded);
// at most 251 data bytes fit the length byte, the rest is dropped.
ReplyFrame encodeReply(const Reply &reply);

}  // namespace devsim
