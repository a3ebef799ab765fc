// Reply sizes of a data mask and the decoding of whole masked replies.
#include "io5309.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct MaskSizes {
    uint16_t mask;
    uint32_t replyBytes;
    uint32_t decodedBytes;
};

TEST(DataMask, ReplyAndDecodedSizes) {
    const MaskSizes cases[] = {
        {0x0000, 0, 0},     {0x0007, 24, 48},  // three phase groups
        {0x01FF, 126, 202},                    // phases, energy, frequency and state, fixed data
        {0x0180, 54, 82},   {0x0400, 4, 16},   // device time becomes a calendar record
        {0x0600, 6, 20},    {0x0800, 2, 0},    // in the reply, never decoded
        {0x1000, 0, 0},                        // status is sized by its type, not by the mask
        {0x7FFF, 142, 222},                    // every group
        {0xFFFF, 142, 222},                    // bit 15 selects nothing
    };
    for (const MaskSizes &c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(datGetDataSize(c.mask), c.replyBytes);
        EXPECT_EQ(datGetRealDataSize(c.mask), c.decodedBytes);
    }
}

TEST(DataMask, CheckAcceptsExactlyOneGroup) {
    const std::pair<uint16_t, int> cases[] = {
        {0x0001, 1}, {0x0400, 1}, {0x4000, 1}, {0x0000, 0}, {0x0003, 0}, {0x8000, 0}, {0x8001, 0}, {0xFFFF, 0},
    };
    for (const auto &[mask, expected] : cases) EXPECT_EQ(datCheckDataMask(mask), expected) << std::hex << mask;
}

