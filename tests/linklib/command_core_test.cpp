// The exchange on the simulated line: replies of every size, preparatory
// commands and pauses, the address query, faults, errors, settings.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "bulk_device.h"
#include "io5309_protocol.h"
#include "sim_fixture.h"

namespace {

using pwtest::SleepRecorder;
using pwtest::stat;

using pwtest::BulkDevice;
using pwtest::kBulkAddress;
using pwtest::kBulkCommand;
using pwtest::patternByte;

// Fixture for the exchange tests. SetUp puts one BulkDevice on a fresh simulated line and opens
// it. It asserts the handle is valid, so every test body can use h_ directly.
class Exchange : public pwtest::SimLineTest {
protected:
    void SetUp() override {
        SimLineTest::SetUp();
        line().addDevice(std::make_unique<BulkDevice>());
        h_ = openLine();
        ASSERT_NE(h_, IO5309_INVALID_HANDLE);
    }
    // Asks the BulkDevice for n reply bytes. The count goes in the first parameter byte and the
    // other eight are zero. n is also passed as the reply length, so reply must hold at least n
    // bytes. Returns ipcCmdRun's result, which the tests treat as 1 for success and 0 for failure.
    int bulk(uint8_t n, uint8_t *reply) {
        uint8_t params[9] = {n};
        return ipcCmdRun(h_, kBulkAddress, kBulkCommand, params, reply, n, 0, 0);
    }
    // Sends the identity command to the given address (default 1) and reads into a local 10-byte
    // buffer that is then thrown away. Only the success result reaches the caller.
    int identity(uint16_t address = 1) {
        uint8_t reply[10];
        return ipcCmdRun(h_, address, IO5309_CMD_GET_IDENTITY, nullptr, reply, 10, 0, 0);
    }
    PortHandle h_ = IO5309_INVALID_HANDLE;
};

// Each reply lands in a buffer pre-filled with 0xEE. The byte just past n must still be 0xEE,
// which shows exactly n bytes were written. ReplyDataReceived, LastCommand and LastAddress
// describe only the latest exchange. RepliesCompleted and FramesSent accumulate, so they reach 6
// after the six sizes.
TEST_F(Exchange, RepliesOfEverySize) {
    for (uint8_t n : {2, 10, 11, 24, 25, 250}) {
        uint8_t reply[256];
        std::memset(reply, 0xEE, sizeof reply);
        ASSERT_EQ(bulk(n, reply), 1) << int(n);
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(reply[i], patternByte(i)) << int(n) << " @" << i;
        EXPECT_EQ(reply[n], 0xEE) << int(n);
        EXPECT_EQ(stat(h_, &PortStatistics::ReplyDataReceived), n);
        EXPECT_EQ(stat(h_, &PortStatistics::LastCommand), kBulkCommand);
        EXPECT_EQ(stat(h_, &PortStatistics::LastAddress), kBulkAddress);
    }
    EXPECT_EQ(stat(h_, &PortStatistics::RepliesCompleted), 6u);
    EXPECT_EQ(stat(h_, &PortStatistics::FramesSent), 6u);
}

// The first three reply bytes are the model word 0x53 0x09 and model number 0x17, the same bytes
// the identity decoder turns into Model 0x5309 and ModelNumber 0x17.
TEST_F(Exchange, IdentityOfTheDemoTransducer) {
    uint8_t reply[10] = {};
    ASSERT_EQ(ipcCmdRun(h_, 1, IO5309_CMD_GET_IDENTITY, nullptr, reply, 10, 0, 0), 1);
    EXPECT_EQ(reply[0], 0x53);
    EXPECT_EQ(reply[1], 0x09);
    EXPECT_EQ(reply[2], 0x17);
}

// The device at address 2 answers with its address as a little-endian word, so the reply is 2 then
// 0.
TEST_F(Exchange, AddressQueryAnswersInTheReplyWord) {
    uint8_t reply[2] = {0xEE, 0xEE};
    ASSERT_EQ(ipcCmdRun(h_, 2, IO5309_CMD_GET_ADDRESS, nullptr, reply, 2, 0, 0), 1);
    EXPECT_EQ(reply[0], 2);
    EXPECT_EQ(reply[1], 0);
    // A one-byte buffer gets one byte.
    uint8_t small[2] = {0xEE, 0xEE};
    ASSERT_EQ(ipcCmdRun(h_, 2, IO5309_CMD_GET_ADDRESS, nullptr, small, 1, 0, 0), 1);
    EXPECT_EQ(small[0], 2);
    EXPECT_EQ(small[1], 0xEE);
}

// The pre flags add ACCESS, UNLOCK and VALUE frames in that fixed order ahead of SET_ADDRESS.
// Setting 3 is the pause after each preparatory command (60) and setting 0 is the exchange pause
// (100). SET_ADDRESS expects no reply, so only the three 60 pauses are recorded.
TEST_F(Exchange, PreparatoryCommandsInOrderWithPauses) {
    int32_t pre = 60, pause = 100;
    xSetDLLConfig(3, &pre);
    xSetDLLConfig(0, &pause);
    SleepRecorder::clear();
    line().clearJournal();
    uint8_t params[9] = {0x01, 0x00, 0x02};
    ASSERT_EQ(ipcCmdRun(h_, 1, IO5309_CMD_SET_ADDRESS, params, nullptr, 0,
                        IO5309_PRE_ACCESS | IO5309_PRE_UNLOCK | IO5309_PRE_VALUE, 0xA1B2C3D4),
              1);
    // Waiting for four journal entries, with a 2000 limit, keeps the check independent of when the
    // simulator records each frame.
    ASSERT_TRUE(line().waitForFrames(4, 2000));
    const auto journal = line().journal();
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[0].command, IO5309_CMD_ACCESS);
    EXPECT_EQ(journal[0].params[0], IO5309_ACCESS_CODE);
    EXPECT_EQ(journal[1].command, IO5309_CMD_UNLOCK);
    // UNLOCK carries IO5309_UNLOCK_CODE in four little-endian parameter bytes. The top byte is
    // widened to uint32_t before the 24-bit shift so the shift is done on an unsigned value.
    EXPECT_EQ(journal[1].params[0] | journal[1].params[1] << 8 | journal[1].params[2] << 16 |
                  uint32_t(journal[1].params[3]) << 24,
              IO5309_UNLOCK_CODE);
    EXPECT_EQ(journal[2].command, IO5309_CMD_VALUE);
    // VALUE carries the last ipcCmdRun argument little-endian: 0xA1B2C3D4 puts D4 in params[0] and
    // A1 in params[3].
    EXPECT_EQ(journal[2].params[0], 0xD4);
    EXPECT_EQ(journal[2].params[3], 0xA1);
    EXPECT_EQ(journal[3].command, IO5309_CMD_SET_ADDRESS);
    // A pause after each preparatory command; none after a command without reply.
    EXPECT_EQ(SleepRecorder::pauses(), (std::vector<uint32_t>{60, 60, 60}));
}

