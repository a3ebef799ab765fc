// Reply reading from a byte stream in memory: sizes, sync search, checksum
// and length faults, echo of the request.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devsim/frame.h"
#include "errors.h"
#include "frame.h"
#include "io5309.h"
#include "reply_reader.h"

namespace {

// Byte i is the low 8 bits of i*7+3, so index 0 gives 3, index 1 gives 10 and index 40 gives
// 283-256 = 27; neighbouring bytes always differ, so a shifted or misplaced byte breaks the
// comparisons.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    return data;
}

// Encodes the data as a complete reply frame through the device simulator and returns its wire
// bytes; the default word 0x1234 is the value the size test expects back in the outcome.
std::vector<uint8_t> replyBytes(const std::vector<uint8_t> &data, uint16_t word = 0x1234) {
    return devsim::encodeReply({word, data}).bytes();
}

// Result of one read: the outcome, statistics counted for this read alone, the destination buffer
// and how many stream bytes the reader left unconsumed.
struct Read {
    io5309::ReplyOutcome outcome;
    PortStatistics stats{};
    std::vector<uint8_t> dest;
    size_t left = 0;
};

// The stream is taken by value so the memory source points into a buffer that lives until the read
// returns. The destination gets 16 spare bytes of 0xEE, so a write past the expected count shows
// up as a changed byte. left is taken after the read so a test can tell whether the whole frame
// was consumed.
Read readFrom(std::vector<uint8_t> stream, uint32_t expected, const uint8_t *lastRequest = nullptr) {
    Read r;
    r.dest.assign(expected + 16, 0xEE);
    io5309::MemoryByteSource source(stream.data(), stream.size());
    io5309::ReplyRequest request;
    request.destination = r.dest.data();
    request.expected = expected;
    request.lastRequest = lastRequest;
    r.outcome = io5309::readReply(source, r.stats, request);
    r.left = source.left();
    return r;
}

// The table fits 10 data bytes in the header and 14-byte full chunks after it, with any rest in
// one final chunk: 24 = 10+14 gives one full chunk; 25 adds a 1-byte final chunk; 250 = 10 + 17*14
// + 2 gives 17 full chunks and one final chunk.
TEST(ReplyReader, SizesSplitIntoHeaderAndChunks) {
    struct Case {
        uint32_t n;
        uint32_t full;
        uint32_t final;
    };
    const Case cases[] = {{2, 0, 0}, {10, 0, 0}, {11, 0, 1}, {24, 1, 0}, {25, 1, 1}, {250, 17, 1}};
    for (const Case &c : cases) {
        // Short replies still come with a full header of 10 data bytes.
        const auto data = pattern(std::max<uint32_t>(c.n, 10));
        const Read r = readFrom(replyBytes(data), c.n);
        ASSERT_TRUE(r.outcome.ok) << c.n;
        EXPECT_EQ(r.outcome.word, 0x1234) << c.n;
        EXPECT_EQ(std::memcmp(r.dest.data(), data.data(), c.n), 0) << c.n;
        EXPECT_EQ(r.dest[c.n], 0xEE) << "no byte beyond the expected ones, n=" << c.n;
        EXPECT_EQ(r.stats.FullChunks, c.full) << c.n;
        EXPECT_EQ(r.stats.FinalChunks, c.final) << c.n;
        EXPECT_EQ(r.stats.RepliesCompleted, 1u) << c.n;
        EXPECT_EQ(r.stats.ReplyDataReceived, c.n) << c.n;
        // The frame is consumed to its end even when fewer than 10 bytes are wanted, so nothing of
        // it is left to confuse the next read.
        EXPECT_EQ(r.left, 0u) << c.n;
    }
}

// Only 10 bytes are asked for, so the header's data is enough; its length byte, which describes 30
// data bytes, is not checked against the request and counts no mismatch.
TEST(ReplyReader, HeaderAloneSatisfiesTenBytesWhateverTheLength) {
    auto frame = devsim::encodeReply({7, pattern(30)});  // L = 34
    const Read r = readFrom(frame.bytes(), 10);
    EXPECT_TRUE(r.outcome.ok);
    EXPECT_EQ(r.stats.LengthMismatches, 0u);
}

// Each prefix goes in front of a valid reply, and the reader has to skip it to find the 0x05 0x64
// pair that starts the reply.
TEST(ReplyReader, SyncSearch) {
    const auto reply = replyBytes(pattern(10));
    struct Case {
        const char *name;
        std::vector<uint8_t> before;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"doubled first sync byte", {0x05}, true},
        {"garbage", {0x00, 0x64, 0x65, 0x05, 0x05}, true},
        {"lone second sync byte", {0x64}, true},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> stream = c.before;
        stream.insert(stream.end(), reply.begin(), reply.end());
        EXPECT_EQ(readFrom(stream, 10).outcome.ok, c.ok) << c.name;
    }
    // 0x64 without 0x05 before it is no sync pair.
    std::vector<uint8_t> noPair(reply.begin() + 1, reply.end());
    // The error code is reset first, so the check below sees only the code this read sets.
    io5309::setLastError(0);
    const Read r = readFrom(noPair, 10);
    EXPECT_FALSE(r.outcome.ok);
    EXPECT_EQ(io5309::lastError(), static_cast<uint32_t>(errHeadNotReceived));
    EXPECT_EQ(r.stats.HeaderNotReceived, 1u);
}

