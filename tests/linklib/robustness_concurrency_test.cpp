// Many threads on one canal, two canals at once, closing during exchanges,
// and a line that disappears and comes back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bulk_device.h"
#include "sim_fixture.h"

namespace {

using pwtest::kBulkAddress;
using pwtest::kBulkCommand;
using pwtest::patternByte;
using pwtest::stat;

// One exchange whose reply carries a tag the caller chose: a reply meant
// for another caller would carry another tag.
bool tagged(PortHandle h, uint8_t tag, uint8_t n) {
    // params[0] is the reply length and params[1] the tag, and the rest stays zero. Success needs
    // a result of 1, the tag in the first reply byte and the pattern byte in the last, so a
    // swapped or truncated reply fails.
    uint8_t params[9] = {n, tag};
    uint8_t reply[256] = {};
    return ipcCmdRun(h, kBulkAddress, kBulkCommand, params, reply, n, 0, 0) == 1 && reply[0] == tag &&
           reply[n - 1] == patternByte(n - 1u);
}

// Fixture with the default line profile and one bulk device at kBulkAddress.
class Concurrency : public pwtest::SimLineTest {
protected:
    devsim::LineProfile profile() override { return {}; }
    void SetUp() override {
        SimLineTest::SetUp();
        line().addDevice(std::make_unique<pwtest::BulkDevice>());
    }
};

// The threads use tags 1 to 4 with reply lengths 12, 52, 92 and 132, so a reply delivered to the
// wrong thread fails its check. One journal entry per exchange, each with a good checksum, shows
// that the shared handle never let frames interleave.
TEST_F(Concurrency, FourThreadsOnOneCanal) {
    const PortHandle h = openLine(115200);
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    // The device's rate is set to match the 115200 baud the canal was opened with.
    line().device(kBulkAddress)->setBaud(115200);
    constexpr int kThreads = 4, kEach = 1000;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const uint8_t n = static_cast<uint8_t>(12 + t * 40);
            for (int i = 0; i < kEach; ++i)
                if (tagged(h, static_cast<uint8_t>(t + 1), n)) ++good;
        });
    }
    // Statistics may be read while the threads run.
    uint32_t seen = 0;
    // Polls the statistics while the four threads are sending, so reading them concurrently is
    // exercised as well.
    for (int i = 0; i < 200; ++i) seen = std::max(seen, stat(h, &PortStatistics::FramesSent));
    for (auto &t : threads) t.join();

    EXPECT_EQ(good.load(), kThreads * kEach);
    const auto journal = line().journal();
    ASSERT_EQ(journal.size(), size_t(kThreads * kEach));
    for (const auto &frame : journal) ASSERT_TRUE(frame.crcOk) << "frames never interleave";
    EXPECT_EQ(stat(h, &PortStatistics::FramesSent), uint32_t(kThreads * kEach));
    EXPECT_EQ(stat(h, &PortStatistics::RepliesCompleted), uint32_t(kThreads * kEach));
    EXPECT_EQ(stat(h, &PortStatistics::HeadersReceived), uint32_t(kThreads * kEach));
    EXPECT_EQ(stat(h, &PortStatistics::ReadErrors), 0u);
}

// A second simulated line is bound to canal 2 through comSetPortPath. Each line's journal then
// counts only the frames of its own canal, which shows the two handles never cross.
TEST_F(Concurrency, TwoCanalsInParallel) {
    devsim::Line second({});
    second.addDevice(std::make_unique<pwtest::BulkDevice>());
    ASSERT_TRUE(second.start());
    ASSERT_EQ(comSetPortPath(2, second.slavePath().c_str()), 1);
    const PortHandle a = openLine();
    const PortHandle b = comOpenDevice(2, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
    ASSERT_NE(a, IO5309_INVALID_HANDLE);
    ASSERT_NE(b, IO5309_INVALID_HANDLE);
    constexpr int kEach = 300;
    std::atomic<int> goodA{0}, goodB{0};
    std::thread ta([&] {
        for (int i = 0; i < kEach; ++i) goodA += tagged(a, 0xA1, 40);
    });
    std::thread tb([&] {
        for (int i = 0; i < kEach; ++i) goodB += tagged(b, 0xB2, 200);
    });
    ta.join();
    tb.join();
    EXPECT_EQ(goodA.load(), kEach);
    EXPECT_EQ(goodB.load(), kEach);
    EXPECT_EQ(line().journalSize(), size_t(kEach));
    EXPECT_EQ(second.journalSize(), size_t(kEach));
    EXPECT_EQ(stat(a, &PortStatistics::FramesSent), uint32_t(kEach));
    EXPECT_EQ(stat(b, &PortStatistics::FramesSent), uint32_t(kEach));
    comCloseDevice(b);
    // Clears the path set for canal 2 above.
    comSetPortPath(2, nullptr);
}

// Three threads keep exchanging while the handle is closed. The sleep grows with each round, so
// the close lands at a different point of an exchange each time. go is cleared only after the
// close, so the threads keep calling with the closed handle for a moment. Afterwards the handle
// has no statistics.
TEST_F(Concurrency, CloseRacingExchanges) {
    for (int round = 0; round < 20; ++round) {
        const PortHandle h = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
        ASSERT_NE(h, IO5309_INVALID_HANDLE) << round;
        std::atomic<bool> go{true};
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&] {
                while (go) tagged(h, 7, 60);
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + round));
        EXPECT_EQ(comCloseDevice(h), 1);
        go = false;
        for (auto &t : threads) t.join();
        EXPECT_EQ(comGetStatIO(h), nullptr);
    }
}

TEST_F(Concurrency, UnplugAndReplug) {
    PortHandle h = openLine();
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    // A time-out constant of 60 keeps the failing exchanges short.
    comSetTimeOutConstant(h, 60);
    ASSERT_TRUE(tagged(h, 1, 30));

    line().stop();  // the adapter is pulled out
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(tagged(h, 1, 30));
    // At least one send or read error must be counted while the line is gone.
    EXPECT_GT(stat(h, &PortStatistics::SendErrors) + stat(h, &PortStatistics::ReadErrors), 0u);

    // It comes back (on a new device node, as USB adapters do).
    devsim::Line back({});
    back.addDevice(std::make_unique<pwtest::BulkDevice>());
    ASSERT_TRUE(back.start());
    comSetPortPath(1, back.slavePath().c_str());
    // The open handle stays bound to the node it opened. Only the reopen below picks up the new
    // path for canal 1.
    EXPECT_FALSE(tagged(h, 1, 30)) << "the old canal still talks to the old node";
    EXPECT_EQ(comCloseDevice(h), 1);
    h = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    EXPECT_TRUE(tagged(h, 2, 30));
    comCloseDevice(h);
}

}  // namespace
