// Reads by data mask on the demo line: reply and decoded sizes, plausible
// live values, growing counters, the error byte and the register clears.
#include <cmath>
#include <cstring>

#include "transducer_fixture.h"

namespace {

using pwtest::stat;
using pwtest::TransducerLine;

using TransducerMeasurements = TransducerLine;

// memcpy avoids misaligned and aliasing reads and takes the four bytes in host order.
float floatAt(const uint8_t *bytes, size_t at) {
    float value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

// Little-endian. The top byte is widened before shifting by 24, so a value of 0x80 or more never
// reaches the int sign bit.
uint32_t u32At(const uint8_t *bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

// Buffers are sized exactly, e.g. mask 0x0007 gives 24 raw bytes and 48 decoded (3 x 16). After
// the decoded read, ReplyDataReceived still equals the raw size, so decoding works on the same raw
// reply.
TEST_F(TransducerMeasurements, ReplyAndDecodedSizesByMask) {
    struct Row {
        uint16_t mask;
        uint32_t reply, decoded;
    };
    for (const Row r : {Row{0x0007, 24, 48}, Row{0x01FF, 126, 202}, Row{0x0600, 6, 20}, Row{0x7FFF, 142, 222}}) {
        SCOPED_TRACE(testing::Message() << std::hex << r.mask);
        uint8_t raw[256];
        ASSERT_EQ(ipcGetData(canal(), 1, r.mask, raw, r.reply), 1);
        EXPECT_EQ(stat(canal(), &PortStatistics::ReplyDataReceived), r.reply);
        uint8_t decoded[256];
        ASSERT_EQ(ipcGetRealData(canal(), 2, r.mask, decoded, r.decoded), 1);
        EXPECT_EQ(stat(canal(), &PortStatistics::ReplyDataReceived), r.reply);
    }
}

// A raw buffer one byte short (125 of 126) is refused before any frame is sent.
TEST_F(TransducerMeasurements, SmallBuffersFailBeforeTheRead) {
    uint8_t buffer[256];
    line().clearJournal();
    EXPECT_EQ(ipcGetData(canal(), 1, 0x01FF, buffer, 125), 0);
    EXPECT_EQ(errGetLastError(), static_cast<uint32_t>(errBufferTooSmall));
    EXPECT_TRUE(commandsSent().empty());

    errClear();
    line().clearJournal();
    // The decoded size is checked only after the identity read, so 47 of 48 fails once
    // GET_IDENTITY has gone out.
    EXPECT_EQ(ipcGetRealData(canal(), 1, 0x0007, buffer, 47), 0);
    EXPECT_EQ(errGetLastError(), static_cast<uint32_t>(errBufferTooSmall));
    // The identity has been read, the data has not.
    EXPECT_EQ(commandsSent(), std::vector<uint8_t>{IO5309_CMD_GET_IDENTITY});
}

// Phases A, B, C and the frequency and state block, decoded: 3 x 16 + 14.
TEST_F(TransducerMeasurements, DemoDevicesShowRealisticValues) {
    for (uint8_t address : {1, 2}) {
        SCOPED_TRACE(int(address));
        uint8_t d[62];
        ASSERT_EQ(ipcGetRealData(canal(), address, 0x0087, d, sizeof d), 1);
        for (int phase = 0; phase < 3; ++phase) {
            const uint8_t *p = d + 16 * phase;
            EXPECT_NEAR(floatAt(p, 0), 2.5, 0.5);  // half of 5 A
            EXPECT_NEAR(floatAt(p, 4), 60, 1.0);   // 60 V inputs
            EXPECT_GT(floatAt(p, 8), 100);         // W, inductive load
            EXPECT_GT(floatAt(p, 12), 20);         // VAr
            const float cosPhi = floatAt(p, 8) / (floatAt(p, 0) * floatAt(p, 4));
            EXPECT_NEAR(cosPhi, 0.95, 0.04);
        }
        EXPECT_NEAR(floatAt(d, 48), 50.0, 0.1);  // Hz, in either model's form
    }
}

// One simulated hour must change the raw values and grow the counters.
TEST_F(TransducerMeasurements, ValuesMoveAndCountersGrowWithTime) {
    uint8_t before[24], after[24];
    ASSERT_EQ(ipcGetData(canal(), 1, 0x0007, before, sizeof before), 1);
    uint8_t energyBefore[24], energyAfter[24];
    ASSERT_EQ(ipcGetEnergy(canal(), 1, energyBefore), 1);

    device(1).advance(3600);
    ASSERT_EQ(ipcGetData(canal(), 1, 0x0007, after, sizeof after), 1);
    EXPECT_NE(std::memcmp(before, after, sizeof before), 0);
    ASSERT_EQ(ipcGetEnergy(canal(), 1, energyAfter), 1);
    // An hour of 3 x 60 V x 2.5 A at cos 0.955 is about 430 Wh, counted in 0.1 Wh.
    const uint32_t consumed = u32At(energyAfter, 0) - u32At(energyBefore, 0);
    // Counter 0 is in 0.1 Wh, so about 430 Wh reads as 4300.
    EXPECT_NEAR(consumed, 4300, 100);
    for (size_t counter = 1; counter < 4; ++counter)
        EXPECT_GE(u32At(energyAfter, 4 * counter), u32At(energyBefore, 4 * counter));
    // 3600 s at a pulse every 2 s gives 1800, and 3600 s at every 5 s gives 720.
    EXPECT_EQ(u32At(energyAfter, 16) - u32At(energyBefore, 16), 1800u);  // a pulse each 2 s
    EXPECT_EQ(u32At(energyAfter, 20) - u32At(energyBefore, 20), 720u);   // a pulse each 5 s
}

// The drop password moves from 0 to 4711. A reset with 0 is acknowledged but refused, so counter 0
// still holds its accumulated count.
TEST_F(TransducerMeasurements, CounterResetsNeedTheDropPassword) {
    ASSERT_EQ(ipcSetPasswordDrop(canal(), 1, 0, 4711), 1);
    uint8_t energy[24];
    ASSERT_EQ(ipcDropCountEnergy(canal(), 1, 0), 1);  // sent, but refused
    ASSERT_EQ(ipcGetEnergy(canal(), 1, energy), 1);
    EXPECT_GT(u32At(energy, 0), 1000u);

    ASSERT_EQ(ipcDropCountEnergy(canal(), 1, 4711), 1);
    ASSERT_EQ(ipcGetEnergy(canal(), 1, energy), 1);
    EXPECT_LT(u32At(energy, 0), 100u);    // what a moment adds
    EXPECT_GT(u32At(energy, 16), 1000u);  // pulses untouched

    // The pulse reset clears both pulse counters at offsets 16 and 20.
    ASSERT_EQ(ipcDropCountImpuls(canal(), 1, 4711), 1);
    ASSERT_EQ(ipcGetEnergy(canal(), 1, energy), 1);
    EXPECT_LT(u32At(energy, 16), 10u);
    EXPECT_LT(u32At(energy, 20), 10u);
}

// The clear goes out as a GET_DATA frame with every byte 0 except byte 8, 0x02.
TEST_F(TransducerMeasurements, ErrorByteUntilCleared) {
    uint8_t error = 0;
    ASSERT_EQ(ipcGetError(canal(), 1, &error), 1);
    EXPECT_EQ(error, 0x01);  // the restart after power-on
    line().clearJournal();
    ASSERT_EQ(ipcClearError(canal(), 1), 1);
    const auto frames = framesSent();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].command, IO5309_CMD_GET_DATA);
    EXPECT_EQ(frames[0].params, (std::array<uint8_t, 9>{0, 0, 0, 0, 0, 0, 0, 0, 0x02}));
    ASSERT_EQ(ipcGetError(canal(), 1, &error), 1);
    EXPECT_EQ(error, 0);
}

// The device stamp is the Unix time minus the fixed offset. Bytes 0-3 of the reply hold the Unix
// value again, and the SysTime keeps 02:30 unchanged by any zone rule.
TEST_F(TransducerMeasurements, FixedDataKeepsItsStampAsADeviceTime) {
    // 2024-03-31 02:30:00, an hour that summer time skips in many zones.
    const uint32_t stamp = 1711852200u - 946684800u;
    ASSERT_EQ(ipcFixData(canal(), 1, stamp), 1);
    uint8_t fixed[44];
    SysTime when{};
    ASSERT_EQ(ipcGetFixDataTM(canal(), 1, fixed, &when), 1);
    EXPECT_EQ(u32At(fixed, 0), 1711852200u);
    EXPECT_EQ(when.Year, 2024);
    EXPECT_EQ(when.Month, 3);
    EXPECT_EQ(when.Day, 31);
    EXPECT_EQ(when.Hour, 2);
    EXPECT_EQ(when.Minute, 30);
    EXPECT_EQ(when.DayOfWeek, 0);
    for (size_t phase = 0; phase < 3; ++phase) {
        // Phase voltages are 16-bit little-endian at bytes 6-7 of each 8-byte record from byte 4.
        // A value near 600 matches the 60 V inputs at ten counts per volt.
        const uint16_t voltage = fixed[4 + 8 * phase + 2] | fixed[4 + 8 * phase + 3] << 8;
        EXPECT_NEAR(voltage, 600, 10);
    }
    EXPECT_GT(u32At(fixed, 28), 1000u);  // active energy consumed
}

TEST_F(TransducerMeasurements, FixingStampedWithTheLocalTime) {
    line().clearJournal();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // timegm() on the local broken-down time treats local wall-clock time as if it were UTC. This
    // expects the broadcast fix to carry local time, shifted by the same offset, within 5 s.
    const int64_t expected = timegm(&local) - 946684800;
    ASSERT_EQ(ipcFixDataTM(canal(), IO5309_BROADCAST), 1);
    const auto frames = framesSent();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].command, IO5309_CMD_FIX_DATA);
    const auto &p = frames[0].params;
    EXPECT_NEAR(double(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24), double(expected), 5);
}

// Period 1 makes the device fix on minute boundaries, so 61 s later the stamp is newer and a
// multiple of 60.
TEST_F(TransducerMeasurements, AutomaticFixingEveryPeriodUntilBroken) {
    ASSERT_EQ(ipcSetTimeForFixData(canal(), 1, 1), 1);
    uint8_t fixed[44];
    ASSERT_EQ(ipcGetFixData(canal(), 1, fixed), 1);
    const uint32_t first = u32At(fixed, 0);
    device(1).advance(61);
    ASSERT_EQ(ipcGetFixData(canal(), 1, fixed), 1);
    EXPECT_GT(u32At(fixed, 0), first);
    EXPECT_EQ(u32At(fixed, 0) % 60, 0u);

    ASSERT_EQ(ipcBreakTimeForFixData(canal(), 1), 1);
    ASSERT_EQ(ipcCheckPresent(canal(), 1), 1);  // taken before the time moves on
    // After the break, 180 simulated seconds bring no new fix.
    const uint32_t last = u32At(fixed, 0);
    device(1).advance(180);
    ASSERT_EQ(ipcGetFixData(canal(), 1, fixed), 1);
    EXPECT_EQ(u32At(fixed, 0), last);
}

}  // namespace