float floatAt(const std::vector<uint8_t> &bytes, size_t offset) {
    float value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

uint32_t u32At(const std::vector<uint8_t> &bytes, size_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Decodes `reply` into a buffer with guard bytes after the decoded size, and
// checks that nothing past the decoded size was written.
std::vector<uint8_t> decode(const std::vector<uint8_t> &reply, uint16_t mask, uint32_t model) {
    EXPECT_EQ(reply.size(), datGetDataSize(mask));
    const size_t size = datGetRealDataSize(mask);
    std::vector<uint8_t> out(size + 16, 0xCC);
    datGetTrueData(out.data(), reply.data(), mask, model);
    for (size_t i = size; i < out.size(); ++i) EXPECT_EQ(out[i], 0xCC) << "written past the decoded record at " << i;
    out.resize(size);
    return out;
}

// One phase group, then the 14-byte state group that leaves every later
// float unaligned, then analog input, device time and an undecoded group.
TEST(DataMask, DecodesSignedPowersAndUnalignedGroups) {
    const std::vector<uint8_t> reply = {
        0xD2, 0x04, 0x98, 0x08, 0x24, 0xFA, 0xFF, 0xFF,  // I 1234, U 2200, P -1500, Q -1
        0x00, 0xC0, 0x0F, 0x01, 0x02, 0x03, 0x04,        // frequency 49152, five state bytes
        0xE8, 0x03, 0x5A,                                // analog 1000, error byte
        0xD0, 0x07,                                      // analog input group 2000
        0xF0, 0xBF, 0x3F, 0x0C,                          // 2006-07-06 12:34:56 since 2000
        0xEE, 0xEE,                                      // bit 11, left unread
    };
    const auto out = decode(reply, 0x0E81, 3);

    EXPECT_FLOAT_EQ(floatAt(out, 0), 1.234f);
    EXPECT_FLOAT_EQ(floatAt(out, 4), 220.0f);
    EXPECT_FLOAT_EQ(floatAt(out, 8), -150.0f);
    EXPECT_FLOAT_EQ(floatAt(out, 12), -0.1f);

    EXPECT_FLOAT_EQ(floatAt(out, 16), 50.0f);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 20, out.begin() + 25), (std::vector<uint8_t>{0x0F, 1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(floatAt(out, 25), 5.442745582123411f);
    EXPECT_EQ(out[29], 0x5A);

    EXPECT_FLOAT_EQ(floatAt(out, 30), 10.885491164246822f);

    SysTime time;  // packed: fields are checked as values (+)
    std::memcpy(&time, out.data() + 34, sizeof time);
    EXPECT_EQ(+time.Year, 2006);
    EXPECT_EQ(+time.Month, 7);
    EXPECT_EQ(+time.Day, 6);
    EXPECT_EQ(+time.DayOfWeek, 4);  // Thursday
    EXPECT_EQ(+time.Hour, 12);
    EXPECT_EQ(+time.Minute, 34);
    EXPECT_EQ(+time.Second, 56);
    EXPECT_EQ(+time.Milliseconds, 0);
}

// Frequency follows the model code; the analog value in the state group
// keeps the classic scaling even on models whose own analog scaling differs.
TEST(DataMask, StateGroupFrequencyFollowsModel) {
    const std::vector<uint8_t> reply = {0x50, 0xC3, 0, 0, 0, 0, 0, 0xE8, 0x03, 0};
    const auto model18 = decode(reply, 0x0080, 0x18);
    EXPECT_FLOAT_EQ(floatAt(model18, 0), 50.0f);
    EXPECT_FLOAT_EQ(floatAt(model18, 9), 5.442745582123411f);
    EXPECT_FLOAT_EQ(floatAt(decode(reply, 0x0080, 0x20), 0), 0.0f);
}

TEST(DataMask, EnergyCopiedAndFixedDataDecoded) {
    std::vector<uint8_t> reply(24);
    for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(i + 1);
    const std::vector<uint8_t> fixed = {
        0x78, 0x56, 0x34, 0x12,                          // fixing time, copied
        0x10, 0x27, 0x64, 0x00, 0x0A, 0x00, 0xF6, 0xFF,  // A: 10 A, 10 V, 1, -1
        0,    0,    0,    0,    0,    0,    0,    0,     // B
        0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F,  // C: 65.535 A, 6553.5 V, -3276.8, 3276.7
        1,    0,    0,    0,    2,    0,    0,    0,    3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
    };
    reply.insert(reply.end(), fixed.begin(), fixed.end());
    const auto out = decode(reply, 0x0140, 3);

    EXPECT_TRUE(std::equal(reply.begin(), reply.begin() + 24, out.begin()));
    EXPECT_EQ(u32At(out, 24), 0x12345678u);
    EXPECT_FLOAT_EQ(floatAt(out, 28), 10.0f);
    EXPECT_FLOAT_EQ(floatAt(out, 32), 10.0f);
    EXPECT_FLOAT_EQ(floatAt(out, 36), 1.0f);
    EXPECT_FLOAT_EQ(floatAt(out, 40), -1.0f);
    EXPECT_FLOAT_EQ(floatAt(out, 60), 65.535f);
    EXPECT_FLOAT_EQ(floatAt(out, 64), 6553.5f);
    EXPECT_FLOAT_EQ(floatAt(out, 68), -3276.8f);
    EXPECT_FLOAT_EQ(floatAt(out, 72), 3276.7f);
    EXPECT_EQ(u32At(out, 76), 1u);
    EXPECT_EQ(u32At(out, 80), 2u);
    EXPECT_EQ(u32At(out, 84), 3u);
    EXPECT_EQ(u32At(out, 88), 0xFFFFFFFFu);
}

// The largest device time, 0xFFFFFFFF seconds after 2000, lies past 2106:
// it must not wrap around to an early date.
TEST(DataMask, DeviceTimeBeyond32BitsSince1970) {
    const auto out = decode({0xFF, 0xFF, 0xFF, 0xFF}, 0x0400, 0x17);
    SysTime time;
    std::memcpy(&time, out.data(), sizeof time);
    EXPECT_EQ(+time.Year, 2136);
    EXPECT_EQ(+time.Month, 2);
    EXPECT_EQ(+time.Day, 7);
}

}  // namespace
