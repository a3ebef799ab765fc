// Status (setpoint) blocks of types 1 and 3, setting records of the "-18",
// and the status password that guards them.
#include <numeric>

#include "transducer_fixture.h"

namespace {

using pwtest::SleepRecorder;
using pwtest::TransducerLine;

// Model 0x17 (soft 10) at 1, model 0x18 at 2 and model 3 at 3, all version 3.
class TransducerStatus : public TransducerLine {
protected:
    std::string devices() override {
        return "transducer 01 9600 model=0x17 version=3 soft=10\n"
               "transducer 02 9600 model=0x18 version=3\n"
               "transducer 03 9600 model=3 version=3\n";
    }

    // Bytes numbered 1 to 46, so a byte's position shows in every frame and in the read-back.
    static std::array<uint8_t, 46> pattern() {
        std::array<uint8_t, 46> block{};
        std::iota(block.begin(), block.end(), uint8_t{1});
        return block;
    }
};

// Type 3 goes out as 15 items. Each item is preceded by the access opening and the password,
// making 45 frames, and is followed by a 1200 ms pause.
TEST_F(TransducerStatus, Type3WritesFifteenItemsAndReadsBack) {
    const auto written = pattern();
    line().clearJournal();
    ASSERT_EQ(ipcSetStatus(canal(), 1, 3, 0, written.data()), 1);
    EXPECT_EQ(SleepRecorder::pauses(), std::vector<uint32_t>(15, 1200));

    const auto frames = framesSent();
    ASSERT_EQ(frames.size(), 45u);  // access, password, item
    EXPECT_EQ(frames[0].command, IO5309_CMD_ACCESS);
    EXPECT_EQ(frames[1].command, IO5309_CMD_VALUE);
    EXPECT_EQ(frames[2].command, IO5309_CMD_WRITE_STATUS);
    // Item 0 carries the first two bytes, values 1 and 2.
    EXPECT_EQ(frames[2].params[0], 0);
    EXPECT_EQ(frames[2].params[1], 1);
    EXPECT_EQ(frames[2].params[2], 2);
    // Item 14 (the last, 8 bytes) carries bytes 38 to 45.
    EXPECT_EQ(frames[44].params[0], 14);
    EXPECT_EQ(frames[44].params[1], 39);
    EXPECT_EQ(frames[44].params[8], 46);

    std::array<uint8_t, 46> read{};
    ASSERT_EQ(ipcGetStatus(canal(), 1, 3, read.data()), 1);
    EXPECT_EQ(read, written);
}

// The status block is written to the model 3 device at address 3. Type 1 sends bytes 0-13 as seven
// 2-byte items and bytes 18-26 as three 3-byte items, ten in all and one pause each. The read
// buffer is filled with 0xEE first, so the zero gaps must come from the read.
TEST_F(TransducerStatus, Type1KeepsItsThreeByteItemsFromByte18) {
    std::array<uint8_t, 46> written{};
    for (size_t i = 0; i < 14; ++i) written[i] = static_cast<uint8_t>(0x10 + i);
    for (size_t i = 18; i < 27; ++i) written[i] = static_cast<uint8_t>(0x40 + i);
    ASSERT_EQ(ipcSetStatus(canal(), 3, 1, 0, written.data()), 1);
    EXPECT_EQ(SleepRecorder::pauses().size(), 10u);

    std::array<uint8_t, 46> read;
    read.fill(0xEE);
    ASSERT_EQ(ipcGetStatus(canal(), 3, 1, read.data()), 1);
    EXPECT_EQ(read, written);  // bytes 14-17 and 27-45 are 0
    // On the device the 3-byte items follow the 2-byte ones at once.
    uint8_t raw[23] = {};
    const uint8_t params[9] = {0x00, 0x10};
    // The raw read returns 23 packed bytes: 14 from the 2-byte items, then 9 from the 3-byte ones.
    ASSERT_EQ(ipcCmdRun(canal(), 3, IO5309_CMD_GET_DATA, params, raw, sizeof raw, 0, 0), 1);
    EXPECT_EQ(raw[13], 0x1D);
    EXPECT_EQ(raw[14], 0x40 + 18);
    EXPECT_EQ(raw[22], 0x40 + 26);
}

// Types 0 and 4 fail with errBadParameter before any frame, for both reading and writing.
TEST_F(TransducerStatus, UnknownTypeSendsNothing) {
    std::array<uint8_t, 46> block{};
    line().clearJournal();
    for (uint32_t type : {0u, 4u}) {
        errClear();
        EXPECT_EQ(ipcGetStatus(canal(), 1, type, block.data()), 0);
        EXPECT_EQ(errGetLastError(), static_cast<uint32_t>(errBadParameter));
        errClear();
        EXPECT_EQ(ipcSetStatus(canal(), 1, type, 0, block.data()), 0);
        EXPECT_EQ(errGetLastError(), static_cast<uint32_t>(errBadParameter));
    }
    EXPECT_TRUE(commandsSent().empty());
}

// Bytes 0-1 are little-endian. 6000 is 120 % of 5 A expressed in milliamperes.
TEST_F(TransducerStatus, WritesNeedTheStatusPasswordAndTheAccessOpening) {
    std::array<uint8_t, 46> factory{};
    ASSERT_EQ(ipcGetStatus(canal(), 1, 3, factory.data()), 1);
    EXPECT_EQ(factory[0] | factory[1] << 8, 6000);  // maximum current: 120 % of the 5 A input
    const auto changed = pattern();
    std::array<uint8_t, 46> read{};

    ASSERT_EQ(ipcSetPasswordStatus(canal(), 1, 0, 1234), 1);
    // A wrong password goes out (the device does not answer) and changes nothing.
    ASSERT_EQ(ipcSetStatus(canal(), 1, 3, 0, changed.data()), 1);
    ASSERT_EQ(ipcGetStatus(canal(), 1, 3, read.data()), 1);
    EXPECT_EQ(read, factory);

    // The right password without the access opening.
    const uint8_t item[9] = {0, 0x77, 0x77};
    // The right password reaches the device through the IO5309_PRE_VALUE prefix but without the
    // access opening, so nothing changes.
    ASSERT_EQ(ipcCmdRun(canal(), 1, IO5309_CMD_WRITE_STATUS, item, nullptr, 0, IO5309_PRE_VALUE, 1234), 1);
    ASSERT_EQ(ipcGetStatus(canal(), 1, 3, read.data()), 1);
    EXPECT_EQ(read, factory);

    // With access and the right password, all 46 bytes arrive.
    ASSERT_EQ(ipcSetStatus(canal(), 1, 3, 1234, changed.data()), 1);
    ASSERT_EQ(ipcGetStatus(canal(), 1, 3, read.data()), 1);
    EXPECT_EQ(read, changed);

    // The factory clear brings the password back to 0.
    ASSERT_EQ(ipcXClearPassword(canal(), 1), 1);
    ASSERT_EQ(ipcSetStatus(canal(), 1, 3, 0, factory.data()), 1);
    ASSERT_EQ(ipcGetStatus(canal(), 1, 3, read.data()), 1);
    EXPECT_EQ(read, factory);
}

// The raw clear-prefix frame lacks the access opening, so the password stays 99 and only the
// change from 99 to 5 lets the write through.
TEST_F(TransducerStatus, PasswordClearNeedsTheAccessOpening) {
    ASSERT_EQ(ipcSetPasswordStatus(canal(), 1, 0, 99), 1);
    const uint8_t clear[9] = {IO5309_PWCLEAR_0, IO5309_PWCLEAR_1, IO5309_PWCLEAR_2, IO5309_PWCLEAR_3};
    ASSERT_EQ(ipcCmdRun(canal(), 1, IO5309_CMD_GET_TIME, clear, nullptr, 0, 0, 0), 1);
    // Still 99: changing it needs the present password.
    ASSERT_EQ(ipcSetPasswordStatus(canal(), 1, 99, 5), 1);
    const auto changed = pattern();
    ASSERT_EQ(ipcSetStatus(canal(), 1, 3, 5, changed.data()), 1);
    std::array<uint8_t, 46> read{};
    ASSERT_EQ(ipcGetStatus(canal(), 1, 3, read.data()), 1);
    EXPECT_EQ(read, changed);
}

// Byte 0 selects the record (0x13, 0xF2), and the same byte in a GET_TARIFF_ZONES request reads
// that record back whole. The third write uses password 7, which the device ignores.
TEST_F(TransducerStatus, SettingRecordsOfThe18) {
    const uint8_t slot[9] = {0x13, 0x10, 0x27, 0xF4, 0x01, 1, 0, 0, 0};     // kind 1, slot 3
    const uint8_t logic[9] = {0xF2, 0x01, 0x00, 0x06, 0x00, 0, 0, 200, 0};  // TU 3
    ASSERT_EQ(ipcSetSetting(canal(), 2, 0, slot), 1);
    ASSERT_EQ(ipcSetSetting(canal(), 2, 0, logic), 1);
    ASSERT_EQ(ipcSetSetting(canal(), 2, 7, slot + 0), 1);  // wrong password: ignored

    uint8_t read[9] = {};
    const uint8_t askSlot[9] = {0x13};
    ASSERT_EQ(ipcCmdRun(canal(), 2, IO5309_CMD_GET_TARIFF_ZONES, askSlot, read, 9, 0, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 9), std::vector<uint8_t>(slot, slot + 9));
    const uint8_t askLogic[9] = {0xF2};
    ASSERT_EQ(ipcCmdRun(canal(), 2, IO5309_CMD_GET_TARIFF_ZONES, askLogic, read, 9, 0, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 9), std::vector<uint8_t>(logic, logic + 9));
}

}  // namespace
