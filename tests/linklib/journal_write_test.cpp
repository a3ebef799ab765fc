// Appending records and clearing journals on the simulated "-17" (drop
// password 0): record sizes the request can carry, clears the device
// ignores or that leave records, and the curve configuration.
#include "transducer_fixture.h"

namespace {

using devsim::TransducerJournal;
using pwtest::SleepRecorder;
using pwtest::TransducerLine;

using JournalWrite = TransducerLine;
using JournalClear = TransducerLine;
using CurveCommands = TransducerLine;

size_t countOf(const std::vector<uint8_t> &commands, uint8_t command) {
    return std::count(commands.begin(), commands.end(), command);
}

TEST_F(JournalWrite, RecordSizesMustBeTheDevicesAndFitTheRequest) {
    struct Case {
        uint8_t deviceSize, callerSize;
        int result;
    };
    const Case cases[] = {{6, 6, 1}, {7, 7, 1}, {6, 5, 0}, {6, 7, 0}, {8, 8, 0}, {0, 0, 0}};
    const uint8_t records[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {11, 12, 13, 14, 15, 16, 17, 18}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "device " << int(c.deviceSize) << " caller " << int(c.callerSize));
        device(1).setJournal(JOURNAL_ZONES, TransducerJournal(c.deviceSize, 16, TransducerJournal::WithPassword));
        line().clearJournal();
        SleepRecorder::clear();
        errClear();
        // Two records packed at the caller's size.
        uint8_t packed[16];
        std::copy_n(records[0], c.callerSize, packed);
        std::copy_n(records[1], c.callerSize, packed + c.callerSize);
        EXPECT_EQ(ipcMWriteSized(canal(), 1, JOURNAL_ZONES, packed, c.callerSize, 2), c.result);
        const auto commands = commandsSent();
        if (!c.result) {
            EXPECT_EQ(errGetLastError(), uint32_t(errBadParameter));
            EXPECT_EQ(countOf(commands, IO5309_CMD_WRITE_JOURNAL), 0u);
            continue;
        }
        EXPECT_EQ(SleepRecorder::pauses(), (std::vector<uint32_t>{200, 200}));
        const TransducerJournal written = device(1).journal(JOURNAL_ZONES);
        ASSERT_EQ(written.size(), 2u);
        // Every byte arrives, the last one too; the newest comes first.
        EXPECT_EQ(written.at(0), TransducerJournal::Record(records[1], records[1] + c.callerSize));
        EXPECT_EQ(written.at(1), TransducerJournal::Record(records[0], records[0] + c.callerSize));
    }
}

TEST_F(JournalWrite, WithoutASizeTheDevicesSizeIsTaken) {
    const uint8_t records[14] = {1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 16, 17};
    device(1).setJournal(JOURNAL_ZONES, TransducerJournal(7, 16, TransducerJournal::WithPassword));
    ASSERT_EQ(ipcMWrite(canal(), 1, JOURNAL_ZONES, records, 2), 1);
    EXPECT_EQ(countOf(commandsSent(), IO5309_CMD_WRITE_JOURNAL), 2u);
    EXPECT_EQ(device(1).journal(JOURNAL_ZONES).at(0), TransducerJournal::Record(records + 7, records + 14));
    // Records of 8 bytes do not fit one request: refused, nothing written.
    device(1).setJournal(JOURNAL_ZONES, TransducerJournal(8, 16, TransducerJournal::WithPassword));
    line().clearJournal();
    errClear();
    EXPECT_EQ(ipcMWrite(canal(), 1, JOURNAL_ZONES, records, 1), 0);
    EXPECT_EQ(errGetLastError(), uint32_t(errBadParameter));
    EXPECT_EQ(countOf(commandsSent(), IO5309_CMD_WRITE_JOURNAL), 0u);
}