// The statistics record the first three bytes that arrive, garbage included; the third one is the
// 0x05 that opens the reply.
TEST(ReplyReader, BytesSeenWhileWaiting) {
    std::vector<uint8_t> stream = {0xAA, 0xBB};
    const auto reply = replyBytes(pattern(10));
    stream.insert(stream.end(), reply.begin(), reply.end());
    const Read r = readFrom(stream, 10);
    EXPECT_EQ(r.stats.FirstByteSeen, 0xAAu);
    EXPECT_EQ(r.stats.SecondByteSeen, 0xBBu);
    EXPECT_EQ(r.stats.ThirdByteSeen, 0x05u);
}

// The stream is four times the search limit with no sync pair. At least half of it must remain
// unread, so the reader gives up after consuming at most twice the limit rather than draining the
// source.
TEST(ReplyReader, EndlessStreamWithoutSyncIsBounded) {
    std::vector<uint8_t> stream(io5309::kSyncSearchLimit * 4, 0x33);
    const Read r = readFrom(stream, 10);
    EXPECT_FALSE(r.outcome.ok);
    EXPECT_EQ(r.stats.HeaderNotReceived, 1u);
    EXPECT_GE(r.left, io5309::kSyncSearchLimit * 2);
}

TEST(ReplyReader, EchoOfTheRequestIsSkipped) {
    uint8_t request[18];
    io5309::buildRequest(request, 1, 8, nullptr);
    // The echo alone: looks like a header with a good checksum, but is not.
    std::vector<uint8_t> echoOnly(request, request + 18);
    EXPECT_FALSE(readFrom(echoOnly, 10, request).outcome.ok);
    // Without knowing the request, the same bytes would pass for a reply:
    EXPECT_TRUE(readFrom(echoOnly, 10, nullptr).outcome.ok);
    // Echo, then the device's reply: the reply is taken.
    std::vector<uint8_t> both = echoOnly;
    // A different word from the default tells the device's reply apart from anything taken from
    // the echo.
    const auto reply = replyBytes(pattern(10), 0x0101);
    both.insert(both.end(), reply.begin(), reply.end());
    const Read r = readFrom(both, 10, request);
    EXPECT_TRUE(r.outcome.ok);
    EXPECT_EQ(r.outcome.word, 0x0101);
    // The echo is not counted as a received header; only the real reply is.
    EXPECT_EQ(r.stats.HeadersReceived, 1u);
}

// Each case spoils one part of an encoded frame, and counter names the statistics field that must
// reach exactly 1. readToEnd marks chunk faults: they are found only after the whole reply has
// been read, so nothing is left and the reply still counts as completed.
TEST(ReplyReader, Faults) {
    struct Case {
        const char *name;
        uint32_t n;
        std::function<void(devsim::ReplyFrame &)> spoil;
        bool readToEnd;
        uint32_t PortStatistics::*counter;
    };
    const std::vector<Case> cases = {
        {"bad header checksum", 24, [](devsim::ReplyFrame &f) { f.header[14] ^= 1; }, false,
         &PortStatistics::HeaderCrcErrors},
        {"bad full chunk", 40, [](devsim::ReplyFrame &f) { f.chunks[0].back() ^= 1; }, true,
         &PortStatistics::FullChunkCrcErrors},
        {"bad final chunk", 40, [](devsim::ReplyFrame &f) { f.chunks.back().back() ^= 1; }, true,
         &PortStatistics::FinalChunkCrcErrors},
        {"length byte one more", 24,
         [](devsim::ReplyFrame &f) {
             // The length byte is raised and the header resealed, so its checksum stays good and
             // the length is the only fault.
             f.header[0]++;
             f.sealHeader();
         },
         false, &PortStatistics::LengthMismatches},
    };
    for (const Case &c : cases) {
        auto frame = devsim::encodeReply({0, pattern(c.n)});
        c.spoil(frame);
        const Read r = readFrom(frame.bytes(), c.n);
        EXPECT_FALSE(r.outcome.ok) << c.name;
        EXPECT_EQ(r.stats.*c.counter, 1u) << c.name;
        if (c.readToEnd) {
            EXPECT_EQ(r.left, 0u) << c.name << ": the reply is read to its end";
            EXPECT_EQ(r.stats.RepliesCompleted, 1u) << c.name;
        }
    }
}

// The length byte is set to 13 for a frame with 10 data bytes, and the checksum is resealed. With
// only 4 bytes wanted, the read still succeeds, but the mismatch is counted and the byte is
// recorded.
TEST(ReplyReader, ShortLengthByteIsCountedButTolerated) {
    auto frame = devsim::encodeReply({0, pattern(10)});
    frame.header[0] = 13;
    frame.sealHeader();
    const Read r = readFrom(frame.bytes(), 4);
    EXPECT_TRUE(r.outcome.ok);
    EXPECT_EQ(r.stats.LengthMismatches, 1u);
    EXPECT_EQ(r.stats.LastLengthByte, 13u);
}

// Cutting the frame at byte 10 or 25 leaves the reader without enough input; either way the read
// must fail instead of returning partial data.
TEST(ReplyReader, CutShortFails) {
    const auto bytes = replyBytes(pattern(40));
    for (size_t cut : {size_t(10), size_t(25)}) {  // inside the header, inside a chunk
        io5309::setLastError(0);
        const Read r = readFrom(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut), 40);
        EXPECT_FALSE(r.outcome.ok) << cut;
    }
}

}  // namespace