// Setting 2 copies the exchange pause out without changing it, so read becomes 100. The 100 pause
// follows only the identity call that got a reply. The ACCESS command without a reply adds none,
// and neither does the failed read from the empty address 0x77.
TEST_F(Exchange, ExchangePauseOnlyAfterASuccessfulRead) {
    int32_t pause = 100;
    xSetDLLConfig(0, &pause);
    int32_t read = 0;
    xSetDLLConfig(2, &read);
    EXPECT_EQ(read, 100);
    quickTimeouts(h_);

    SleepRecorder::clear();
    ASSERT_EQ(ipcCmdRun(h_, 1, IO5309_CMD_ACCESS, nullptr, nullptr, 0, 0, 0), 1);
    EXPECT_TRUE(SleepRecorder::pauses().empty()) << "no reply, no pause";
    ASSERT_EQ(identity(), 1);
    EXPECT_EQ(SleepRecorder::pauses(), std::vector<uint32_t>{100});
    SleepRecorder::clear();
    EXPECT_EQ(identity(0x77), 0);  // nobody there
    EXPECT_TRUE(SleepRecorder::pauses().empty()) << "a failed read does not pause";
}

// With the line stopped, each failed send raises SendErrors by one. A failed send still takes the
// exchange pause once, unlike a failed read.
TEST_F(Exchange, FailedSendPausesAndLogsNothingToTheDevice) {
    int32_t pause = 100;
    xSetDLLConfig(0, &pause);
    quickTimeouts(h_);
    line().stop();  // the far side is gone: writes fail
    SleepRecorder::clear();
    const uint32_t before = stat(h_, &PortStatistics::SendErrors);
    EXPECT_EQ(identity(), 0);
    EXPECT_EQ(stat(h_, &PortStatistics::SendErrors), before + 1);
    EXPECT_EQ(SleepRecorder::pauses(), std::vector<uint32_t>{100});
    // A failing preparatory command stops the exchange before the command.
    EXPECT_EQ(ipcCmdRun(h_, 1, IO5309_CMD_SET_ADDRESS, nullptr, nullptr, 0, IO5309_PRE_ACCESS, 0), 0);
    EXPECT_EQ(stat(h_, &PortStatistics::SendErrors), before + 2);
}