TEST_F(JournalClear, ClearsTheDeviceIgnoresOrThatLeaveRecordsFail) {
    // A wrapped journal whose write position is back at 0: its record count
    // reads 0 although it is full.
    TransducerJournal wrapped(16, 10, TransducerJournal::WithPassword);
    for (int i = 0; i < 20; ++i) wrapped.append(TransducerJournal::Record(16, uint8_t(i)), 8e8);
    device(1).setJournal(JOURNAL_POWER_LIMIT, wrapped);
    uint16_t count = 99;
    uint32_t bytes = 0;
    ASSERT_EQ(ipcMGetInfoSize(canal(), 1, JOURNAL_POWER_LIMIT, &count, &bytes), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ipcMClear(canal(), 1, JOURNAL_POWER_LIMIT, 1234), 0);  // wrong password: ignored
    EXPECT_EQ(device(1).journal(JOURNAL_POWER_LIMIT).size(), 10u);
    EXPECT_EQ(ipcMClear(canal(), 1, JOURNAL_POWER_LIMIT, 0), 1);
    EXPECT_EQ(device(1).journal(JOURNAL_POWER_LIMIT).size(), 0u);

    // A journal that cannot be cleared keeps its records.
    EXPECT_EQ(ipcMClear(canal(), 1, JOURNAL_POWER_ON_OFF, 0), 0);
    // The time slices keep the slice in progress: one record is a clear.
    EXPECT_EQ(ipcMClear(canal(), 1, JOURNAL_TIME_SLICES, 0), 1);
    EXPECT_EQ(device(1).journal(JOURNAL_TIME_SLICES).size(), 1u);
    // Two records left are not.
    device(1).leaveOnClear(JOURNAL_EMERGENCIES, 2);
    EXPECT_EQ(ipcMClear(canal(), 1, JOURNAL_EMERGENCIES, 0), 0);

    // A tariff table must be empty after its own clear.
    device(1).leaveOnClear(JOURNAL_SEASONS, 1);
    EXPECT_EQ(ipcMTClear(canal(), 1, JOURNAL_SEASONS), 0);
    device(1).leaveOnClear(JOURNAL_SEASONS, 0);
    EXPECT_EQ(ipcMTClear(canal(), 1, JOURNAL_SEASONS), 1);
    EXPECT_EQ(device(1).journal(JOURNAL_SEASONS).size(), 0u);
}

TEST_F(JournalClear, ClearAllStopsAtTheFirstFailure) {
    device(1).leaveOnClear(JOURNAL_MONTHLY_ENERGY, 3);
    line().clearJournal();
    SleepRecorder::clear();
    uint32_t failed = 0;
    EXPECT_EQ(ipcMClearAll(canal(), 1, 0, &failed), 0);
    EXPECT_EQ(failed, uint32_t(JOURNAL_MONTHLY_ENERGY));
    std::vector<uint8_t> cleared;
    for (const auto &frame : framesSent())
        if (frame.command == IO5309_CMD_CLEAR_JOURNAL) cleared.push_back(frame.params[0]);
    EXPECT_EQ(cleared, (std::vector<uint8_t>{1, 4, 9, 10}));
    EXPECT_EQ(device(1).journal(JOURNAL_DAILY_ENERGY).size(), 0u);
    EXPECT_GT(device(1).journal(JOURNAL_YEARLY_ENERGY).size(), 0u);
    // 100 ms after each clear, 100 ms between the journals.
    EXPECT_EQ(SleepRecorder::pauses(), (std::vector<uint32_t>{100, 100, 100, 100, 100, 100, 100}));

    device(1).leaveOnClear(JOURNAL_MONTHLY_ENERGY, 0);
    EXPECT_EQ(ipcMClearAll(canal(), 1, 0, &failed), 1);
    EXPECT_EQ(failed, 0u);
}

