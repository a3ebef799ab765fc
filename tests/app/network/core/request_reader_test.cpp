// The server's request reader: requests in any pieces, the headers it
// refuses before reading on, and the answers it builds.
#include <gtest/gtest.h>

#include <vector>

#include "network/request_reader.h"

namespace {

using namespace pw::net;
namespace wire = io5309::net;

// Builds a whole request: the encoded header, then `parameterBytes` bytes counting up from `fill`
// (the cast wraps them at 256). With fill 1 and 20 bytes the parameters are 1..20, so byte 8 holds
// 9.
std::vector<uint8_t> request(NetHeader h, size_t parameterBytes, uint8_t fill = 0) {
    std::vector<uint8_t> b(wire::kHeaderSize);
    wire::encodeHeader(h, b.data());
    for (size_t i = 0; i < parameterBytes; ++i) b.push_back(static_cast<uint8_t>(fill + i));
    return b;
}

// Uses the header from `commandHeader` and sets only the parameter length. The default of 9
// matches the 9 parameter bytes most rows send.
NetHeader command(uint8_t cmd, uint32_t replyLength, uint32_t parameterLength = 9) {
    NetHeader h = wire::commandHeader(1, cmd, replyLength, 0, 0);
    h.parameterLength = parameterLength;
    return h;
}

// Feeds the bytes in pieces of `piece` and collects the requests.
struct Fed {
    std::vector<NetCommand> requests;
    // Set by the first Refused event; feeding stops there, so later bytes are never offered.
    bool refused = false;
};
// Feeds one piece at a time, calling `feed` again on the rest of the piece because `feed` reports
// in `used` how much it consumed. One call may stop at a request's end, leaving the next request's
// bytes in the same piece.
Fed feedAll(const std::vector<uint8_t> &bytes, size_t piece) {
    RequestReader reader;
    Fed fed;
    for (size_t at = 0; at < bytes.size() && !fed.refused;) {
        const size_t n = std::min(piece, bytes.size() - at);
        size_t done = 0;
        while (done < n) {
            size_t used = 0;
            const auto event = reader.feed(bytes.data() + at + done, n - done, &used);
            done += used;
            if (event == RequestReader::Event::Refused) {
                fed.refused = true;
                break;
            }
            // Copies the finished request at once, before the next `feed` call starts another.
            if (event == RequestReader::Event::Request) fed.requests.push_back(reader.request());
        }
        at += n;
    }
    return fed;
}

TEST(RequestReader, Table) {
    struct Row {
        const char *what;
        std::vector<uint8_t> bytes;
        size_t requests;
        bool refused;
    };
    // Twenty parameter bytes, then a second request. The second is found only if the reader
    // consumes all 20 declared bytes, not just 9.
    std::vector<uint8_t> twenty = request(command(8, 10, 20), 20, 1);
    const std::vector<uint8_t> next = request(command(7, 4), 9, 0x40);
    twenty.insert(twenty.end(), next.begin(), next.end());
    NetHeader badMagic = command(8, 10);
    badMagic.magic = wire::kMagicRegistration;
    // A parameter length of 256 is refused at the header, so the valid request after it is never
    // reported: 0 requests.
    std::vector<uint8_t> thenGood = request(command(8, 10, 256), 256);
    thenGood.insert(thenGood.end(), next.begin(), next.end());
    const Row rows[] = {
        {"one request", request(command(8, 10), 9), 1, false},
        {"parameter length 20, then another request", twenty, 2, false},
        {"parameter length 0", request(command(8, 10, 0), 0), 1, false},
        {"parameter length 255", request(command(8, 10, 255), 255), 1, false},
        {"parameter length 256", thenGood, 0, true},
        {"reply length 251", request(command(8, 251), 9), 1, false},
        {"reply length 252", request(command(8, 252), 9), 0, true},
        {"registration magic", request(badMagic, 85), 0, true},
        {"header cut short", std::vector<uint8_t>(35, 0x2A), 0, false},
    };
    // Each row goes in as a single piece. For 35 bytes of one value, the reader neither reports a
    // request nor refuses; it waits for more.
    for (const Row &row : rows) {
        const Fed fed = feedAll(row.bytes, row.bytes.size());
        EXPECT_EQ(fed.requests.size(), row.requests) << row.what;
        EXPECT_EQ(fed.refused, row.refused) << row.what;
    }
    // The first request's parameters start at 1 (index 8 is 1 + 8), and the second starts at its
    // own fill of 0x40. This shows that no bytes of one request leak into the other.
    const Fed fed = feedAll(twenty, twenty.size());
    ASSERT_EQ(fed.requests.size(), 2u);
    EXPECT_EQ(fed.requests[0].parameters[0], 1);
    EXPECT_EQ(fed.requests[0].parameters[8], 9) << "only the first 9 parameter bytes";
    EXPECT_EQ(fed.requests[1].header.command, 7);
    EXPECT_EQ(fed.requests[1].parameters[0], 0x40);
}

// Every piece size from 1 byte to the whole stream must give the same two requests. The second
// uses reply length 251, the largest accepted, with fill 0x80, so its byte 8 is 0x88.
TEST(RequestReader, SplitAtEveryByte) {
    std::vector<uint8_t> bytes = request(command(8, 10, 20), 20, 1);
    const std::vector<uint8_t> second = request(command(35, 251), 9, 0x80);
    bytes.insert(bytes.end(), second.begin(), second.end());
    for (size_t piece = 1; piece <= bytes.size(); ++piece) {
        const Fed fed = feedAll(bytes, piece);
        ASSERT_EQ(fed.requests.size(), 2u) << "pieces of " << piece;
        EXPECT_FALSE(fed.refused);
        EXPECT_EQ(fed.requests[0].parameters[8], 9);
        EXPECT_EQ(fed.requests[1].header.replyLength, 251u);
        EXPECT_EQ(fed.requests[1].parameters[8], 0x88);
    }
}

// The three feeds cover 1 + 40 + 4 = 45 bytes, the request's full length. The reader counts as in
// a request from its first byte until the last parameter byte arrives.
TEST(RequestReader, BegunRequestIsKnown) {
    RequestReader reader;
    EXPECT_FALSE(reader.inRequest());
    const std::vector<uint8_t> bytes = request(command(8, 10), 9);
    size_t used = 0;
    reader.feed(bytes.data(), 1, &used);
    EXPECT_TRUE(reader.inRequest());
    reader.feed(bytes.data() + 1, 40, &used);
    EXPECT_TRUE(reader.inRequest()) << "parameters still to come";
    EXPECT_EQ(reader.feed(bytes.data() + 41, 4, &used), RequestReader::Event::Request);
    EXPECT_FALSE(reader.inRequest());
}

// Address 0xFF may run but 0x100 may not; flags 7 may run but 8 may not. `answerTo` zeroes both
// pointers in the reply header. On success it sets result 1 and appends the reply bytes. On
// failure, or with reply length 0, the answer is the header alone.
TEST(RequestReader, WhatRunsAndWhatAnswers) {
    NetCommand c;
    c.header = command(8, 10);
    EXPECT_TRUE(c.runnable());
    c.header.address = 0x100;
    EXPECT_FALSE(c.runnable());
    c.header.address = 0xFF;
    c.header.flags = 8;
    EXPECT_FALSE(c.runnable());
    c.header.flags = 7;
    EXPECT_TRUE(c.runnable());

    NetHeader h = command(8, 10);
    h.parameterPointer = 0x1234;
    h.replyPointer = 0x5678;
    const uint8_t reply[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<uint8_t> ok = answerTo(h, true, reply);
    ASSERT_EQ(ok.size(), wire::kHeaderSize + 10);
    EXPECT_EQ(wire::decodeHeader(ok.data()).result, 1u);
    EXPECT_EQ(wire::decodeHeader(ok.data()).parameterPointer, 0u);
    EXPECT_EQ(wire::decodeHeader(ok.data()).replyPointer, 0u);
    EXPECT_EQ(ok.back(), 10);
    const std::vector<uint8_t> failed = answerTo(h, false, reply);
    EXPECT_EQ(failed.size(), wire::kHeaderSize);
    EXPECT_EQ(wire::decodeHeader(failed.data()).result, 0u);
    EXPECT_EQ(answerTo(command(5, 0), true, nullptr).size(), wire::kHeaderSize);
}

}  // namespace
