/*
 * Checks devices on a RunningLine through its client: identity and address replies, answering only
 * at matching speeds, broadcasts, a converter in front of transducers, writes gated by an access
 * opening, the journal of received frames, paced timing, device latency and a prompt stop. ask
 * returns the reply bytes and is empty when nothing answers; a device's state shows whether a tell
 * took effect. An access opening lets one later write through, and that write uses it up.
 */
#include <chrono>
#include <tuple>

#include "devsim/transducer.h"
#include "io5309_protocol.h"
#include "running_line.h"

using namespace devsim;
using namespace devsim_test;

namespace {

// The access code goes in the first parameter byte; the rest stay zero.
constexpr ParameterBlock kAccess = {IO5309_ACCESS_CODE};

// Offset 0 names the device being changed and offsets 2-3 hold the new address low byte first, as
// the {1, 0, 0x09, 0x01} case shows by asking for 0x109.
ParameterBlock setAddressParams(uint8_t addressed, uint8_t newAddress) { return {addressed, 0, newAddress, 0}; }

}  // namespace

TEST(Line, DemoTransducersReportTheirIdentity) {
    RunningLine l;
    struct Case {
        uint8_t address;
        uint8_t model;
        uint16_t serial;
    };
    for (const Case c : {Case{1, 0x17, 1701}, Case{2, 0x18, 1801}}) {
        const Bytes reply = l.ask(c.address, IO5309_CMD_GET_IDENTITY);
        ASSERT_EQ(reply.size(), 18u) << hex(reply);
        // Sync pair, length byte 14, then zeros through the reply word at offsets 4-5.
        const Bytes start = {0x05, 0x64, 14, 0, 0, 0};
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), start);
        // Byte 4: both keep curves (bit 3).
        const Bytes identity = {0x53,
                                0x09,
                                c.model,
                                0x31,
                                0x08,
                                10,
                                0,
                                0,
                                static_cast<uint8_t>(c.serial & 0xFF),
                                static_cast<uint8_t>(c.serial >> 8)};
        // The ten identity bytes fill the header's data; the serial is in the last two, low byte
        // first.
        EXPECT_EQ(Bytes(reply.begin() + 6, reply.begin() + 16), identity);
        EXPECT_TRUE(headerCrcOk(reply));
    }
}

TEST(Line, IdentityFieldsPackIntoTheirNibblesAndBits) {
    TransducerConfig id;
    id.version = 5;
    id.revision = 2;
    id.modification = 0xA;
    id.curve = true;
    id.analog = 5;
    const auto bytes = Transducer(1, 9600, id).identityBytes();
    // Version goes in the high nibble and revision in the low: 5 and 2 give 0x52.
    EXPECT_EQ(bytes[3], 0x52);
    // Modification 0xA in the high nibble, curve as bit 3 (0x08) and analog 5 in the low bits give
    // 0xAD.
    EXPECT_EQ(bytes[4], 0xA8 | 5);
}

TEST(Line, AddressQueryAnswersWithTheAddressInTheReplyWord) {
    RunningLine l;
    const Bytes reply = l.ask(2, IO5309_CMD_GET_ADDRESS);
    ASSERT_EQ(reply.size(), 18u) << hex(reply);
    EXPECT_EQ(replyWord(reply), 2);
    // The address query carries no data, so all ten header data bytes are zero padding.
    EXPECT_EQ(Bytes(reply.begin() + 6, reply.begin() + 16), Bytes(10, 0));
    EXPECT_TRUE(headerCrcOk(reply));
}

TEST(Line, DeviceAnswersOnlyAtItsOwnSpeed) {
    RunningLine l(*parseProfile("transducer 01 9600\ntransducer 03 76600\n"));
    // The client begins at 9600, which device 03 at 76600 cannot hear.
    EXPECT_TRUE(l.ask(3, IO5309_CMD_GET_IDENTITY).empty());
    l.client->setSpeed(19200);
    EXPECT_TRUE(l.ask(1, IO5309_CMD_GET_IDENTITY).empty());
    l.client->setSpeed(76600);
    EXPECT_EQ(l.ask(3, IO5309_CMD_GET_IDENTITY).size(), 18u);
    EXPECT_TRUE(l.ask(1, IO5309_CMD_GET_IDENTITY).empty());
}