TEST_F(CurveCommands, TimeSliceConfigurationStopMaskAndState) {
    uint8_t frames[IO5309_CURVE_FRAMES_SIZE] = {};
    ASSERT_EQ(ipcGetConfigFrames(canal(), 1, frames), 1);
    EXPECT_EQ(frames[0], 3);
    EXPECT_EQ(frames[1], 15);
    line().clearJournal();
    for (uint8_t type : {0, 4}) {
        errClear();
        const uint8_t bad[3] = {type, 30, 0};
        EXPECT_EQ(ipcSetConfigFrames(canal(), 1, bad), 0);
        EXPECT_EQ(errGetLastError(), uint32_t(errBadParameter));
    }
    EXPECT_TRUE(framesSent().empty());
    const uint8_t two[3] = {2, 30, 0};
    ASSERT_EQ(ipcSetConfigFrames(canal(), 1, two), 1);
    ASSERT_EQ(ipcGetConfigFrames(canal(), 1, frames), 1);
    EXPECT_EQ(frames[0], 2);
    EXPECT_EQ(frames[1], 30);
    JournalInfo info{};
    ASSERT_EQ(ipcMGetInfo2(canal(), 1, JOURNAL_TIME_SLICES, &info), 1);
    EXPECT_EQ(info.Raw[4], 4 + 2 * 3 + 1);  // time, two 24-bit values, status

    const uint8_t mask[2] = {0x21, 0x84};
    ASSERT_EQ(ipcSetStopWriteCurveMask(canal(), 1, mask), 1);
    uint8_t read[2] = {};
    ASSERT_EQ(ipcGetStopWriteCurveMask(canal(), 1, read), 1);
    EXPECT_EQ(read[0], 0x21);
    EXPECT_EQ(read[1], 0x84);

    uint8_t params[IO5309_CURVE_PARAM_SIZE] = {0xEE, 0xEE, 0xEE};
    ASSERT_EQ(ipcGetExtendCurveParam(canal(), 1, params), 1);
    EXPECT_EQ(params[0], 2);     // buffer being written
    EXPECT_EQ(params[2], 0x03);  // buffers 0 and 1 hold stopped curves
    ASSERT_EQ(ipcRestoreCrashCurve(canal(), 1), 1);
    ASSERT_EQ(ipcGetExtendCurveParam(canal(), 1, params), 1);
    EXPECT_EQ(params[2], 0);
    uint8_t state[2] = {0xFF, 0xFF};
    ASSERT_EQ(ipcGetSensorState(canal(), 1, state), 1);
    EXPECT_EQ(state[1] & 0xC0, 0);
}

TEST_F(CurveCommands, CurveBlocksHoldAThreePhaseWaveform) {
    // Three blocks, 60 samples: almost two periods of 50 Hz. Block 1 is the
    // newest, so blocks 3, 2, 1 give the samples in the order taken.
    std::vector<int16_t> ua, ub, ia;
    for (uint16_t block = 3; block >= 1; --block) {
        uint8_t out[IO5309_CURVE_BLOCK_SIZE];
        ASSERT_EQ(ipcGetFormCurve(canal(), 1, block, out, block == 3, 2), 1);
        for (int s = 0; s < 20; ++s) {
            const uint8_t *sample = out + s * IO5309_CURVE_SAMPLE_SIZE;
            ua.push_back(int16_t(sample[0] | sample[1] << 8));
            ia.push_back(int16_t(sample[2] | sample[3] << 8));
            ub.push_back(int16_t(sample[4] | sample[5] << 8));
        }
    }
    SensorType type{};
    ASSERT_EQ(ipcGetType(canal(), 1, &type), 1);
    const auto peak = [](const std::vector<int16_t> &v) {
        int most = 0;
        for (int16_t x : v) most = std::max(most, std::abs(int(x)));
        return most;
    };
    // The peak of phase A is the nominal voltage's (60 V) times sqrt 2.
    EXPECT_NEAR(datGetTrueVoltageForCurve(int16_t(peak(ua)), &type), 60 * 1.414, 6);
    EXPECT_GT(datGetTrueCurrentForCurve(int16_t(peak(ia)), &type), 1.0);
    // Positive and negative half-waves; phase B is not phase A.
    EXPECT_GT(*std::max_element(ua.begin(), ua.end()), 0);
    EXPECT_LT(*std::min_element(ua.begin(), ua.end()), 0);
    EXPECT_NE(ua, ub);
    // In order, the wave runs on smoothly across the block boundaries: 32
    // samples a period step at most 2 pi / 32 of the peak.
    for (size_t s = 1; s < ua.size(); ++s) EXPECT_LE(std::abs(ua[s] - ua[s - 1]), peak(ua) / 4) << "sample " << s;
    uint8_t out[IO5309_CURVE_BLOCK_SIZE];
    EXPECT_EQ(ipcGetFormCurve(canal(), 1, 1, out, 0, 4), 0);  // only four buffers
}

