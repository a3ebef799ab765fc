// Every fault the line can inject, against a command without a reply, one
// with a 10-byte reply and one with a 250-byte reply: the result, the error
// code and the counter are as the reader defines them, no call waits beyond
// its bound, and the next exchange works.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bulk_device.h"
#include "io5309_protocol.h"
#include "sim_fixture.h"

namespace {

using devsim::Fault;
using pwtest::kBulkAddress;
using pwtest::kBulkCommand;
using pwtest::patternByte;
using pwtest::stat;
using S = PortStatistics;

constexpr uint32_t kReadConstant = 80;
constexpr int kLateMs = 400;    // beyond one byte's time-out
constexpr int kStreamMs = 500;  // babbling for longer than a search may last

struct Expect {
    bool ok;
    uint32_t error;        // code after the call; 0 = left alone
    uint32_t S::*counter;  // goes up by one; null = none in particular
};

// What the reader must make of a fault, for a reply of n bytes.
Expect expected(Fault fault, uint32_t n) {
    const bool chunks = n > 10;
    switch (fault) {
        case Fault::Silence:
        case Fault::LostRequest:
        case Fault::LateReply:
        case Fault::EndlessStream:
            return {false, errHeadNotReceived, &S::HeaderNotReceived};
        case Fault::ShortHeader:
            return {false, errShortRead, &S::ShortReads};
        case Fault::ShortChunk:
            return chunks ? Expect{false, errShortRead, &S::ShortReads} : Expect{true, 0, nullptr};
        case Fault::BadHeaderCrc:
        case Fault::TwoDevices:
            return {false, 0, &S::HeaderCrcErrors};
        case Fault::BadFullChunkCrc:
            return chunks ? Expect{false, 0, &S::FullChunkCrcErrors} : Expect{true, 0, nullptr};
        case Fault::BadFinalChunkCrc:
            return chunks ? Expect{false, 0, &S::FinalChunkCrcErrors} : Expect{true, 0, nullptr};
        case Fault::WrongLengthByte:
            // Up to 10 bytes the header alone answers, whatever its length byte.
            return chunks ? Expect{false, 0, &S::LengthMismatches} : Expect{true, 0, nullptr};
        case Fault::GarbageBeforeSync:
        case Fault::LoneSync2:
        case Fault::Echo:
            return {true, 0, nullptr};
    }
    return {false, 0, nullptr};
}

const char *name(Fault fault) {
    switch (fault) {
        case Fault::Silence:
            return "silence";
        case Fault::LateReply:
            return "late reply";
        case Fault::ShortHeader:
            return "short header";
        case Fault::ShortChunk:
            return "short chunk";
        case Fault::BadHeaderCrc:
            return "bad header checksum";
        case Fault::BadFullChunkCrc:
            return "bad full chunk";
        case Fault::BadFinalChunkCrc:
            return "bad final chunk";
        case Fault::WrongLengthByte:
            return "wrong length byte";
        case Fault::GarbageBeforeSync:
            return "garbage before the sync pair";
        case Fault::LoneSync2:
            return "a lone 0x64";
        case Fault::EndlessStream:
            return "endless stream";
        case Fault::Echo:
            return "echo";
        case Fault::TwoDevices:
            return "two devices";
        case Fault::LostRequest:
            return "lost request";
    }
    return "?";
}

class FaultMatrix : public pwtest::SimLineTest {
protected:
    void SetUp() override {
        SimLineTest::SetUp();
        line().addDevice(std::make_unique<pwtest::BulkDevice>());
        h_ = openLine();
        ASSERT_NE(h_, IO5309_INVALID_HANDLE);
        comSetTimeOutConstant(h_, kReadConstant);
    }
    int exchange(uint32_t n, uint8_t *reply) {
        uint8_t params[9] = {static_cast<uint8_t>(n)};
        return ipcCmdRun(h_, kBulkAddress, kBulkCommand, params, reply, n, 0, 0);
    }
    PortHandle h_ = IO5309_INVALID_HANDLE;
};

TEST_F(FaultMatrix, EveryFaultEveryReplySize) {
    const Fault faults[] = {Fault::Silence,          Fault::LateReply,       Fault::ShortHeader,
                            Fault::ShortChunk,       Fault::BadHeaderCrc,    Fault::BadFullChunkCrc,
                            Fault::BadFinalChunkCrc, Fault::WrongLengthByte, Fault::GarbageBeforeSync,
                            Fault::LoneSync2,        Fault::EndlessStream,   Fault::Echo,
                            Fault::TwoDevices,       Fault::LostRequest};
    for (Fault fault : faults) {
        for (uint32_t n : {0u, 10u, 250u}) {
            SCOPED_TRACE(std::string(name(fault)) + ", reply of " + std::to_string(n));
            const int delay = fault == Fault::LateReply ? kLateMs : fault == Fault::EndlessStream ? kStreamMs : 0;
            const Expect want = n == 0 ? Expect{true, 0, nullptr} : expected(fault, n);
            const uint32_t before = want.counter ? stat(h_, want.counter) : 0;
            errClear();
            line().injectFault({fault, 1, delay});
            uint8_t reply[256];
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(exchange(n, reply), want.ok ? 1 : 0);
            // Bounded: one byte's time-out, the search limit, or the reply's
            // own bytes at 9600 baud — never more than a few seconds.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
            EXPECT_EQ(errGetLastError(), want.error);
            if (want.counter) EXPECT_EQ(stat(h_, want.counter), before + 1);
            if (want.ok && n) EXPECT_EQ(reply[n - 1], patternByte(n - 1));

            // The next exchange works once the line has said all it meant to.
            line().clearFaults();
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            EXPECT_EQ(exchange(250, reply), 1);
            EXPECT_EQ(reply[249], patternByte(249));
        }
    }
}

}  // namespace