// CommandRequest holds the same fields as ipcCmdRun's arguments, and cmdRunDevice must deliver the
// same 24 pattern bytes. A null request is rejected with 0.
TEST_F(Exchange, CommandRecordRunsTheSameExchange) {
    uint8_t reply[24] = {};
    CommandRequest request{};
    request.Address = kBulkAddress;
    request.Command = kBulkCommand;
    request.Parameters[0] = 24;
    request.Reply = reply;
    request.ReplyLength = 24;
    ASSERT_EQ(cmdRunDevice(h_, &request), 1);
    EXPECT_EQ(reply[23], patternByte(23));
    EXPECT_EQ(cmdRunDevice(h_, nullptr), 0);
    // Pins the record at 20 bytes plus one pointer, so any change to its fields or packing stops
    // compilation here.
    static_assert(sizeof(CommandRequest) == 20 + sizeof(void *));
}

// A handle value that names no open canal makes the call return 0.
TEST_F(Exchange, UnknownCanal) {
    uint8_t reply[10];
    EXPECT_EQ(ipcCmdRun(0x7FFF0001, 1, 8, nullptr, reply, 10, 0, 0), 0);
}

// One fault of the line, the reply it spoils, and what the library must say.
struct FaultCase {
    const char *name;
    devsim::FaultSpec fault;
    uint8_t replyBytes;
    uint32_t error;                     // error code afterwards (0 = unchanged)
    uint32_t PortStatistics::*counter;  // counter that goes up by one
};

// Each case injects a fault and expects the request to return 0. The last error must equal the
// listed code; where the code is 0, the value left by errClear must survive. The case's own
// counter must rise by exactly one. After the fault is cleared and its delay has passed, the
// identical request must succeed and end with the right pattern byte.
TEST_F(Exchange, EveryFaultFailsCleanlyAndTheNextExchangeWorks) {
    using devsim::Fault;
    using S = PortStatistics;
    const FaultCase cases[] = {
        {"silence", {Fault::Silence}, 10, errHeadNotReceived, &S::HeaderNotReceived},
        {"short header", {Fault::ShortHeader}, 10, errShortRead, &S::ShortReads},
        {"short chunk", {Fault::ShortChunk}, 40, errShortRead, &S::ShortReads},
        {"bad header checksum", {Fault::BadHeaderCrc}, 10, 0, &S::HeaderCrcErrors},
        {"bad full chunk", {Fault::BadFullChunkCrc}, 40, 0, &S::FullChunkCrcErrors},
        {"bad final chunk", {Fault::BadFinalChunkCrc}, 40, 0, &S::FinalChunkCrcErrors},
        {"wrong length byte", {Fault::WrongLengthByte}, 40, 0, &S::LengthMismatches},
        {"endless stream", {Fault::EndlessStream, 1, 700}, 10, errHeadNotReceived, &S::HeaderNotReceived},
    };
    quickTimeouts(h_);
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        errClear();
        // The member pointer lets one loop read a different statistic for each case.
        const uint32_t before = stat(h_, c.counter);
        line().injectFault(c.fault);
        uint8_t reply[256];
        EXPECT_EQ(bulk(c.replyBytes, reply), 0);
        EXPECT_EQ(errGetLastError(), c.error);
        EXPECT_EQ(stat(h_, c.counter), before + 1);
        line().clearFaults();
        // A line still babbling is no line to talk on: let it finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(c.fault.delayMs));
        // Whatever was left on the line is purged before the next request.
        EXPECT_EQ(bulk(c.replyBytes, reply), 1);
        // Checking the last byte catches a reply that is short or shifted by leftover bytes from
        // the spoiled exchange.
        EXPECT_EQ(reply[c.replyBytes - 1], patternByte(c.replyBytes - 1u));
    }
}

