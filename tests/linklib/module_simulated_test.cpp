// The simulated modules behave as their windows expect, driven through the
// library: output operations and holds, inputs and counters, ramps, the
// thermocouple table, the indicator text, sensors, positions, adjustment,
// the converter, and writes refused without the access opening.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "devsim/modules/adjustment.h"
#include "devsim/modules/analog_input.h"
#include "devsim/modules/analog_output.h"
#include "devsim/modules/discrete_input.h"
#include "devsim/modules/discrete_output.h"
#include "devsim/modules/indicator.h"
#include "devsim/modules/interface_converter.h"
#include "devsim/modules/position_indicator.h"
#include "devsim/transducer.h"
#include "io5309_protocol.h"
#include "sim_fixture.h"

namespace {

using namespace std::chrono_literals;

// Fixture for the module tests: SetUp opens one simulated line and keeps its handle in h_ for
// every library call, settle waits for the devices to catch up, and module reaches a simulated
// device directly so a test can drive or inspect its state without sending frames.
class SimulatedModules : public pwtest::SimLineTest {
protected:
    void SetUp() override {
        SimLineTest::SetUp();
        h_ = openLine();
        // A fatal failure in SetUp stops gtest from running the test body, so no test runs with an
        // invalid handle.
        ASSERT_NE(h_, IO5309_INVALID_HANDLE);
    }
    // Waits until the devices have acted on every frame sent so far (a
    // command without a reply returns before the module has seen it).
    void settle() { ASSERT_TRUE(line().waitForFrames(pwtest::stat(h_, &PortStatistics::FramesSent), 2000)); }
    // The caller must name an address where a device of type T sits; the returned reference gives
    // the test the device's own state, apart from anything the library reports.
    template <class T>
    T &module(uint8_t address) {
        return *dynamic_cast<T *>(line().device(address));
    }
    // Stays invalid until SetUp has opened the line.
    PortHandle h_ = IO5309_INVALID_HANDLE;
};

// Each case starts from the same states, so the expected result depends only on the operation and
// its bits.
TEST_F(SimulatedModules, OutputOperationsCombineWithTheStates) {
    struct Case {
        uint8_t operation, bits, result;
    };
    // From states 0x0F each time.
    const Case cases[] = {{DOUT_SET, 0x81, 0x81}, {DOUT_OR, 0x81, 0x8F},  {DOUT_XOR, 0x81, 0x8E},
                          {DOUT_AND, 0x81, 0x01}, {DOUT_NOT, 0x81, 0x7E}, {9, 0x81, 0x0F}};
    for (const Case &c : cases) {
        const uint8_t start = 0x0F;
        // Resetting to 0x0F before every case keeps one case's result from carrying into the next.
        ASSERT_EQ(vxSetDOut(h_, 0x10, DOUT_SET, &start), 1);
        ASSERT_EQ(vxSetDOut(h_, 0x10, c.operation, &c.bits), 1);
        uint8_t reply[10] = {};
        ASSERT_EQ(vxGetDOut(h_, 0x10, reply), 1);
        // The operation code goes into the failure message so a failing case can be told apart.
        EXPECT_EQ(reply[0], c.result) << int(c.operation);
    }
    // Without the guard word the outputs stay.
    const uint8_t unguarded[9] = {DOUT_SET, 0xFF, 0, 0};
    // The raw frame asks for no reply, so the call returns once the frame is sent, and settle is
    // needed before the device is inspected.
    ASSERT_EQ(ipcCmdRun(h_, 0x10, IO5309_7301_SET_OUTPUTS, unguarded, nullptr, 0, 0, 0), 1);
    settle();
    // The last case, operation 9, left the outputs at 0x0F, so reading 0x0F here shows that the
    // SET of 0xFF was ignored.
    EXPECT_EQ(module<devsim::DiscreteOutputModule>(0x10).outputs(), 0x0F);
}

TEST_F(SimulatedModules, AnOutputDropsAfterItsHoldTime) {
    const uint8_t config[9] = {0, 10};      // milliseconds, step 10
    const uint8_t times[8] = {5, 0, 0, 0};  // output 1: 50 ms
    // The step and the hold times are set before the outputs, so the hold is in place when output
    // 1 is switched on.
    ASSERT_EQ(vxSetDOutCfg(h_, 0x10, config), 1);
    ASSERT_EQ(vxSetDOutTime(h_, 0x10, times), 1);
    const uint8_t both = 0x03;
    // Both outputs go on, but only output 1 has a nonzero time, so only bit 0 should drop later:
    // 0x03 becomes 0x02.
    ASSERT_EQ(vxSetDOut(h_, 0x10, DOUT_SET, &both), 1);
    uint8_t reply[10] = {};
    ASSERT_EQ(vxGetDOut(h_, 0x10, reply), 1);
    EXPECT_EQ(reply[0], 0x03);
    EXPECT_EQ(reply[9] & 0x80, 0x80);  // hold running

    // 60 ms of simulated time passes the 50 ms hold, which is 5 steps of 10 ms.
    module<devsim::DiscreteOutputModule>(0x10).elapse(60ms);
    ASSERT_EQ(vxGetDOut(h_, 0x10, reply), 1);
    EXPECT_EQ(reply[0], 0x02);
    // The hold has run out, so the running bit in byte 9 is clear again.
    EXPECT_EQ(reply[9] & 0x80, 0);
}

TEST_F(SimulatedModules, InputsChangesAndCounters) {
    auto &inputs = module<devsim::DiscreteInputModule>(0x11);
    // Input 8 rises for the first time, so counter 1 becomes 1.
    inputs.setInputs(0x81);  // inputs 1 and 8 rise: counter 1 counts input 8
    // Input 8 falls, which does not count.
    inputs.setInputs(0x01);
    // Input 8 rises again, making counter 1 equal 2, and input 3 (0x04) rises for the first time.
    inputs.setInputs(0x85);
    DiscreteInputData data{};
    ASSERT_EQ(vx7302GetData(h_, 0x11, &data), 1);
    EXPECT_EQ(data.Inputs[0], 0x85);
    // Every bit that changed in the three steps, 0x01, 0x80 and 0x04, adds up to 0x85.
    EXPECT_EQ(data.Inputs[1], 0x85);  // every input that moved
    EXPECT_EQ(data.FailureStage, 0);
    EXPECT_EQ(data.Counters[0], 2);
    EXPECT_EQ(data.Counters[4], 0);
    // Reading the inputs this way also clears the change register, as the next check shows.
    ASSERT_EQ(vx7302GetDIn(h_, 0x11, data.Inputs), 1);
    EXPECT_EQ(data.Inputs[1], 0);  // the change register was read

    // Mask 0x01 clears only counter 1.
    ASSERT_EQ(vx7302ClearICount(h_, 0x11, 0x01), 1);
    uint8_t counters[16] = {};
    ASSERT_EQ(vx7302GetICount(h_, 0x11, counters), 1);
    EXPECT_EQ(counters[0], 0);

    // Shorter timeouts make the call to the unanswering address 0x66 fail fast; the failed call
    // still sets FailureStage, here to 1.
    quickTimeouts(h_);
    ASSERT_EQ(vx7302GetData(h_, 0x66, &data), 0);
    EXPECT_EQ(data.FailureStage, 1);
}

TEST_F(SimulatedModules, JournalClockAndFixedDataFrom242) {
    auto &inputs = module<devsim::DiscreteInputModule>(0x11);
    const uint8_t mask[9] = {0x01};
    // The mask write carries the IO5309_PRE_ACCESS flag; the last test shows that setting writes
    // without the access opening leave a module unchanged.
    ASSERT_EQ(ipcCmdRun(h_, 0x11, IO5309_7302_SET_JOURNAL_MASK, mask, nullptr, 0, IO5309_PRE_ACCESS, 0), 1);
    // The mask write asks for no reply, so the module has to act on it before the inputs move.
    settle();
    inputs.setInputs(0x02);  // not in the mask
    // The step from 0x02 to 0x03 moves input 1, which is in the mask, so exactly one record is
    // kept and it holds the state 0x03.
    inputs.setInputs(0x03);
    uint8_t reply[21] = {};
    ASSERT_EQ(ipcCmdRun(h_, 0x11, IO5309_7302_JOURNAL_SIZE, nullptr, reply, 10, 0, 0), 1);
    EXPECT_EQ(reply[0], 1);
    const uint8_t first[9] = {0};
    ASSERT_EQ(ipcCmdRun(h_, 0x11, IO5309_7302_JOURNAL_RECORD, first, reply, 10, 0, 0), 1);
    EXPECT_EQ(reply[0], 0x03);

    // Little-endian 0x10 + 0x27 * 256 = 10000.
    const uint8_t setClock[9] = {0x10, 0x27, 0, 0};  // 10000 s after 2000-01-01
    ASSERT_EQ(ipcCmdRun(h_, 0x11, IO5309_7302_SET_CLOCK, setClock, nullptr, 0, 0, 0), 1);
    ASSERT_EQ(ipcCmdRun(h_, 0x11, IO5309_7302_GET_CLOCK, nullptr, reply, 10, 0, 0), 1);
    // The top byte is widened to uint32_t before the shift by 24, so a byte at or above 0x80
    // cannot push into the sign bit of an int.
    const uint32_t seconds = reply[0] | reply[1] << 8 | reply[2] << 16 | uint32_t(reply[3]) << 24;
    // The window allows up to 60 s for the module clock to run between setting and reading it.
    EXPECT_GE(seconds, 10000u);
    EXPECT_LE(seconds, 10060u);

    const uint8_t fix[9] = {0, 0, 0, 0, 1};
    ASSERT_EQ(ipcCmdRun(h_, 0x11, IO5309_7302_FIX, fix, nullptr, 0, 0, 0), 1);
    settle();
    // The inputs change after the fix, and the fixed data must still show the earlier state 0x03.
    inputs.setInputs(0x00);
    ASSERT_EQ(ipcCmdRun(h_, 0x11, IO5309_7302_GET_FIXED, nullptr, reply, 21, 0, 0), 1);
    EXPECT_EQ(reply[20], 0x03);  // the inputs when fixed
}

TEST_F(SimulatedModules, OutputRampsToItsTarget) {
    // 0x03E8 is 1000 and 0x01F4 is 500, both little-endian.
    const uint8_t config[5] = {0xE8, 0x03, 0xF4, 0x01, DAC_4_20MA};  // rise 1000 ms, fall 500 ms
    ASSERT_EQ(vxSetConfig7307(h_, 0x12, config), 1);
    // The target code is 65534 and the ramp starts from the current code, 0.
    ASSERT_EQ(vx7307Activate(h_, 0x12, 65534, 0), 1);
    settle();
    auto &output = module<devsim::AnalogOutputModule>(0x12);
    // 500 ms of a 1000 ms rise puts the code at least at 65534 / 2 = 32767.
    output.elapse(500ms);
    uint8_t data[10] = {};
    ASSERT_EQ(vxGet7307Data(h_, 0x12, data), 1);
    const int current = data[0] | data[1] << 8;
    EXPECT_GE(current, 32767);  // at least half way, the test's own time adds to it
    // Bytes 2 and 3 hold the target code, not the current one.
    EXPECT_EQ(data[2] | data[3] << 8, 65534);
    EXPECT_EQ(data[6], DAC_4_20MA);
    // 500 + 600 = 1100 ms passes the 1000 ms rise, so the output has reached its target.
    output.elapse(600ms);
    EXPECT_EQ(output.currentCode(), 65534);
    // The new target 0 is reached by the 500 ms fall, and 600 ms is enough for it.
    ASSERT_EQ(vx7307Activate(h_, 0x12, 0, 0), 1);
    settle();
    output.elapse(600ms);
    EXPECT_EQ(output.currentCode(), 0);
}

TEST_F(SimulatedModules, ThermocoupleTableTransferAndEndMark) {
    auto &input = module<devsim::AnalogInputModule>(0x13);
    const uint8_t block[8] = {0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 0x40, 0x00};
    // Block 5 written and read back must match byte for byte.
    ASSERT_EQ(vx7310WriteTableBlock(h_, 0x13, 5, block), 1);
    uint8_t readBack[8] = {};
    ASSERT_EQ(vx7310ReadTableBlock(h_, 0x13, 5, readBack), 1);
    EXPECT_EQ(std::memcmp(block, readBack, 8), 0);
    // 0xF6 read as a signed byte is -10.
    const uint8_t info[8] = {0xF6, 2, 'T', 'E', 'S', 'T', 0, 0};  // start -10, step 2
    ASSERT_EQ(vx7310WriteTableInfo(h_, 0x13, info), 1);
    ASSERT_EQ(vx7310ReadTableInfo(h_, 0x13, readBack), 1);
    EXPECT_EQ(std::memcmp(info, readBack, 8), 0);

    uint8_t data[7] = {};
    ASSERT_EQ(vxGet7310Data(h_, 0x13, data), 1);
    EXPECT_EQ(data[1] & 0x40, 0x40);  // no table until the end mark
    ASSERT_EQ(vx7310WriteTableEnd(h_, 0x13, 0), 1);
    ASSERT_EQ(vxGet7310Data(h_, 0x13, data), 1);
    EXPECT_EQ(data[1] & 0x40, 0);
    EXPECT_EQ(data[2] & 0x10, 0x10);  // loaded by the user: the maker's-table bit is clear only for the maker's
    // With argument 1 the end mark records the table as the maker's: tableByMaker turns true and
    // bit 0x10 of byte 2 clears.
    ASSERT_EQ(vx7310WriteTableEnd(h_, 0x13, 1), 1);
    settle();
    EXPECT_TRUE(input.tableByMaker());
    ASSERT_EQ(vxGet7310Data(h_, 0x13, data), 1);
    EXPECT_EQ(data[2] & 0x10, 0);
}

TEST_F(SimulatedModules, AnalogInputModesAndValues) {
    auto &input = module<devsim::AnalogInputModule>(0x13);
    struct Case {
        uint8_t mode;
        int32_t signal;
        int32_t value;
        bool exceeded;
    };
    // In the 20 mV case the signal 30000 goes past the range, so the value is held at 20000 and
    // the exceeded bit is set; the other cases pass the signal through or convert it.
    const Case cases[] = {
        {ADC_640MV, 150000, 150000, false},
        {ADC_20MV, 30000, 20000, true},
        {ADC_20MA, 12000, 12000, false},
        {ADC_THERMO, 4100, 1000, false},  // 41 uV per degree: 100.0 C
    };
    for (const Case &c : cases) {
        ASSERT_EQ(vxSet7310Config(h_, 0x13, &c.mode), 1);
        input.setSignal(c.signal);
        uint8_t data[7] = {};
        ASSERT_EQ(vxGet7310Data(h_, 0x13, data), 1);
        EXPECT_EQ(data[0], c.mode);
        // Bytes 3 to 6 are one little-endian value, read back as signed so that negative readings
        // keep their sign.
        const int32_t value = static_cast<int32_t>(data[3] | data[4] << 8 | data[5] << 16 | uint32_t(data[6]) << 24);
        // The tolerance of 2 counts leaves room for rounding in the thermocouple conversion.
        EXPECT_NEAR(value, c.value, 2) << int(c.mode);
        EXPECT_EQ((data[1] & 0x80) != 0, c.exceeded) << int(c.mode);
    }
    // Mode 9 is not accepted: the module keeps the mode of the last case, ADC_THERMO.
    const uint8_t invalid = 9;
    ASSERT_EQ(vxSet7310Config(h_, 0x13, &invalid), 1);
    uint8_t mode = 0;
    ASSERT_EQ(vxGet7310Config(h_, 0x13, &mode), 1);
    EXPECT_EQ(mode, ADC_THERMO);
}

TEST_F(SimulatedModules, IndicatorTextIsCutWithoutTouchingTheCallersText) {
    const char text[] = "123456789";
    // The nine-character line must come out at 8 characters on the module.
    ASSERT_EQ(vxSet7311Text(h_, 0x14, 0, text), 1);
    ASSERT_EQ(vxSet7311Text(h_, 0x14, 1, "ab"), 1);
    settle();
    // The caller's array must be unchanged, so the library may not cut the text by writing into
    // the caller's buffer.
    EXPECT_STREQ(text, "123456789");
    auto &indicator = module<devsim::IndicatorModule>(0x14);
    EXPECT_EQ(indicator.line(0), "12345678");
    EXPECT_EQ(indicator.line(1), "ab");
    // After the blink is switched on, byte 1 of the configuration reads 1.
    ASSERT_EQ(vxDisplayBlink7311(h_, 0x14, 1), 1);
    uint8_t config[2] = {};
    ASSERT_EQ(vxGetConfig7311(h_, 0x14, config), 1);
    EXPECT_EQ(config[1], 1);
    ASSERT_EQ(vxDisplayClear7311(h_, 0x14), 1);
    settle();
    EXPECT_EQ(indicator.line(0), "");
}

TEST_F(SimulatedModules, TemperatureSensorsCalibrationAndHeater) {
    uint8_t count[2] = {};
    // count[0] is the number of sensors, 3.
    ASSERT_EQ(vx7318GetSensorCount(h_, 0x15, count), 1);
    ASSERT_EQ(count[0], 3);
    uint8_t records[30] = {};
    // Three records of 10 bytes fill the 30-byte buffer, and the first is compared byte for byte.
    ASSERT_EQ(vx7318GetTemperature(h_, 0x15, records, 3), 1);
    const uint8_t first[10] = {0x90, 0x01, 0x28, 0xFF, 0x4C, 0x60, 0x91, 0x16, 0x04, 1};  // 25.0 C
    EXPECT_EQ(std::memcmp(records, first, 10), 0);

    // After calibrating to 344, every one of the three sensors reports 344 in the compact form.
    ASSERT_EQ(vx7318TCalibrator(h_, 0x15, 344, 0), 1);  // 21.5 C
    uint8_t compact[7] = {};
    ASSERT_EQ(vx7318GetTemperature2(h_, 0x15, compact, 3), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(compact[2 * i] | compact[2 * i + 1] << 8, 344) << i;
    // Byte 6 of the compact reply holds 0x07, one bit set for each of the three sensors.
    EXPECT_EQ(compact[6], 0x07);
    ASSERT_EQ(vx7318GetSensorCount(h_, 0x15, count), 1);
    EXPECT_EQ(count[1], 0);  // calibrated by the user

    // The level given to the run, 1000, is read back, and stopping returns it to 0.
    ASSERT_EQ(vx7318TCalibrator2Run(h_, 0x15, 1000), 1);
    uint16_t level = 0;
    ASSERT_EQ(vx7318GetSIM(h_, 0x15, &level), 1);
    EXPECT_EQ(level, 1000);
    ASSERT_EQ(vx7318TCalibrator2Stop(h_, 0x15), 1);
    ASSERT_EQ(vx7318GetSIM(h_, 0x15, &level), 1);
    EXPECT_EQ(level, 0);
}

TEST_F(SimulatedModules, PositionsAndTheirCount) {
    auto &position = module<devsim::PositionIndicator>(0x16);
    // For position 9 bytes 0 and 2 read 9, and byte 3 reads 9 ^ 4 = 13.
    position.setAbsolutePosition(9);
    uint8_t data[10] = {};
    ASSERT_EQ(vxGet7320Data(h_, 0x16, data), 1);
    EXPECT_EQ(data[0], 9);
    EXPECT_EQ(data[2], 9);
    EXPECT_EQ(data[3], 9 ^ (9 >> 1));  // Gray code
    ASSERT_EQ(vxSetCountPosition(h_, 0x16, 8), 1);
    // The count of 40 is refused, so the count stays at the 8 set just before.
    ASSERT_EQ(vxSetCountPosition(h_, 0x16, 40), 1);  // more than the module serves
    uint8_t count = 0;
    ASSERT_EQ(vxGetCountPosition(h_, 0x16, &count), 1);
    EXPECT_EQ(count, 8);
    ASSERT_EQ(vxGet7320Data(h_, 0x16, data), 1);
    // With the count at 8, position 9 set earlier reads back as 0, and bit 0x40 of byte 9 is set.
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[9] & 0x40, 0x40);  // position error
}

TEST_F(SimulatedModules, ClockMeasurementAndAdjustment) {
    uint8_t data[8] = {};
    ASSERT_EQ(vx7351GetData(h_, data), 1);
    EXPECT_EQ(data[6], 0);  // nothing measured yet
    // Before Start byte 6 is 0, and after it byte 6 is 1.
    ASSERT_EQ(vx7351Start(h_), 1);
    ASSERT_EQ(vx7351GetData(h_, data), 1);
    EXPECT_EQ(data[6], 1);
    // It measures the clock of the line's transducer.
    const uint64_t period = dynamic_cast<devsim::Transducer *>(line().device(1))->clockPeriod();
    // The period is split into a quotient by 65535 in bytes 0 to 3 and a remainder in bytes 4 and
    // 5; for example 200000 gives 3 and 3395.
    EXPECT_EQ(uint32_t(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24), period / 65535);
    EXPECT_EQ(data[4] | data[5] << 8, int(period % 65535));

    auto &adjustment = module<devsim::AdjustmentModule>(0x17);
    // Range 1 with a zero shift of 20 gives 520 in bytes 1 and 2 and 2 in byte 3, as checked
    // below.
    ASSERT_EQ(vx7354SetDiapason(h_, 0x17, 1), 1);
    ASSERT_EQ(vx7354SetShiftZero(h_, 0x17, 20), 1);
    settle();
    EXPECT_EQ(adjustment.zeroShift(), 20);
    ASSERT_EQ(vx7354GetData(h_, 0x17, data), 1);
    EXPECT_EQ(data[1] | data[2] << 8, 520);
    EXPECT_EQ(data[3], 2);  // zero setting
}

TEST_F(SimulatedModules, ConverterAnswersOnlyAtItsRs232Speed) {
    uint8_t speeds[2] = {};
    ASSERT_EQ(ipcCmdRun(h_, 0, IO5309_7304_GET_SPEEDS, nullptr, speeds, 2, 0, 0), 1);
    EXPECT_EQ(speeds[0], 2);  // 9600
    // The access code is sent first so that the next setting write is accepted.
    const uint8_t open[9] = {IO5309_ACCESS_CODE};
    const uint8_t to19200[9] = {1, 4};  // RS232 19200, RS485 2400
    ASSERT_EQ(ipcCmdRun(h_, 0, IO5309_7304_OPEN, open, nullptr, 0, 0, 0), 1);
    ASSERT_EQ(ipcCmdRun(h_, 0, IO5309_7304_SET_SPEEDS, to19200, nullptr, 0, 0, 0), 1);
    // The converter now answers only at 19200 while the line still runs at its old speed, so short
    // timeouts keep the failing query brief.
    quickTimeouts(h_);
    settle();
    EXPECT_EQ(ipcCmdRun(h_, 0, IO5309_7304_GET_SPEEDS, nullptr, speeds, 2, 0, 0), 0);
    // Once the line speed matches, the query is answered and shows codes 1 and 4.
    ASSERT_EQ(comSetSpeed(h_, 19200), 1);
    ASSERT_EQ(ipcCmdRun(h_, 0, IO5309_7304_GET_SPEEDS, nullptr, speeds, 2, 0, 0), 1);
    EXPECT_EQ(speeds[0], 1);
    EXPECT_EQ(speeds[1], 4);
    // A speed write without the opening is ignored.
    const uint8_t back[9] = {2, 2};
    // The call still returns 1 because no reply is asked for, so only the read-back shows that the
    // write was ignored.
    ASSERT_EQ(ipcCmdRun(h_, 0, IO5309_7304_SET_SPEEDS, back, nullptr, 0, 0, 0), 1);
    ASSERT_EQ(ipcCmdRun(h_, 0, IO5309_7304_GET_SPEEDS, nullptr, speeds, 2, 0, 0), 1);
    EXPECT_EQ(speeds[0], 1);
}

// Each write sent without the access opening must leave the module as it was.
TEST_F(SimulatedModules, WritesWithoutTheAccessOpeningAreRefused) {
    // Each case gives a module address, a write command, a read command that shows what the write
    // would change, and how many reply bytes to compare.
    struct Case {
        const char *name;
        uint8_t address, write, read;
        uint32_t replyLength;
    };
    const Case cases[] = {
        {"7301 config", 0x10, 0x52, 0x53, 9},        {"7301 hold times", 0x10, 0x54, 0x55, 8},
        {"7302 bounce", 0x11, 0x63, 0x64, 9},        {"7302 method", 0x11, 0x65, 0x62, 10},
        {"7307 config", 0x12, 0x70, 0x69, 5},        {"7310 mode", 0x13, 0x77, 0x76, 1},
        {"7310 table", 0x13, 0x7B, 0x7A, 8},         {"7311 config", 0x14, 0x81, 0x80, 2},
        {"7318 calibration", 0x15, 0x87, 0x89, 10},  {"7320 count", 0x16, 0x66, 0x65, 10},
        {"7302 journal mask", 0x11, 0x75, 0x76, 10},
    };
    // The same nine bytes go to every write, with flags 0 and no opening sent before them.
    const uint8_t params[9] = {3, 3, 3, 3, 3, 3, 3, 3, 3};
    for (const Case &c : cases) {
        uint8_t before[10] = {}, after[10] = {};
        // The buffers hold 10 bytes, so replyLength must stay at 10 or below.
        ASSERT_EQ(ipcCmdRun(h_, c.address, c.read, nullptr, before, c.replyLength, 0, 0), 1) << c.name;
        ASSERT_EQ(ipcCmdRun(h_, c.address, c.write, params, nullptr, 0, 0, 0), 1) << c.name;
        ASSERT_EQ(ipcCmdRun(h_, c.address, c.read, nullptr, after, c.replyLength, 0, 0), 1) << c.name;
        // Only the first replyLength bytes are compared; the rest of both buffers stays zero.
        EXPECT_EQ(std::memcmp(before, after, c.replyLength), 0) << c.name;
    }
}

}  // namespace
