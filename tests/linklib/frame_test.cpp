// Checksum and request bytes, checked in memory and on the simulated line.
#include <gtest/gtest.h>

#include <cstring>

#include "frame.h"
#include "sim_fixture.h"

namespace {

// Fixed inputs pin the checksum; an empty range with a null pointer must give 0.
TEST(FrameCrc, KnownValues) {
    const uint8_t abc[] = {0x61, 0x62, 0x63};
    const uint8_t high[] = {0x80};
    EXPECT_EQ(io5309::frameCrc(abc, 3), 0x4BCA);
    EXPECT_EQ(io5309::frameCrc(high, 1), 0x6BC5);
    EXPECT_EQ(io5309::frameCrc(nullptr, 0), 0);
}

// For addresses 1 and 255 the 16 head bytes carry only the start bytes, the address and command 8;
// the last two bytes differ as the checksum changes.
TEST(FrameCrc, RequestBytes) {
    struct Case {
        uint16_t address;
        uint8_t last2[2];
    };
    const Case cases[] = {{1, {0xcd, 0xa4}}, {255, {0x62, 0xe3}}};
    for (const Case &c : cases) {
        uint8_t frame[18];
        io5309::buildRequest(frame, c.address, 8, nullptr);
        // The unlisted bytes 7 to 15 are zero, as a null parameter pointer must give.
        const uint8_t head[16] = {0x05, 0x64, 0, 0, static_cast<uint8_t>(c.address), 0, 0x08};
        EXPECT_EQ(std::memcmp(frame, head, 16), 0) << c.address;
        EXPECT_EQ(frame[16], c.last2[0]) << c.address;
        EXPECT_EQ(frame[17], c.last2[1]) << c.address;
    }
}

class FrameOnLine : public pwtest::SimLineTest {};

TEST_F(FrameOnLine, RequestReachesTheLineByteForByte) {
    const PortHandle h = openLine();
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    uint8_t params[9] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
    uint8_t reply[10];
    ASSERT_EQ(ipcCmdRun(h, 1, 8, params, reply, sizeof reply, 0, 0), 1);
    // The simulator's journal must hold exactly the one frame, identical to buildRequest's output,
    // with a good checksum, at 9600 baud.
    const auto journal = line().journal();
    ASSERT_EQ(journal.size(), 1u);
    uint8_t expected[18];
    io5309::buildRequest(expected, 1, 8, params);
    EXPECT_EQ(std::memcmp(journal[0].bytes.data(), expected, 18), 0);
    EXPECT_TRUE(journal[0].crcOk);
    EXPECT_EQ(journal[0].baud, 9600u);
}

}  // namespace
