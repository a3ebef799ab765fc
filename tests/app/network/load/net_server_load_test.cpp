// Eight library clients at once through the server to two devices, while
// strangers keep knocking: every answer is its own device's, the line sees
// each request's preparatory commands and command together, and no
// stranger gets in. Labelled `load`; the library's pauses are recorded,
// not slept.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "../core/server_fixture.h"

namespace {

using namespace pwtest;

constexpr int kClients = 8;
constexpr int kExchanges = 1000;
constexpr int kStrangers = 100;
constexpr uint32_t kReplyLength = 7;

class ServerLoad : public ServerTest {};

TEST_F(ServerLoad, EightClientsAThousandExchangesEach) {
    startServer();
    uint8_t identity[2][kReplyLength];
    for (int d = 0; d < 2; ++d) ASSERT_EQ(ipcCmdRun(canal_, 1 + d, 8, nullptr, identity[d], kReplyLength, 0, 0), 1);
    ASSERT_NE(std::memcmp(identity[0], identity[1], kReplyLength), 0);
    std::vector<PortHandle> handles;
    for (int c = 0; c < kClients; ++c) {
        handles.push_back(client(c));
        ASSERT_NE(handles.back(), IO5309_INVALID_HANDLE) << errno;
    }
    line().clearJournal();

    std::atomic<int> wrong{0}, failed{0}, strangersIn{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            const uint16_t address = static_cast<uint16_t>(1 + c % 2);
            for (int i = 0; i < kExchanges; ++i) {
                uint8_t reply[kReplyLength] = {};
                if (ipcCmdRun(handles[c], address, 8, nullptr, reply, kReplyLength, 5, 0x100 + c) != 1)
                    ++failed;
                else if (std::memcmp(reply, identity[address - 1], kReplyLength) != 0)
                    ++wrong;
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < kStrangers; ++i)
            if (tls(i % 2 ? "stranger" : "tester", testKey(i % 2 ? 0x11 : 0x44))) ++strangersIn;
    });
    for (auto &t : threads) t.join();

    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(strangersIn.load(), 0);
    const auto journal = line().journal();
    ASSERT_EQ(journal.size(), static_cast<size_t>(kClients * kExchanges * 3));
    for (size_t i = 0; i < journal.size(); i += 3) {
        ASSERT_EQ(journal[i].command, 1) << i;
        ASSERT_EQ(journal[i + 1].command, 6) << i;
        ASSERT_EQ(journal[i + 2].command, 8) << i;
        ASSERT_EQ(journal[i].address, journal[i + 2].address) << i;
        ASSERT_EQ(journal[i + 1].address, journal[i + 2].address) << i;
        // The value names the client, whose device is the command's.
        ASSERT_EQ(1 + journal[i + 1].params[0] % 2, journal[i + 2].address) << i;
    }
}

}  // namespace