// The demo's frozen buffers: a "-17" buffer shows its fault the records
// kept after a stop (1000) before its end, and its soft >= 10 stores a few
// voltage A codes with bit 14 flipped; the "-18" has every buffer frozen,
// so its recording has stopped.
TEST_F(CurveCommands, FrozenBuffersShowTheFaultBeforeTheirEnd) {
    const auto block = [&](uint16_t address, uint16_t b, uint8_t buffer) {
        std::vector<int16_t> codes(IO5309_CURVE_BLOCK_SIZE / 2);
        uint8_t out[IO5309_CURVE_BLOCK_SIZE];
        EXPECT_EQ(ipcGetFormCurve(canal(), address, b, out, 0, buffer), 1);
        for (size_t i = 0; i < codes.size(); ++i) codes[i] = int16_t(out[2 * i] | out[2 * i + 1] << 8);
        return codes;
    };
    const auto peakCurrentA = [](const std::vector<int16_t> &codes) {
        int most = 0;
        for (size_t s = 0; s < codes.size(); s += 6) most = std::max(most, std::abs(int(codes[s + 1])));
        return most;
    };
    // 1000 records before the end is where block 50 starts.
    EXPECT_GT(peakCurrentA(block(1, 50, 0)), 2 * peakCurrentA(block(1, 51, 0)));
    EXPECT_GT(peakCurrentA(block(1, 49, 0)), 2 * peakCurrentA(block(1, 51, 0)));

    const auto flipped = [](const std::vector<int16_t> &codes) {
        std::vector<size_t> at;
        for (size_t s = 0; s < codes.size(); s += 6) {
            const uint16_t ua = uint16_t(codes[s]);
            if ((ua >> 14 & 1) != (ua >> 15 & 1)) at.push_back(s / 6);
        }
        return at;
    };
    EXPECT_EQ(flipped(block(1, 2, 0)), std::vector<size_t>{10});  // 30 samples before the end
    EXPECT_TRUE(flipped(block(1, 1, 0)).empty());
    EXPECT_TRUE(flipped(block(1, 2, 2)).empty());  // the buffer being written
    EXPECT_TRUE(flipped(block(2, 2, 0)).empty());  // the "-18"

    uint8_t params[IO5309_CURVE_PARAM_SIZE] = {};
    uint8_t state[2] = {};
    ASSERT_EQ(ipcGetExtendCurveParam(canal(), 2, params), 1);
    EXPECT_EQ(params[2], 0x0F);
    ASSERT_EQ(ipcGetSensorState(canal(), 2, state), 1);
    EXPECT_EQ(state[1] & 0xC0, 0x80);

    // The test knobs: another controller reading; a resume the device
    // takes but does not carry out.
    device(2).setCurveReadByOther(true);
    device(2).ignoreCurveResume(true);
    ASSERT_EQ(ipcRestoreCrashCurve(canal(), 2), 1);
    ASSERT_EQ(ipcGetSensorState(canal(), 2, state), 1);
    EXPECT_EQ(state[1] & 0xC0, 0xC0);
    device(2).setCurveReadByOther(false);
    device(2).ignoreCurveResume(false);
    ASSERT_EQ(ipcRestoreCrashCurve(canal(), 2), 1);
    ASSERT_EQ(ipcGetSensorState(canal(), 2, state), 1);
    EXPECT_EQ(state[1] & 0xC0, 0);
    device(2).setFrozenBuffers(0x0F);
    ASSERT_EQ(ipcGetSensorState(canal(), 2, state), 1);
    EXPECT_EQ(state[1] & 0x80, 0x80);
}

}  // namespace