TEST(Line, UnknownCommandsAndAbsentAddressesGetSilence) {
    RunningLine l;
    EXPECT_TRUE(l.ask(1, 99).empty());
    EXPECT_TRUE(l.ask(7, IO5309_CMD_GET_IDENTITY).empty());
    // Even a correct ACCESS request draws no reply.
    EXPECT_TRUE(l.ask(1, IO5309_CMD_ACCESS, kAccess).empty());
}

TEST(Line, BroadcastRunsOnEveryDeviceButOnlyTheFirstAnswers) {
    // Two devices straight on the line (the demo's converter would keep
    // them at its RS485 speed).
    RunningLine l(*parseProfile("transducer 01 9600\ntransducer 02 9600\n"));
    const Bytes reply = l.ask(IO5309_BROADCAST, IO5309_CMD_GET_ADDRESS);
    ASSERT_EQ(reply.size(), 18u) << hex(reply);
    // Reply word 1: the first device is the one that answers the broadcast.
    EXPECT_EQ(replyWord(reply), 1);
    EXPECT_TRUE(headerCrcOk(reply));

    // Both devices take a broadcast speed change (code 1 = 19200).
    l.tell(IO5309_BROADCAST, IO5309_CMD_ACCESS, kAccess);
    l.tell(IO5309_BROADCAST, IO5309_CMD_SET_SPEED, {1});
    // The client is still at 9600 and now hears nothing.
    EXPECT_TRUE(l.ask(1, IO5309_CMD_GET_IDENTITY).empty());
    l.client->setSpeed(19200);
    EXPECT_EQ(l.ask(1, IO5309_CMD_GET_IDENTITY).size(), 18u);
    EXPECT_EQ(l.ask(2, IO5309_CMD_GET_IDENTITY).size(), 18u);
}

TEST(Line, AFrontingConverterPassesFramesAtItsTwoSpeedsOnly) {
    RunningLine l(*parseProfile("vx7304 00 38400 front=1\ntransducer 01 9600\ntransducer 02 19200\n"));
    EXPECT_TRUE(l.ask(1, IO5309_CMD_GET_IDENTITY).empty());  // 9600 is not its RS232 speed
    l.client->setSpeed(38400);
    EXPECT_EQ(l.ask(1, IO5309_CMD_GET_IDENTITY).size(), 18u);  // RS485 at 9600 reaches 01
    EXPECT_TRUE(l.ask(2, IO5309_CMD_GET_IDENTITY).empty());
    // RS232 stays 38400 (code 17), RS485 goes to 19200 (code 1).
    l.tell(0, IO5309_7304_OPEN, kAccess);
    l.tell(0, IO5309_7304_SET_SPEEDS, {17, 1});
    // 01 stays at 9600 and drops out, while 02 now matches the new RS485 speed.
    EXPECT_TRUE(l.ask(1, IO5309_CMD_GET_IDENTITY).empty());
    EXPECT_EQ(l.ask(2, IO5309_CMD_GET_IDENTITY).size(), 18u);
}

TEST(Line, UnknownSpeedCodeLeavesTheSpeedAlone) {
    RunningLine l;
    l.tell(1, IO5309_CMD_ACCESS, kAccess);
    // Code 7 is refused but still uses up the opening.
    l.tell(1, IO5309_CMD_SET_SPEED, {7});
    EXPECT_EQ(l.line.device(1)->baud(), 9600u);
    EXPECT_FALSE(l.line.device(1)->accessOpen());
}

