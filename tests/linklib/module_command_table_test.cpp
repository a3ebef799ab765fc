// Every module export on the wire: the address, command code, parameter
// block, access opening and reply length that reach the simulated line.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "io5309_protocol.h"
#include "sim_fixture.h"

namespace {

using Block = std::array<uint8_t, 9>;

// Module addresses used by the rows. kOldInputs, 0x21, is the vx7302 the fixture adds with
// soft=100; the old-generation calls vx7302GetTimeNoise, vx7302FixData and vx7302GetFixedData go
// to it.
constexpr uint8_t kOutputs = 0x10, kInputs = 0x11, kAnalogOut = 0x12, kAnalogIn = 0x13, kIndicator = 0x14,
                  kThermo = 0x15, kPosition = 0x16, kFrequency = 0x17, kCurrent = 0x18, kOldInputs = 0x21;

// These give the little-endian halves of a 16-bit word for writing expected guard and table-end
// bytes. For example, lo(0x1234) is 0x34 and hi(0x1234) is 0x12.
constexpr uint8_t lo(uint16_t w) { return static_cast<uint8_t>(w); }
constexpr uint8_t hi(uint16_t w) { return static_cast<uint8_t>(w >> 8); }

// One export's expected exchange: the call to make, the address and command of its last frame, its
// nine-byte parameter block, whether an access-opening frame must come first, and the reply length
// the library asks for.
struct Row {
    const char *name;
    // Receives the open handle and a zeroed 256-byte output buffer, and returns the value the test
    // requires to be 1.
    std::function<int(PortHandle, uint8_t *)> call;
    uint8_t address;
    uint8_t command;
    // Aggregate initialization zero-fills trailing bytes, so an expected block of {2} means 2
    // followed by eight zeros.
    Block block;
    bool access;
    uint32_t reply;
};

// Inputs with distinct bytes, so the block comparison shows each byte landing in its own place.
const uint8_t kNine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
const uint8_t kEight[8] = {11, 12, 13, 14, 15, 16, 17, 18};
const uint8_t kOutputBits = 0x81;
const uint8_t kThermoMode = 33;
const uint8_t kDacConfig[5] = {0xE8, 0x03, 0xD0, 0x07, 1};
const uint8_t kBounce[9] = {5, 5, 5, 5, 5, 5, 5, 5, 1};
const uint8_t kBrightness[2] = {7, 0};

// Bound to the row's own address where one is taken.
#define CALL(expr)                   \
    [](PortHandle h, uint8_t *out) { \
        (void)out;                   \
        return (expr);               \
    }

// kvGetInfo returns a kind code, so its row compares it with 0 to get the 1 the loop expects.
// vx7307Activate sends 0x71 with one code when the second is 0x10000, and 0x72 with both codes
// otherwise. Long 7311 text is cut to eight characters, and a blink value other than 1 sends 0.
// Table end 0x101 carries the guard word, while 0x100 sends an empty block. vx7318TCalibrator
// packs 344 as 0x58 0x01.
const Row kRows[] = {
    // Identity and address of any device
    {"kvGetInfo", CALL(kvGetInfo(h, 1, reinterpret_cast<DeviceInfo *>(out)) != 0), 1, 0x08, {}, false, 10},
    {"kvGetAddress", CALL(kvGetAddress(h, kOutputs, reinterpret_cast<uint16_t *>(out))), kOutputs, 0x03, {}, false, 2},
    {"kvSetAddress", CALL(kvSetAddress(h, kOutputs, kOutputs)), kOutputs, 0x02, {kOutputs, 0, kOutputs, 0}, true, 0},
    {"kvSetPassword",
     CALL(kvSetPassword(h, 1, 2, 0x11223344, 0x55667788)),
     1,
     0x04,
     {2, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55},
     true,
     0},
    {"usoResetStatus 7301",
     CALL(usoResetStatus(h, kOutputs, 0x7301, out)),
     kOutputs,
     0x51,
     {0, 0, 0, 0, 0, 0, 0, 0, 1},
     false,
     10},
    {"usoResetStatus 7302",
     CALL(usoResetStatus(h, kInputs, 0x7302, nullptr)),
     kInputs,
     0x62,
     {0, 0, 0, 0, 0, 0, 0, 0, 1},
     false,
     10},
    {"usoResetStatus 7307",
     CALL(usoResetStatus(h, kAnalogOut, 0x7307, out)),
     kAnalogOut,
     0x73,
     {0, 0, 0, 0, 0, 0, 0, 0, 1},
     false,
     10},
    {"usoResetStatus 7310",
     CALL(usoResetStatus(h, kAnalogIn, 0x7310, out)),
     kAnalogIn,
     0x75,
     {0, 0, 0, 0, 0, 0, 0, 0, 1},
     false,
     10},
    {"usoResetStatus 7320",
     CALL(usoResetStatus(h, kPosition, 0x7320, out)),
     kPosition,
     0x65,
     {0, 0, 0, 0, 0, 0, 0, 0, 1},
     false,
     10},
    // Any module
    {"vxGetType", CALL(vxGetType(h, kOutputs, out)), kOutputs, 0x08, {}, false, 32},
    {"vxGetStatus", CALL(vxGetStatus(h, kOutputs, out)), kOutputs, 0x00, {}, false, 2},
    {"vxSetAddress", CALL(vxSetAddress(h, kOutputs, kOutputs)), kOutputs, 0x03, {kOutputs, 0, kOutputs, 0}, false, 0},
    {"vxGetAddress", CALL(vxGetAddress(h, kOutputs, reinterpret_cast<uint16_t *>(out))), kOutputs, 0x02, {}, false, 2},
    {"vxResetStatus", CALL(vxResetStatus(h, kOutputs)), kOutputs, 0x59, {}, false, 0},
    // 0x7301
    {"vxGetDOut", CALL(vxGetDOut(h, kOutputs, out)), kOutputs, 0x51, {}, false, 10},
    {"vxSetDOut",
     CALL(vxSetDOut(h, kOutputs, DOUT_XOR, &kOutputBits)),
     kOutputs,
     0x50,
     {2, 0x81, lo(IO5309_OUTPUT_GUARD_WORD), hi(IO5309_OUTPUT_GUARD_WORD)},
     false,
     0},
    {"vxSetDOutCfg", CALL(vxSetDOutCfg(h, kOutputs, kNine)), kOutputs, 0x52, {1, 2, 3, 4, 5, 6, 7, 8, 9}, true, 0},
    {"vxGetDOutCfg", CALL(vxGetDOutCfg(h, kOutputs, out)), kOutputs, 0x53, {}, false, 9},
    {"vxSetDOutTime",
     CALL(vxSetDOutTime(h, kOutputs, kEight)),
     kOutputs,
     0x54,
     {11, 12, 13, 14, 15, 16, 17, 18, 0},
     true,
     0},
    {"vxGetDOutTime", CALL(vxGetDOutTime(h, kOutputs, out)), kOutputs, 0x55, {}, false, 8},
    // 0x7302, both program generations
    {"vx7302GetDIn", CALL(vx7302GetDIn(h, kInputs, out)), kInputs, 0x62, {}, false, 10},
    {"vx7302GetICount", CALL(vx7302GetICount(h, kInputs, out)), kInputs, 0x60, {}, false, 16},
    {"vx7302ClearICount", CALL(vx7302ClearICount(h, kInputs, 15)), kInputs, 0x61, {15}, false, 0},
    {"vx7302SetModeSense", CALL(vx7302SetModeSense(h, kInputs, 1)), kInputs, 0x65, {1}, true, 0},
    {"vx7302SetContactNoise",
     CALL(vx7302SetContactNoise(h, kInputs, kBounce)),
     kInputs,
     0x63,
     {5, 5, 5, 5, 5, 5, 5, 5, 1},
     true,
     0},
    {"vx7302GetContactNoise", CALL(vx7302GetContactNoise(h, kInputs, out)), kInputs, 0x64, {}, false, 9},
    {"vxNew7302GetTimeNoise", CALL(vxNew7302GetTimeNoise(h, kInputs, 0, out)), kInputs, 0x66, {}, false, 17},
    {"vx7302GetTimeNoise", CALL(vx7302GetTimeNoise(h, kOldInputs, 0, out)), kOldInputs, 0x66, {}, false, 16},
    {"vx7302FixData",
     CALL(vx7302FixData(h, kOldInputs, kNine)),
     kOldInputs,
     0x68,
     {1, 2, 3, 4, 5, 6, 7, 8, 9},
     false,
     0},
    {"vx7302GetFixedData", CALL(vx7302GetFixedData(h, kOldInputs, out)), kOldInputs, 0x69, {}, false, 26},
    // 0x7307
    {"vxGetConfig7307", CALL(vxGetConfig7307(h, kAnalogOut, out)), kAnalogOut, 0x69, {}, false, 5},
    {"vxSetConfig7307",
     CALL(vxSetConfig7307(h, kAnalogOut, kDacConfig)),
     kAnalogOut,
     0x70,
     {0xE8, 0x03, 0xD0, 0x07, 1},
     true,
     0},
    {"vxGet7307Data", CALL(vxGet7307Data(h, kAnalogOut, out)), kAnalogOut, 0x73, {}, false, 10},
    {"vx7307Activate one code",
     CALL(vx7307Activate(h, kAnalogOut, 32767, 0x10000)),
     kAnalogOut,
     0x71,
     {0xFF, 0x7F},
     false,
     0},
    {"vx7307Activate two codes",
     CALL(vx7307Activate(h, kAnalogOut, 0x1234, 0x0200)),
     kAnalogOut,
     0x72,
     {0x34, 0x12, 0x00, 0x02},
     false,
     0},
    // 0x7310
    {"vxGet7310Data", CALL(vxGet7310Data(h, kAnalogIn, out)), kAnalogIn, 0x75, {}, false, 7},
    {"vxGet7310Config", CALL(vxGet7310Config(h, kAnalogIn, out)), kAnalogIn, 0x76, {}, false, 1},
    {"vxSet7310Config", CALL(vxSet7310Config(h, kAnalogIn, &kThermoMode)), kAnalogIn, 0x77, {33}, true, 0},
    {"vx7310ResetStatus", CALL(vx7310ResetStatus(h, kAnalogIn)), kAnalogIn, 0x79, {}, false, 0},
    {"vx7310CalibratorRun", CALL(vx7310CalibratorRun(h, kAnalogIn, 2)), kAnalogIn, 0x78, {2}, true, 0},
    {"vx7310CalibratorStop", CALL(vx7310CalibratorStop(h, kAnalogIn)), kAnalogIn, 0x7E, {}, true, 0},
    {"vx7310ReadTableBlock", CALL(vx7310ReadTableBlock(h, kAnalogIn, 5, out)), kAnalogIn, 0x7A, {5}, false, 8},
    {"vx7310WriteTableBlock",
     CALL(vx7310WriteTableBlock(h, kAnalogIn, 5, kEight)),
     kAnalogIn,
     0x7B,
     {5, 11, 12, 13, 14, 15, 16, 17, 18},
     true,
     0},
    {"vx7310ReadTableInfo", CALL(vx7310ReadTableInfo(h, kAnalogIn, out)), kAnalogIn, 0x7A, {0x40}, false, 8},
    {"vx7310WriteTableInfo",
     CALL(vx7310WriteTableInfo(h, kAnalogIn, kEight)),
     kAnalogIn,
     0x7B,
     {0x40, 11, 12, 13, 14, 15, 16, 17, 18},
     true,
     0},
    {"vx7310WriteTableEnd maker",
     CALL(vx7310WriteTableEnd(h, kAnalogIn, 0x101)),
     kAnalogIn,
     0x7C,
     {lo(IO5309_TABLE_END_WORD), hi(IO5309_TABLE_END_WORD)},
     true,
     0},
    {"vx7310WriteTableEnd user", CALL(vx7310WriteTableEnd(h, kAnalogIn, 0x100)), kAnalogIn, 0x7C, {}, true, 0},
    // 0x7311
    {"vxGetConfig7311", CALL(vxGetConfig7311(h, kIndicator, out)), kIndicator, 0x80, {}, false, 2},
    {"vxSetConfig7311", CALL(vxSetConfig7311(h, kIndicator, kBrightness)), kIndicator, 0x81, {7, 0}, true, 0},
    {"vxSet7311Text", CALL(vxSet7311Text(h, kIndicator, 1, "AB")), kIndicator, 0x82, {1, 'A', 'B'}, false, 0},
    {"vxSet7311Text long",
     CALL(vxSet7311Text(h, kIndicator, 0, "123456789")),
     kIndicator,
     0x82,
     {0, '1', '2', '3', '4', '5', '6', '7', '8'},
     false,
     0},
    {"vxDisplayClear7311", CALL(vxDisplayClear7311(h, kIndicator)), kIndicator, 0x83, {2}, false, 0},
    {"vxDisplayBlink7311 on", CALL(vxDisplayBlink7311(h, kIndicator, 1)), kIndicator, 0x83, {1}, false, 0},
    {"vxDisplayBlink7311 other", CALL(vxDisplayBlink7311(h, kIndicator, 5)), kIndicator, 0x83, {0}, false, 0},
    // 0x7318
    {"vx7318Init", CALL(vx7318Init(h, kThermo, 1)), kThermo, 0x86, {1}, true, 0},
    {"vx7318GetSensorCount", CALL(vx7318GetSensorCount(h, kThermo, out)), kThermo, 0x88, {}, false, 2},
    {"vx7318GetTemperature", CALL(vx7318GetTemperature(h, kThermo, out, 3)), kThermo, 0x89, {0}, false, 30},
    {"vx7318GetTemperature2", CALL(vx7318GetTemperature2(h, kThermo, out, 3)), kThermo, 0x89, {1}, false, 7},
    {"vx7318TCalibrator", CALL(vx7318TCalibrator(h, kThermo, 344, 1)), kThermo, 0x87, {0x58, 0x01, 1}, true, 0},
    {"vx7318TCalibrator2Run", CALL(vx7318TCalibrator2Run(h, kThermo, 500)), kThermo, 0x85, {1, 0xF4, 0x01}, false, 0},
    {"vx7318TCalibrator2Stop", CALL(vx7318TCalibrator2Stop(h, kThermo)), kThermo, 0x85, {0}, false, 0},
    {"vx7318GetSIM", CALL(vx7318GetSIM(h, kThermo, reinterpret_cast<uint16_t *>(out))), kThermo, 0x8A, {}, false, 2},
    // 0x7320
    {"vxGet7320Data", CALL(vxGet7320Data(h, kPosition, out)), kPosition, 0x65, {}, false, 10},
    {"vxGetCountPosition", CALL(vxGetCountPosition(h, kPosition, out)), kPosition, 0x65, {}, false, 10},
    {"vxSetCountPosition", CALL(vxSetCountPosition(h, kPosition, 12)), kPosition, 0x66, {12}, true, 0},
    // 0x7351 at its fixed address, 0x7354 and 0x7355
    {"vx7351Start", CALL(vx7351Start(h)), 0x80, 0xA2, {}, false, 0},
    {"vx7351GetData", CALL(vx7351GetData(h, out)), 0x80, 0xA3, {}, false, 7},
    {"vx7354SetDiapason", CALL(vx7354SetDiapason(h, kFrequency, 1)), kFrequency, 0xA0, {1}, false, 10},
    {"vx7354SetShiftZero", CALL(vx7354SetShiftZero(h, kCurrent, 0x1234)), kCurrent, 0xA0, {2, 0x34, 0x12}, false, 10},
    {"vx7354GetData 7354", CALL(vx7354GetData(h, kFrequency, out)), kFrequency, 0xA1, {}, false, 8},
    {"vx7354GetData 7355", CALL(vx7354GetData(h, kCurrent, out)), kCurrent, 0xA1, {}, false, 8},
};

// The demo profile plus one vx7302 at 0x21 at 9600 with soft=100, the module that the
// old-generation rows address.
class ModuleCommands : public pwtest::SimLineTest {
protected:
    devsim::LineProfile profile() override {
        devsim::LineProfile line = devsim::demoProfile();
        // Parses a one-line profile text and takes its only device.
        line.devices.push_back(*devsim::parseProfile("vx7302 21 9600 soft=100")->devices.begin());
        return line;
    }
};

// Each row runs in turn on one open handle, and its frames are checked against the row's
// expectations.
TEST_F(ModuleCommands, EachExportSendsItsFrame) {
    const PortHandle h = openLine();
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.name);
        // The journal and port statistics are reset for each row, so the frame count and
        // ReplyLengthAsked belong to this row alone.
        line().clearJournal();
        comSetZeroStatIO(h);
        std::array<uint8_t, 256> out{};
        ASSERT_EQ(row.call(h, out.data()), 1);