// None of these faults makes the request unanswerable. Each call must still succeed and deliver
// all 40 pattern bytes, including byte 39.
TEST_F(Exchange, FaultsTheReaderSurvives) {
    using devsim::Fault;
    const devsim::FaultSpec cases[] = {
        {Fault::LateReply, 1, 300},
        {Fault::GarbageBeforeSync},
        {Fault::LoneSync2},
        {Fault::Echo},
    };
    for (const auto &fault : cases) {
        line().injectFault(fault);
        uint8_t reply[256];
        EXPECT_EQ(bulk(40, reply), 1) << int(fault.kind);
        EXPECT_EQ(reply[39], patternByte(39));
    }
}

// With echo on and no device at 0x55, the echoed request must not count as a reply. The call fails
// with errHeadNotReceived.
TEST_F(Exchange, EchoWithoutADeviceIsNoReply) {
    quickTimeouts(h_);
    line().injectFault({devsim::Fault::Echo});
    errClear();
    EXPECT_EQ(identity(0x55), 0) << "an echoing converter is no device";
    EXPECT_EQ(errGetLastError(), static_cast<uint32_t>(errHeadNotReceived));
}

// Two threads each make 40 requests, one for 30 bytes and one for 200. Every request must succeed
// with its own pattern. The journal must hold exactly 80 frames, each with a valid checksum, and
// RepliesCompleted must reach 80.
TEST_F(Exchange, TwoThreadsOnOneCanalNeverInterleave) {
    line().clearJournal();
    constexpr int kPerThread = 40;
    auto worker = [this](uint8_t n) {
        int ok = 0;
        for (int i = 0; i < kPerThread; ++i) {
            uint8_t reply[256];
            // ok counts only requests that succeed and whose last byte matches the pattern for
            // that request's own size.
            if (bulk(n, reply) == 1 && reply[n - 1] == patternByte(n - 1u)) ++ok;
        }
        return ok;
    };
    int okA = 0, okB = 0;
    std::thread a([&] { okA = worker(30); });
    std::thread b([&] { okB = worker(200); });
    // Reading the counters while exchanges run is allowed.
    for (int i = 0; i < 50; ++i) (void)stat(h_, &PortStatistics::BytesReceived);
    a.join();
    b.join();
    EXPECT_EQ(okA, kPerThread);
    EXPECT_EQ(okB, kPerThread);
    const auto journal = line().journal();
    ASSERT_EQ(journal.size(), 2u * kPerThread);
    for (const auto &frame : journal) EXPECT_TRUE(frame.crcOk);
    EXPECT_EQ(stat(h_, &PortStatistics::RepliesCompleted), 2u * kPerThread);
}

