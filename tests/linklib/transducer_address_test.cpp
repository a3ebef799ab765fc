// Device addresses: query, change with read-back, and the refusals.
#include "transducer_fixture.h"

namespace {

using pwtest::SleepRecorder;
using pwtest::TransducerLine;

// A single model 0x17 transducer at address 05, so the broadcast query has exactly one device to
// answer it.
class TransducerAddress : public TransducerLine {
protected:
    std::string devices() override { return "transducer 05 9600 model=0x17\n"; }
};

// The query works at the device's own address and at the broadcast address, and both report 5. An
// address with no device returns 0.
TEST_F(TransducerAddress, QueryOnTheAddressAndOnBroadcast) {
    uint16_t found = 0;
    ASSERT_EQ(ipcGetAddress(canal(), 5, &found), 1);
    EXPECT_EQ(found, 5);
    found = 0;
    ASSERT_EQ(ipcGetAddress(canal(), IO5309_BROADCAST, &found), 1);
    EXPECT_EQ(found, 5);
    EXPECT_EQ(ipcGetAddress(canal(), 6, &found), 0);
}

// framesSent(0x21) checks quiet at the new address, because the default quiet address 1 has no
// device on this line. The call sends a broadcast query, the access opening, the set to the
// reported address and a read-back at the new one, with a single 100 ms pause.
TEST_F(TransducerAddress, ChangeFromBroadcastReadsTheNewAddressBack) {
    line().clearJournal();
    ASSERT_EQ(ipcChangeAddress(canal(), IO5309_BROADCAST, 0x21), 1);
    const auto frames = framesSent(0x21);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].command, IO5309_CMD_GET_ADDRESS);
    EXPECT_EQ(frames[0].address, IO5309_BROADCAST);
    EXPECT_EQ(frames[1].command, IO5309_CMD_ACCESS);
    // The set goes to the address the device reported, naming it in bytes 0-1.
    EXPECT_EQ(frames[2].command, IO5309_CMD_SET_ADDRESS);
    EXPECT_EQ(frames[2].address, 5);
    // Byte 0 (with byte 1) names the current address 5, and byte 2 carries the new one.
    EXPECT_EQ(frames[2].params[0], 5);
    EXPECT_EQ(frames[2].params[2], 0x21);
    EXPECT_EQ(frames[3].command, IO5309_CMD_GET_ADDRESS);
    EXPECT_EQ(frames[3].address, 0x21);
    EXPECT_EQ(SleepRecorder::pauses(), std::vector<uint32_t>{100});
    EXPECT_EQ(device(0x21).address(), 0x21);
}

// When the old address does not answer the query, nothing after that query goes out. The journal
// is checked at 5, the only live device.
TEST_F(TransducerAddress, SilentOldAddressSendsNoChange) {
    line().clearJournal();
    EXPECT_EQ(ipcChangeAddress(canal(), 7, 0x21), 0);
    EXPECT_EQ(commandsSent(5), std::vector<uint8_t>{IO5309_CMD_GET_ADDRESS});
}

// Both 0xFF and 0x100 are refused with errBadParameter before any frame is sent. 0xFE is accepted,
// and the device then answers there.
TEST_F(TransducerAddress, BroadcastAddressIsNoNewAddress) {
    line().clearJournal();
    EXPECT_EQ(ipcSetAddress(canal(), 5, 0xFF), 0);
    EXPECT_EQ(errGetLastError(), static_cast<uint32_t>(errBadParameter));
    errClear();
    EXPECT_EQ(ipcChangeAddress(canal(), 5, 0x100), 0);
    EXPECT_EQ(errGetLastError(), static_cast<uint32_t>(errBadParameter));
    EXPECT_TRUE(commandsSent(5).empty());
    EXPECT_EQ(ipcSetAddress(canal(), 5, 0xFE), 1);
    EXPECT_EQ(ipcCheckPresent(canal(), 0xFE), 1);
}

// The raw SET_ADDRESS omits the ACCESS frame that ipcChangeAddress sends first. The exchange
// itself returns 1, but the device keeps address 5.
TEST_F(TransducerAddress, DeviceIgnoresAChangeWithoutTheAccessOpening) {
    const uint8_t params[9] = {5, 0, 0x21, 0};
    ASSERT_EQ(ipcCmdRun(canal(), 5, IO5309_CMD_SET_ADDRESS, params, nullptr, 0, 0, 0), 1);
    uint16_t found = 0;
    ASSERT_EQ(ipcGetAddress(canal(), 5, &found), 1);
    EXPECT_EQ(found, 5);
}

}  // namespace