        // Rows marked access send an IO5309_CMD_ACCESS frame to the same address first, so two
        // frames reach the line.
        const size_t frames = row.access ? 2 : 1;
        // Frames are recorded asynchronously, so the test waits for the expected count before
        // reading the journal.
        ASSERT_TRUE(line().waitForFrames(frames, 2000));
        const auto journal = line().journal();
        ASSERT_EQ(journal.size(), frames);
        if (row.access) {
            EXPECT_EQ(journal[0].command, IO5309_CMD_ACCESS);
            EXPECT_EQ(journal[0].address, row.address);
        }
        // The command under test is always the last frame, after any access opening.
        const devsim::ReceivedFrame &frame = journal.back();
        EXPECT_EQ(frame.address, row.address);
        EXPECT_EQ(frame.command, row.command);
        EXPECT_EQ(frame.params, row.block);
        // The reply length the library asked for, read from the port statistics. It is 0 for every
        // row that reads no data.
        EXPECT_EQ(pwtest::stat(h, &PortStatistics::ReplyLengthAsked), row.reply);
    }
}

// usoResetStatus has no command for types 0x7311 or 0x5309. It returns 0 without sending a frame
// or touching the status byte.
TEST_F(ModuleCommands, ResetStatusOfATypeWithoutStatusSendsNothing) {
    const PortHandle h = openLine();
    uint8_t status = 0xEE;
    EXPECT_EQ(usoResetStatus(h, kIndicator, 0x7311, &status), 0);
    EXPECT_EQ(usoResetStatus(h, kOutputs, 0x5309, &status), 0);
    EXPECT_EQ(status, 0xEE);
    EXPECT_EQ(line().journalSize(), 0u);
}

// For a module address, vxGetInfo returns 0 and sends no frame at all.
TEST_F(ModuleCommands, GetInfoHasNoExchange) {
    const PortHandle h = openLine();
    uint8_t out[32];
    EXPECT_EQ(vxGetInfo(h, kOutputs, out), 0);
    EXPECT_EQ(line().journalSize(), 0u);
}

}  // namespace
