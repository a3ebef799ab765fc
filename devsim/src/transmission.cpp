/*
 * Decides what the line sends back for one request and builds those bytes. planTransmission picks
 * the case: an echo of the request if that fault is set, then silence, an endless filler stream
 * capped at ten seconds, nothing when no device answered, or the first answer's reply after the
 * largest late-reply delay. replyBytes encodes that answer and applies the faults in a fixed
 * order: header length and checksums first, then the overlap with a second transmitter, then
 * truncation, and last the stray bytes in front. The cut lengths count from the sync pair, so the
 * stray bytes must be added after the cut.
 */
#include "transmission.h"

#include <algorithm>

namespace devsim {

namespace {

// Holds 05 and 64 but never 05 followed by 64.
const std::vector<uint8_t> kGarbage = {0x00, 0x64, 0x64, 0x05, 0x00, 0xFF, 0x05};
constexpr uint8_t kLoneSync2 = 0x64;
constexpr auto kLongestStream = std::chrono::milliseconds(10'000);
constexpr size_t kShortHeaderBytes = 2 + 8;  // sync pair and half the header

bool has(std::span<const FaultSpec> faults, Fault kind) {
    return std::any_of(faults.begin(), faults.end(), [kind](const FaultSpec &f) { return f.kind == kind; });
}

// The largest delay among the faults of this kind, or zero when there are none.
std::chrono::milliseconds delayOf(std::span<const FaultSpec> faults, Fault kind) {
    int ms = 0;
    for (const auto &f : faults)
        if (f.kind == kind) ms = std::max(ms, f.delayMs);
    return std::chrono::milliseconds(ms);
}

// Two transmitters driving the line at once: a byte reads as the OR of
// both. The result must never pass as a reply, so a header whose checksum
// happens to survive is spoiled.
std::vector<uint8_t> overlap(std::vector<uint8_t> mine, const std::vector<uint8_t> &other) {
    mine.resize(std::max(mine.size(), other.size()));
    for (size_t i = 0; i < other.size(); ++i) mine[i] |= other[i];
    // The header starts after the two sync bytes and is 16 bytes long, with its checksum high byte
    // first in the last two. This needs at least 18 bytes.
    const std::span<const uint8_t> header(mine.data() + 2, 16);
    // If the ORed header still checks, one bit of its checksum's low byte (byte 17) is flipped.
    if (frameCrc(header.first(14)) == (header[14] << 8 | header[15])) mine[17] ^= 0x01;
    return mine;
}

// The same reply from a device one address further on.
Reply ghostOf(const Reply &reply) { return Reply{static_cast<uint16_t>(reply.word + 1), reply.data}; }

std::vector<uint8_t> replyBytes(const Answers &answers, std::span<const FaultSpec> faults) {
    ReplyFrame frame = encodeReply(*answers.first);
    if (has(faults, Fault::WrongLengthByte)) {
        // The length byte is raised by one and the header resealed, so its checksum is right and
        // only the length is wrong.
        ++frame.header[0];
        frame.sealHeader();
    }
    // This comes after any reseal, so the broken checksum stays broken.
    if (has(faults, Fault::BadHeaderCrc)) frame.header[15] ^= 0xFF;
    // Only a first chunk of exactly 16 bytes counts as full.
    if (has(faults, Fault::BadFullChunkCrc) && !frame.chunks.empty() && frame.chunks[0].size() == 16)
        frame.chunks[0].back() ^= 0xFF;
    if (has(faults, Fault::BadFinalChunkCrc) && !frame.chunks.empty()) frame.chunks.back().back() ^= 0xFF;

    std::vector<uint8_t> bytes = frame.bytes();
    // The second answerer's reply is used when there is one; otherwise a copy of the first from
    // the next address.
    if (answers.collided || has(faults, Fault::TwoDevices))
        bytes = overlap(bytes, encodeReply(answers.second ? *answers.second : ghostOf(*answers.first)).bytes());

    if (has(faults, Fault::ShortHeader))
        bytes.resize(kShortHeaderBytes);
    else if (has(faults, Fault::ShortChunk) && !frame.chunks.empty())
        bytes.resize(18 + frame.chunks[0].size() / 2);

    if (has(faults, Fault::LoneSync2)) bytes.insert(bytes.begin(), kLoneSync2);
    // This is inserted after the lone sync byte, so the garbage comes first on the line.
    if (has(faults, Fault::GarbageBeforeSync)) bytes.insert(bytes.begin(), kGarbage.begin(), kGarbage.end());
    return bytes;
}

}  // namespace

Transmission planTransmission(const RequestBytes &request, const Answers &answers, std::span<const FaultSpec> faults) {
    Transmission t;
    // The echo is set before every other case, so it is sent even with silence or a stream.
    if (has(faults, Fault::Echo)) t.echo.assign(request.begin(), request.end());
    if (has(faults, Fault::Silence)) return t;
    if (has(faults, Fault::EndlessStream)) {
        // For example, a 25000 ms stream fault gives a 10000 ms stream.
        t.stream = std::min(delayOf(faults, Fault::EndlessStream), kLongestStream);
        return t;
    }
    if (!answers.first) return t;
    t.delay = delayOf(faults, Fault::LateReply);
    t.reply = replyBytes(answers, faults);
    return t;
}

// Repeats 55 AA 00 FF, so six bytes are 55 AA 00 FF 55 AA.
std::vector<uint8_t> fillerBytes(size_t count) {
    static constexpr uint8_t kPattern[] = {0x55, 0xAA, 0x00, 0xFF};
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = kPattern[i % std::size(kPattern)];
    return bytes;
}

}  // namespace devsim
