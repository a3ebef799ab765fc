// Line speed changes: the pause after the command, unknown rates, and the
// device that answers only at its new speed.
#include "transducer_fixture.h"

namespace {

using pwtest::SleepRecorder;
using pwtest::TransducerLine;

class TransducerSpeed : public TransducerLine {
protected:
    std::string devices() override { return "transducer 01 19200 model=0x17\n"; }
    uint32_t canalSpeed() override { return 19200; }
};

TEST_F(TransducerSpeed, PauseFollowsTheLineSpeedBeforeTheChange) {
    struct Row {
        uint32_t lineSpeed;
        uint32_t pauseMs;
    };
    // (19200 / line speed) x 18 + 10, in whole numbers.
    for (const Row r : {Row{19200, 28}, Row{1200, 298}, Row{9600, 46}, Row{4800, 82}, Row{38400, 10}}) {
        ASSERT_EQ(comSetSpeed(canal(), r.lineSpeed), 1);
        SleepRecorder::clear();
        ASSERT_EQ(ipcSetSpeed(canal(), 0x40, 9600), 1) << r.lineSpeed;
        EXPECT_EQ(SleepRecorder::pauses(), std::vector<uint32_t>{r.pauseMs}) << r.lineSpeed;
        EXPECT_EQ(comGetSpeed(canal()), r.lineSpeed);
    }
}

TEST_F(TransducerSpeed, UnknownRateSendsNothing) {
    line().clearJournal();
    for (uint32_t baud : {300u, 76600u, 0u}) {
        errClear();
        EXPECT_EQ(ipcSetSpeed(canal(), 1, baud), 0) << baud;
        EXPECT_EQ(errGetLastError(), static_cast<uint32_t>(errBadParameter)) << baud;
    }
    EXPECT_EQ(ipcSetCanalSpeed(canal(), 300), 0);
    EXPECT_EQ(comGetSpeed(canal()), 19200u);
    EXPECT_TRUE(commandsSent().empty());
}

TEST_F(TransducerSpeed, DeviceAnswersOnlyAtItsNewSpeed) {
    line().clearJournal();
    ASSERT_EQ(ipcSetSpeed(canal(), 1, 4800), 1);
    ASSERT_TRUE(line().waitForFrames(2, 2000));
    const auto frames = line().journal();
    EXPECT_EQ(frames[0].command, IO5309_CMD_ACCESS);
    EXPECT_EQ(frames[1].command, IO5309_CMD_SET_SPEED);
    EXPECT_EQ(frames[1].params[0], 3);  // the device's code of 4800
    EXPECT_EQ(ipcCheckPresent(canal(), 1), 0);
    ASSERT_EQ(comSetSpeed(canal(), 4800), 1);
    EXPECT_EQ(ipcCheckPresent(canal(), 1), 1);
}

// The pause after the speed command lasts until the line has taken it,
// however slowly the simulator runs, instead of a fixed time.
devsim::Line *gPausedLine = nullptr;
void waitForTheSpeedCommand(uint32_t) { gPausedLine->waitForFrames(2, 2000); }

TEST_F(TransducerSpeed, CanalSpeedMovesDevicesAndCanalTogether) {
    line().clearJournal();
    gPausedLine = &line();
    xSetSleepHook(&waitForTheSpeedCommand);
    const int result = ipcSetCanalSpeed(canal(), 57600);
    SleepRecorder::install();
    ASSERT_EQ(result, 1);
    EXPECT_EQ(comGetSpeed(canal()), 57600u);
    EXPECT_EQ(device(1).baud(), 57600u);
    EXPECT_EQ(ipcCheckPresent(canal(), 1), 1);
}

TEST_F(TransducerSpeed, DeviceIgnoresASpeedChangeWithoutTheAccessOpening) {
    const uint8_t params[9] = {2};
    ASSERT_EQ(ipcCmdRun(canal(), 1, IO5309_CMD_SET_SPEED, params, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(ipcCheckPresent(canal(), 1), 1);
    EXPECT_EQ(device(1).baud(), 19200u);
}

}  // namespace