TEST(Line, WritesNeedAnAccessOpeningAndUseItUp) {
    RunningLine l;
    Device *device = l.line.device(1);
    ASSERT_TRUE(device);

    l.tell(1, IO5309_CMD_SET_ADDRESS, setAddressParams(1, 5));
    EXPECT_EQ(device->address(), 1) << "write without access opening";

    l.tell(1, IO5309_CMD_ACCESS, {IO5309_ACCESS_CODE ^ 1});
    l.tell(1, IO5309_CMD_SET_ADDRESS, setAddressParams(1, 5));
    EXPECT_EQ(device->address(), 1) << "wrong access code";

    // The value command between the opening and the write keeps it open.
    l.tell(1, IO5309_CMD_ACCESS, kAccess);
    l.tell(1, IO5309_CMD_VALUE, {0x78, 0x56, 0x34, 0x12});
    l.tell(1, IO5309_CMD_SET_ADDRESS, setAddressParams(1, 5));
    EXPECT_EQ(device->address(), 5);
    // The line finds devices by their current address, so the moved device leaves 1 empty.
    EXPECT_EQ(l.line.device(5), device);
    EXPECT_EQ(l.line.device(1), nullptr);
    EXPECT_EQ(replyWord(l.ask(5, IO5309_CMD_GET_ADDRESS)), 5);
    EXPECT_TRUE(l.ask(1, IO5309_CMD_GET_ADDRESS).empty());

    // No fresh opening was given, because the change to 5 used the last one.
    l.tell(5, IO5309_CMD_SET_ADDRESS, setAddressParams(5, 6));
    EXPECT_EQ(device->address(), 5) << "the opening was used up";
}

TEST(Line, AddressChangeChecksTheAddressedAndTheNewAddress) {
    RunningLine l;
    Device *first = l.line.device(1);
    Device *second = l.line.device(2);
    const ParameterBlock cases[] = {
        setAddressParams(2, 9),     // names another device
        setAddressParams(1, 0xFF),  // the broadcast address
        {1, 0, 0x09, 0x01},         // beyond one byte
    };
    for (const auto &params : cases) {
        // Each attempt gets its own opening, so only the parameters can cause the refusal.
        l.tell(1, IO5309_CMD_ACCESS, kAccess);
        l.tell(1, IO5309_CMD_SET_ADDRESS, params);
        EXPECT_EQ(first->address(), 1);
    }
    // A broadcast change reaches only the device it names.
    l.tell(IO5309_BROADCAST, IO5309_CMD_ACCESS, kAccess);
    l.tell(IO5309_BROADCAST, IO5309_CMD_SET_ADDRESS, setAddressParams(2, 0x20));
    EXPECT_EQ(first->address(), 1);
    EXPECT_EQ(second->address(), 0x20);
}

TEST(Line, UnlockChecksItsCode) {
    RunningLine l;
    const uint32_t code = IO5309_UNLOCK_CODE;
    // The 32-bit code is spread over params 0-3, low byte first; bad flips a bit in the top byte.
    const ParameterBlock good = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8),
                                 static_cast<uint8_t>(code >> 16), static_cast<uint8_t>(code >> 24)};
    ParameterBlock bad = good;
    bad[3] ^= 1;
    // UNLOCK gives no reply either way; only unlocked() tells success from failure.
    EXPECT_TRUE(l.ask(1, IO5309_CMD_UNLOCK, bad).empty());
    EXPECT_FALSE(l.line.device(1)->unlocked());
    EXPECT_TRUE(l.ask(1, IO5309_CMD_UNLOCK, good).empty());
    EXPECT_TRUE(l.line.device(1)->unlocked());
}

TEST(Line, TwoDevicesOnOneAddressGarbleTheReply) {
    RunningLine l;
    // setAddress acts directly, with no access opening, to put two devices on address 1.
    l.line.device(2)->setAddress(1);
    const Bytes reply = l.ask(1, IO5309_CMD_GET_IDENTITY);
    ASSERT_EQ(reply.size(), 18u) << hex(reply);
    EXPECT_FALSE(headerCrcOk(reply));
}

