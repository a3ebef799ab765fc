// Telecontrol outputs switched by hand: the confirmation word, hold times,
// the latch register and the eight-output form.
#include "transducer_fixture.h"

namespace {

using pwtest::TransducerLine;

using TransducerTelecontrol = TransducerLine;

// State bytes of the frequency and state block: outputs, inputs, two
// setpoint bytes, latch.
uint8_t latch(PortHandle canal, uint16_t address) {
    uint8_t block[10] = {};
    EXPECT_EQ(ipcGetData(canal, address, 0x0080, block, sizeof block), 1);
    return block[6];
}

std::vector<uint32_t> outputs(PortHandle canal, uint16_t address) {
    uint32_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(ipcGetTU(canal, address, out), 1);
    return {out[0], out[1], out[2], out[3]};
}

TEST_F(TransducerTelecontrol, OutputsHoldTheirTimeAndLatchUntilCleared) {
    line().clearJournal();
    const uint8_t command[5] = {0x05, 2, 9, 3, 9};  // outputs 1 and 3 for 2 s and 3 s
    ASSERT_EQ(ipcSetTU(canal(), 1, command), 1);
    const auto frames = framesSent();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].command, IO5309_CMD_TELECONTROL);
    EXPECT_EQ(frames[0].params[5] | frames[0].params[6] << 8, IO5309_TU_CONFIRM_WORD);

    EXPECT_EQ(outputs(canal(), 1), (std::vector<uint32_t>{1, 0, 1, 0}));
    EXPECT_EQ(latch(canal(), 1), 0x05);
    ASSERT_EQ(ipcClearRegTU(canal(), 1), 1);
    EXPECT_EQ(latch(canal(), 1), 0);
    EXPECT_EQ(outputs(canal(), 1), (std::vector<uint32_t>{1, 0, 1, 0}));

    device(1).advance(2.5);
    EXPECT_EQ(outputs(canal(), 1), (std::vector<uint32_t>{0, 0, 1, 0}));
    device(1).advance(1);
    EXPECT_EQ(outputs(canal(), 1), (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST_F(TransducerTelecontrol, CommandWithoutTheConfirmationWordIsIgnored) {
    const uint8_t params[9] = {0x0F, 5, 5, 5, 5, 0x00, 0x00};
    ASSERT_EQ(ipcCmdRun(canal(), 1, IO5309_CMD_TELECONTROL, params, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(outputs(canal(), 1), (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST_F(TransducerTelecontrol, EightOutputsInTwoGroups) {
    uint8_t group1[8] = {0x03, 4, 4, 0, 0, 0xEE, 0xEE, 1};  // outputs 5 and 6
    ASSERT_EQ(ipcSetTU18(canal(), 2, group1), 1);
    uint8_t group0[8] = {0x08, 0, 0, 0, 7, 0xEE, 0xEE, 0};  // output 4
    ASSERT_EQ(ipcSetTU18(canal(), 2, group0), 1);
    uint8_t block[10] = {};
    ASSERT_EQ(ipcGetData(canal(), 2, 0x0080, block, sizeof block), 1);
    EXPECT_EQ(block[2], 0x38);
    EXPECT_EQ(block[6], 0x38);
    // The caller's bytes stay as they were.
    EXPECT_EQ(group1[5], 0xEE);
}

}  // namespace