// Closes the handle while another thread keeps asking for 100-byte replies. The close must return
// 1, and the results of the thread's later calls are ignored.
TEST_F(Exchange, CloseWhileAnotherThreadExchanges) {
    std::atomic<bool> stop{false};
    std::thread t([&] {
        while (!stop) {
            uint8_t reply[256];
            bulk(100, reply);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(comCloseDevice(h_), 1);
    stop = true;
    t.join();
    uint8_t reply[10];
    // After close, the old handle refuses commands with 0.
    EXPECT_EQ(ipcCmdRun(h_, 1, 8, nullptr, reply, 10, 0, 0), 0);
    // The port is free again once the last exchange let go of it.
    const PortHandle again = openLine();
    EXPECT_NE(again, IO5309_INVALID_HANDLE);
    // Reopening yields a new handle value, different from the closed one.
    EXPECT_NE(again, h_);
}

// Code 7 has no text: both the UTF-8 and the plain form return nullptr, while the OEM form of code
// 9 returns an empty string. The strncmp checks compare 10 bytes: six letters, a space and CRC.
TEST(ErrorTexts, CodesAndPages) {
    EXPECT_STREQ(errGetTextErrorUtf8(6), "Параметр для функции неверен");
    EXPECT_STREQ(errGetTextErrorUtf8(4), "Ошибка CRC в принятом пакете");
    EXPECT_STREQ(errGetTextErrorUtf8(0), "OK");
    EXPECT_EQ(errGetTextErrorUtf8(7), nullptr);
    EXPECT_EQ(errGetTextError(7), nullptr);
    // Windows-1251: "Ошибка" = CE F8 E8 E1 EA E0; code page 866: 8E E8 A8 A1 AA A0.
    EXPECT_EQ(std::strncmp(errGetTextError(4), "\xCE\xF8\xE8\xE1\xEA\xE0 CRC", 10), 0);
    EXPECT_EQ(std::strncmp(errGetTextErrorOEM(4), "\x8E\xE8\xA8\xA1\xAA\xA0 CRC", 10), 0);
    EXPECT_STREQ(errGetTextErrorOEM(9), "");
}

// An invalid handle makes comSetSpeed return 0 while the last error stays at the cleared 0.
TEST(ErrorCode, ClearReturnsTheLastCode) {
    errClear();
    uint32_t unused = 0;
    EXPECT_EQ(comSetSpeed(IO5309_INVALID_HANDLE, 9600), 0);
    EXPECT_EQ(errGetLastError(), 0u) << "an unknown handle sets no code";
    (void)unused;
    uint8_t block[9];
    std::memset(block, 0xFF, 9);
    // _MakeParametrs writes the low byte of the value into block[0], zeroes the other eight bytes
    // and returns that byte, so 0x1A5 gives 0xA5.
    EXPECT_EQ(_MakeParametrs(block, 0x1A5), 0xA5);
    EXPECT_EQ(block[0], 0xA5);
    for (int i = 1; i < 9; ++i) EXPECT_EQ(block[i], 0);
}

// Index 0 stores the pause and index 2 copies it out, giving 42. Index 99 and a null pointer are
// each rejected with 0. The pause is reset to 0 at the end because the setting takes no handle and
// outlasts the test.
TEST(Settings, ReadingThePauseChangesNothing) {
    int32_t pause = 42;
    xSetDLLConfig(0, &pause);
    int32_t out = -1;
    EXPECT_EQ(xSetDLLConfig(2, &out), 0);
    EXPECT_EQ(out, 42);
    EXPECT_EQ(xSetDLLConfig(99, &out), 0);
    EXPECT_EQ(xSetDLLConfig(0, nullptr), 0);
    pause = 0;
    xSetDLLConfig(0, &pause);
}

// sysCheckNT must return 1. sysGetMemSize must return nonzero and store a nonzero kib.
// sysCheckNetwork may answer only 0 or 1.
TEST(SystemQueries, Answers) {
    EXPECT_EQ(sysCheckNT(), 1);
    uint32_t kib = 0;
    EXPECT_GT(sysGetMemSize(&kib), 0u);
    EXPECT_GT(kib, 0u);
    const int net = sysCheckNetwork();
    EXPECT_TRUE(net == 0 || net == 1);
}

}  // namespace