TEST(Line, JournalKeepsEveryFrameItReceived) {
    RunningLine l;
    auto bad = encodeRequest(2, 3);
    bad[17] ^= 1;
    // As in the scanner test, the noise's 05 followed by the frame's 05 64 means the frame starts
    // at the second 05.
    Bytes stream = {0x00, 0x64, 0x05};  // noise before the first frame
    const auto good = encodeRequest(1, 21, {2, 0, 0, 0, 0, 0, 0, 0, 0x99});
    stream.insert(stream.end(), good.begin(), good.end());
    stream.insert(stream.end(), bad.begin(), bad.end());
    const auto before = std::chrono::steady_clock::now();
    l.client->send(stream);
    // Two frames are expected, the bad one included: the journal keeps frames whatever their
    // checksum.
    ASSERT_TRUE(l.line.waitForFrames(2, 1000));
    l.client->setSpeed(4800);
    // No device runs at 4800, yet the line still records the frame together with the client's
    // speed.
    l.client->send(encodeRequest(0xFF, 8));
    ASSERT_TRUE(l.line.waitForFrames(3, 1000));
    // No fourth frame appears, so the leading noise produced none.
    EXPECT_FALSE(l.line.waitForFrames(4, 50));

    const auto journal = l.line.journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].bytes, good);
    EXPECT_EQ(journal[0].address, 1);
    EXPECT_EQ(journal[0].command, 21);
    EXPECT_EQ(journal[0].params[0], 2);
    EXPECT_EQ(journal[0].params[8], 0x99);
    EXPECT_TRUE(journal[0].crcOk);
    EXPECT_EQ(journal[0].baud, 9600u);
    EXPECT_GE(journal[0].at, before);

    EXPECT_EQ(journal[1].bytes, bad);
    EXPECT_FALSE(journal[1].crcOk);
    EXPECT_EQ(journal[2].address, 0xFF);
    EXPECT_EQ(journal[2].baud, 4800u);
    EXPECT_LE(journal[1].at, journal[2].at);

    l.line.clearJournal();
    EXPECT_EQ(l.line.journalSize(), 0u);
}

TEST(Line, PacedRepliesTakeTenBitsPerByte) {
    RunningLine l(*parseProfile("transducer 01 2400\n"), 2400);
    l.line.setPacing(true);
    const auto start = std::chrono::steady_clock::now();
    l.client->send(encodeRequest(1, IO5309_CMD_GET_IDENTITY));
    const Bytes reply = l.client->read(18);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(reply.size(), 18u);
    // The request's 18 bytes, then the reply's 18: 75 ms each.
    EXPECT_GE(elapsed, std::chrono::microseconds((18 + 18) * 10 * 1'000'000 / 2400));
}

TEST(Line, ReplyWaitsForTheDeviceLatency) {
    RunningLine l(*parseProfile("transducer 01 9600 latency=120\ntransducer 02 9600\n"));
    for (const auto &[address, atLeastMs, underMs] : {std::tuple{1, 120, 400}, std::tuple{2, 5, 100}}) {
        const auto start = std::chrono::steady_clock::now();
        l.client->send(encodeRequest(static_cast<uint8_t>(address), IO5309_CMD_GET_IDENTITY));
        // Only the first byte is timed, so the bounds measure the device latency rather than the
        // reply length.
        const Bytes reply = l.client->read(1, 1000);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_EQ(reply.size(), 1u) << address;
        EXPECT_GE(elapsed, std::chrono::milliseconds(atLeastMs)) << address;
        EXPECT_LT(elapsed, std::chrono::milliseconds(underMs)) << address;
        // Draining the rest keeps leftover bytes out of the next address's first-byte read.
        l.client->readUntilQuiet();
    }
}

TEST(Line, StopIsPromptDuringALongWait) {
    RunningLine l;
    l.line.injectFault({Fault::LateReply, 1, 10'000});
    l.client->send(encodeRequest(1, IO5309_CMD_GET_IDENTITY));
    // Waiting until the request is in ensures stop comes while the 10-second late reply is
    // pending.
    ASSERT_TRUE(l.line.waitForFrames(1, 1000));
    const auto start = std::chrono::steady_clock::now();
    l.line.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}
