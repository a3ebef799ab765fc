/*
 * Checks the framing helpers on their own, with no running line: the frame checksum, 18-byte
 * request encoding and decoding, and RequestScanner, which pulls whole requests out of noisy input
 * split across reads. It also checks how encodeReply splits reply data into a checksummed 16-byte
 * header and chunks, and how ReplyFrame.bytes() puts the sync pair in front of them.
 */
#include <gtest/gtest.h>

#include "devsim/frame.h"
#include "raw_client.h"

using namespace devsim;
using devsim_test::Bytes;
using devsim_test::hex;

namespace {

Bytes bytesOf(std::initializer_list<uint8_t> list) { return Bytes(list); }

}  // namespace

TEST(FrameCrc, KnownValues) {
    EXPECT_EQ(frameCrc(bytesOf({'a', 'b', 'c'})), 0x4BCA);
    EXPECT_EQ(frameCrc(bytesOf({0x80})), 0x6BC5);
    EXPECT_EQ(frameCrc(Bytes{}), 0);
}

TEST(RequestFrame, EncodesIdentityRequests) {
    // Request layout as these bytes show it: the sync pair, the address at offsets 4-5, the
    // command at 6, nine parameter bytes at 7-15, and two checksum bytes at 16-17.
    const Bytes toOne = {0x05, 0x64, 0, 0, 0x01, 0, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xcd, 0xa4};
    const auto encoded = encodeRequest(1, 8);
    EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), toOne);
    EXPECT_TRUE(requestCrcOk(encoded));

    // Only the address differs from toOne, so only the checksum bytes need checking.
    const auto broadcast = encodeRequest(0xFF, 8);
    EXPECT_EQ(broadcast[16], 0x62);
    EXPECT_EQ(broadcast[17], 0xe3);
}

TEST(RequestFrame, DecodesFieldsAndSpotsBadChecksum) {
    auto frame = encodeRequest(0x2A, 21, {2, 0, 0, 0, 0, 0, 0, 0, 9});
    const Request request = decodeRequest(frame);
    EXPECT_EQ(request.address, 0x2A);
    EXPECT_EQ(request.command, 21);
    EXPECT_EQ(request.params[0], 2);
    EXPECT_EQ(request.params[8], 9);

    // decodeRequest reads a 16-bit address with byte 5 as the high byte, so 0x2A turns into 0x12A
    // and the stored checksum no longer matches.
    frame[5] = 1;  // address 0x12A: nobody's
    EXPECT_FALSE(requestCrcOk(frame));
    EXPECT_EQ(decodeRequest(frame).address, 0x12A);
}

TEST(RequestScanner, FindsFramesAcrossNoiseAndSplitReads) {
    const auto frame = encodeRequest(1, 8);
    Bytes stream = {0x64, 0x00, 0x05, 0x05};  // a lone 64, then 05 05 64: the pair is the last two
    // Starting the copy at the frame's second byte makes the noise's last 05 the real frame start;
    // a whole frame then follows.
    stream.insert(stream.end(), frame.begin() + 1, frame.end());
    stream.insert(stream.end(), frame.begin(), frame.end());

    RequestScanner scanner;
    // Ten bytes end partway through the first frame, so nothing comes out yet; the scanner must
    // hold the partial frame until the next feed completes it.
    const auto first = scanner.feed(std::span(stream).first(10));
    const auto rest = scanner.feed(std::span(stream).subspan(10));
    EXPECT_TRUE(first.empty());
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0], frame);
    EXPECT_EQ(rest[1], frame);
}

// Data sizes around the header and chunk boundaries: the chunk sizes the
// reader must expect, and the length byte.
TEST(ReplyFrame, SplitsDataIntoHeaderAndChunks) {
    struct Case {
        size_t dataBytes;
        uint8_t lengthByte;
        std::vector<size_t> chunkSizes;
    };
    // The length byte is 4 plus the data size, with data shorter than 10 padded to 10; data past
    // ten goes in chunks of 14 data bytes plus 2 checksum bytes. For example, 25 bytes leave 15
    // after the header, which gives a 16-byte chunk and a 3-byte one, and 251 leave 241 = 17 × 14
    // + 3.
    const Case cases[] = {
        {0, 14, {}},  // padded to the 10 bytes the header carries
        {10, 14, {}},
        {11, 15, {3}},
        {24, 28, {16}},
        {25, 29, {16, 3}},
        {251, 255, {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dataBytes);
        Reply reply{0x1234, {}};
        for (size_t i = 0; i < c.dataBytes; ++i) reply.data.push_back(static_cast<uint8_t>(i + 1));
        const ReplyFrame frame = encodeReply(reply);

        EXPECT_EQ(frame.header[0], c.lengthByte);
        EXPECT_EQ(frame.header[2], 0x34);
        EXPECT_EQ(frame.header[3], 0x12);
        EXPECT_TRUE(frame.headerCrcOk());
        std::vector<size_t> sizes;
        // Header offsets 4-13 carry the first ten data bytes; offset 0 is the length byte and 2-3
        // the reply word, low byte first.
        Bytes data(frame.header.begin() + 4, frame.header.begin() + 14);
        for (const auto &chunk : frame.chunks) {
            sizes.push_back(chunk.size());
            const size_t n = chunk.size() - 2;
            // Each chunk ends with the checksum of the bytes before it, high byte first.
            EXPECT_EQ(frameCrc(std::span(chunk).first(n)), chunk[n] << 8 | chunk[n + 1]) << hex(chunk);
            data.insert(data.end(), chunk.begin(), chunk.begin() + static_cast<long>(n));
        }
        EXPECT_EQ(sizes, c.chunkSizes);
        // resize fills the padding with zeros, which is what the header must carry.
        reply.data.resize(std::max<size_t>(c.dataBytes, 10));
        EXPECT_EQ(data, reply.data);

        const Bytes all = frame.bytes();
        EXPECT_EQ(all[0], 0x05);
        EXPECT_EQ(all[1], 0x64);
        // For 25 data bytes: 2 + 16 + 15 + 2 × 2 = 37.
        EXPECT_EQ(all.size(), 2 + 16 + (c.lengthByte - 14) + 2 * c.chunkSizes.size());
    }
}
