// The network canal against a small TLS server in the test: exchanges,
// answers that do not match their request, stalls, refused keys, shared
// slots, reconnecting, the alternative login, and the command-line TLS
// tool on either side.
#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "io5309.h"
#include "net/net_canal.h"
#include "net_fake_server.h"
#include "sim_fixture.h"

namespace {

using pwtest::answerBytes;
using pwtest::FakeServer;
using pwtest::NetHeader;
using pwtest::testKey;

std::string pathTo(const char *host = "127.0.0.1", const char *pipe = "Phasewarden") {
    return std::string("\\\\") + host + "\\pipe\\" + pipe;
}

// Answers every command with result 1 and reply bytes 0xC0 + i, except
// address 9, which is absent.
std::vector<uint8_t> deviceAnswer(const NetHeader &h, const std::vector<uint8_t> &, bool *) {
    // Result 0 with an empty reply makes the library call fail, which stands in for an absent
    // device.
    if (h.address == 9) return answerBytes(h, 0, {});
    std::vector<uint8_t> reply(h.replyLength);
    // Byte i is 0xC0 + i, so a 10-byte reply runs from 0xC0 to 0xC9.
    for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(0xC0 + i);
    return answerBytes(h, 1, reply);
}

// Fixture for the network tests: SetUp installs the test key and shorter time bounds, open points
// the pipe name at the fake server's port and records each handle, and TearDown closes those
// handles and puts the key, both pipe ports and the bounds back to 5000 and 30000.
class NetCanal : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<uint8_t> key = testKey();
        ASSERT_EQ(comSetNetworkKey("tester", key.data(), key.size()), 1);
        io5309::setNetworkTimeBounds(2000, 1000);
        errClear();
    }
    void TearDown() override {
        // A handle opened twice is recorded twice and so closed twice, which matches its client
        // count of 2.
        for (PortHandle h : opened_) comCloseDevice(h);
        comSetNetworkKey(nullptr, nullptr, 0);
        comSetNetworkPort("Phasewarden", 15309);
        comSetNetworkPort("NETCLIENT", 0);
        io5309::setNetworkTimeBounds(5000, 30000);
    }
    PortHandle open(uint16_t serverPort, uint32_t port = 255, const std::string &path = pathTo()) {
        // The port must be set before opening, because the pipe name is turned into a server port
        // when the canal connects.
        comSetNetworkPort("Phasewarden", serverPort);
        const PortHandle h = comOpenDevice(port, 19200, CANAL_NETWORK, RTS_NONE, path.c_str());
        // Only valid handles are recorded, so TearDown never closes an invalid one.
        if (h != IO5309_INVALID_HANDLE) opened_.push_back(h);
        return h;
    }
    std::vector<PortHandle> opened_;
};

TEST_F(NetCanal, ExchangesCarryTheCommandAndItsReply) {
    std::vector<NetHeader> seen;
    std::vector<std::vector<uint8_t>> params;
    FakeServer server([&](const NetHeader &h, const std::vector<uint8_t> &p, bool *keep) {
        seen.push_back(h);
        params.push_back(p);
        return deviceAnswer(h, p, keep);
    });
    ASSERT_TRUE(server.start());
    const PortHandle h = open(server.port());
    ASSERT_NE(h, IO5309_INVALID_HANDLE) << errno;
    EXPECT_EQ(comGetCanalMode(h), static_cast<uint32_t>(CANAL_NETWORK));
    EXPECT_EQ(comGetModeRTS(h), static_cast<uint32_t>(RTS_NONE));
    EXPECT_STREQ(comGetPortName(h), "\\\\127.0.0.1");
    EXPECT_EQ(comGetSpeed(h), 19200u);

    uint8_t reply[12];
    // Filling with 0x55 shows whether anything is written past the 10 bytes asked for.
    std::memset(reply, 0x55, sizeof reply);
    const uint8_t block[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The arguments are address 1, command 8, nine parameter bytes, 10 reply bytes, flags 5 and
    // the value, each checked below in the header the server saw.
    EXPECT_EQ(ipcCmdRun(h, 1, 8, block, reply, 10, 5, 0x01020304), 1);
    EXPECT_EQ(reply[0], 0xC0);
    EXPECT_EQ(reply[9], 0xC9);
    EXPECT_EQ(reply[10], 0x55);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].command, 8);
    EXPECT_EQ(seen[0].address, 1);
    EXPECT_EQ(seen[0].flags, 5);
    EXPECT_EQ(seen[0].value, 0x01020304u);
    EXPECT_EQ(seen[0].parameterLength, 9u);
    EXPECT_EQ(params[0], std::vector<uint8_t>(block, block + 9));

    // Address 9 gets result 0 from deviceAnswer, so the call returns 0.
    EXPECT_EQ(ipcCmdRun(h, 9, 8, nullptr, reply, 10, 0, 0), 0) << "device absent";
    EXPECT_EQ(ipcCmdRun(h, 1, 5, nullptr, nullptr, 0, 0, 0), 1) << "no reply asked";
    // Three exchanges and one handshake show that the connection made at open is kept and reused.
    EXPECT_EQ(server.handshakes(), 1) << "one connection carries them all";
}

TEST_F(NetCanal, ReplyLengthAboveTheLargestReplyIsNeverSent) {
    FakeServer server(deviceAnswer);
    ASSERT_TRUE(server.start());
    const PortHandle h = open(server.port());
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    std::vector<uint8_t> reply(300);
    // 252 is refused with errBadParameter before anything is sent; 251 goes through, so the server
    // counts only one request.
    EXPECT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply.data(), 252, 0, 0), 0);
    EXPECT_EQ(errGetLastError(), static_cast<uint32_t>(errBadParameter));
    EXPECT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply.data(), 251, 0, 0), 1);
    EXPECT_EQ(server.requests(), 1);
}

// An answer announcing more than was asked fails without touching the
// caller's buffer beyond its length, and the connection is made again.
TEST_F(NetCanal, MismatchedAnswerFailsAndTheNextExchangeReconnects) {
    int calls = 0;
    FakeServer server([&](const NetHeader &h, const std::vector<uint8_t> &p, bool *keep) {
        // Only the first answer lies; later ones are normal, so the reconnect can be checked.
        if (++calls > 1) return deviceAnswer(h, p, keep);
        NetHeader liar = h;
        liar.replyLength = 200;
        return answerBytes(liar, 1, std::vector<uint8_t>(200, 0xEE));
    });
    ASSERT_TRUE(server.start());
    const PortHandle h = open(server.port());
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    // The whole buffer is checked, including the first 10 bytes, so the failed exchange must write
    // nothing into it.
    std::vector<uint8_t> reply(10 + 16, 0x55);
    EXPECT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply.data(), 10, 0, 0), 0);
    for (size_t i = 0; i < reply.size(); ++i) ASSERT_EQ(reply[i], 0x55) << i;
    EXPECT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply.data(), 10, 0, 0), 1);
    EXPECT_EQ(reply[0], 0xC0);
    // Two handshakes show the broken connection was dropped and a new one made for the second
    // exchange.
    EXPECT_EQ(server.handshakes(), 2);
}

TEST_F(NetCanal, StalledServerFailsWithinTheBound) {
    // Tighter bounds for this test; the failing call must come back within 3 s.
    io5309::setNetworkTimeBounds(2000, 300);
    FakeServer server([](const NetHeader &, const std::vector<uint8_t> &, bool *) {
        // An empty answer means the server sends nothing back and the client has to give up on its
        // own.
        return std::vector<uint8_t>{};  // never answers
    });
    ASSERT_TRUE(server.start());
    const PortHandle h = open(server.port());
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    uint8_t reply[10];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply, 10, 0, 0), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(NetCanal, ServerRestartIsBridgedByOneReconnect) {
    FakeServer first(deviceAnswer);
    ASSERT_TRUE(first.start());
    const uint16_t port = first.port();
    const PortHandle h = open(port);
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    uint8_t reply[10];
    EXPECT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply, 10, 0, 0), 1);
    first.stop();
    FakeServer second(deviceAnswer);
    // The second server takes the same port, and its single handshake is the client's one
    // reconnect.
    ASSERT_TRUE(second.start(port));
    EXPECT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply, 10, 0, 0), 1);
    EXPECT_EQ(second.handshakes(), 1);
    second.stop();
    // With no server left the reconnect cannot succeed, so the exchange fails.
    EXPECT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply, 10, 0, 0), 0) << "server gone: the reconnect fails";
}

TEST_F(NetCanal, OpenFailuresSayWhy) {
    FakeServer server(deviceAnswer);
    ASSERT_TRUE(server.start());
    // A server started and then stopped leaves a port on which nobody listens.
    FakeServer closed(deviceAnswer);
    ASSERT_TRUE(closed.start());
    const uint16_t closedPort = closed.port();
    closed.stop();

    struct Row {
        const char *what;
        uint16_t serverPort;
        std::string path;
        const char *identity;
        uint8_t keySeed;
        int expectedErrno;
    };
    // Key seed 0x33 gives a key the server does not hold; the other rows use 0x11, so their
    // failure comes from the identity, port or path.
    const Row rows[] = {
        {"wrong key", server.port(), pathTo(), "tester", 0x33, EACCES},
        {"unknown identity", server.port(), pathTo(), "stranger", 0x11, EACCES},
        {"nobody listens", closedPort, pathTo(), "tester", 0x11, ECONNREFUSED},
        {"name not resolved", server.port(), pathTo("no-such-host.invalid"), "tester", 0x11, EHOSTUNREACH},
        {"pipe without a port", server.port(), pathTo("127.0.0.1", "NETCLIENT"), "tester", 0x11, ECONNREFUSED},
        {"not a pipe path", server.port(), "127.0.0.1:15309", "tester", 0x11, EINVAL},
    };
    for (const Row &row : rows) {
        const std::vector<uint8_t> key = testKey(row.keySeed);
        ASSERT_EQ(comSetNetworkKey(row.identity, key.data(), key.size()), 1);
        // errno is reset so that a value left over from an earlier row cannot make the check pass.
        errno = 0;
        EXPECT_EQ(open(row.serverPort, 255, row.path), IO5309_INVALID_HANDLE) << row.what;
        EXPECT_EQ(errno, row.expectedErrno) << row.what;
    }
    comSetNetworkKey(nullptr, nullptr, 0);
    errno = 0;
    // With no key installed the open fails with EACCES, the server saw no request, and
    // portGetCount of 0 shows that failed opens keep no port slot.
    EXPECT_EQ(open(server.port()), IO5309_INVALID_HANDLE);
    EXPECT_EQ(errno, EACCES) << "no key";
    EXPECT_EQ(server.requests(), 0);
    EXPECT_EQ(portGetCount(), 0u);
}

TEST_F(NetCanal, KeysAndPortsAreChecked) {
    const std::vector<uint8_t> key = testKey();
    // Refused: an empty identity, one with a space, one of 65 characters, a 15-byte key and a null
    // key.
    EXPECT_EQ(comSetNetworkKey("", key.data(), key.size()), 0);
    EXPECT_EQ(comSetNetworkKey("bad identity", key.data(), key.size()), 0);
    EXPECT_EQ(comSetNetworkKey(std::string(65, 'a').c_str(), key.data(), key.size()), 0);
    EXPECT_EQ(comSetNetworkKey("a", key.data(), 15), 0);
    EXPECT_EQ(comSetNetworkKey("a", nullptr, 16), 0);
    EXPECT_EQ(errGetLastError(), static_cast<uint32_t>(errBadParameter));
    // The characters . _ @ - and digits are accepted, and so are a 64-character identity with a
    // 64-byte key.
    EXPECT_EQ(comSetNetworkKey("a.b_c@d-E9", key.data(), 16), 1);
    EXPECT_EQ(comSetNetworkKey(std::string(64, 'z').c_str(), std::vector<uint8_t>(64, 1).data(), 64), 1);
    // 65536 does not fit a port number, and an empty pipe name is refused.
    EXPECT_EQ(comSetNetworkPort("Phasewarden", 65536), 0);
    EXPECT_EQ(comSetNetworkPort("", 1), 0);
    EXPECT_EQ(comSetNetworkPort("Other", 4000), 1);
}

// Two network canals of one port number share a slot only when they go to
// the same pipe.
TEST_F(NetCanal, PortNumberAndPathTogetherNameASlot) {
    FakeServer server(deviceAnswer);
    ASSERT_TRUE(server.start());
    const PortHandle a = open(server.port(), 255, pathTo("127.0.0.1"));
    // Opening the same port number and path again returns the same handle and raises its client
    // count to 2.
    const PortHandle same = open(server.port(), 255, pathTo("127.0.0.1"));
    // "localhost" names the same server but gives a different path, so it gets its own slot and
    // its own connection.
    const PortHandle b = open(server.port(), 255, pathTo("localhost"));
    ASSERT_NE(a, IO5309_INVALID_HANDLE);
    ASSERT_NE(b, IO5309_INVALID_HANDLE);
    EXPECT_EQ(a, same);
    EXPECT_EQ(comGetClientCount(a), 2u);
    EXPECT_NE(a, b);
    EXPECT_STREQ(comGetPortName(b), "\\\\localhost");
    uint8_t reply[10];
    EXPECT_EQ(ipcCmdRun(a, 1, 8, nullptr, reply, 10, 0, 0), 1);
    EXPECT_EQ(ipcCmdRun(b, 1, 8, nullptr, reply, 10, 0, 0), 1);
    // Two slots make two handshakes, one each.
    EXPECT_EQ(server.handshakes(), 2);
}

TEST_F(NetCanal, AlternativeLoginRegistersFirst) {
    std::vector<uint8_t> block;
    uint8_t verdict = 1;
    FakeServer server([&](const NetHeader &h, const std::vector<uint8_t> &p, bool *keep) {
        // The registration is told apart by its magic value and answered with the verdict as its
        // first byte.
        if (h.magic == io5309::net::kMagicRegistration) {
            block = p;
            return answerBytes(h, 1, {verdict, 0, 0, 0});
        }
        return deviceAnswer(h, p, keep);
    });
    ASSERT_TRUE(server.start());
    // Without a port for this pipe name the open fails, as the "pipe without a port" row shows.
    comSetNetworkPort("NETCLIENT", server.port());
    const std::string path = pathTo("127.0.0.1", "NETCLIENT");
    const PortHandle h = comOpenDevice(255, 19200, CANAL_NETWORK, RTS_NONE, path.c_str());
    ASSERT_NE(h, IO5309_INVALID_HANDLE) << errno;
    opened_.push_back(h);
    // The block the server got matches the layout checked in the wire test: byte 4 is 3 and the
    // text "AAA" starts at offset 40.
    ASSERT_EQ(block.size(), io5309::net::kRegistrationLength);
    EXPECT_EQ(block[4], 3);
    EXPECT_STREQ(reinterpret_cast<const char *>(block.data() + 40), "AAA");
    uint8_t reply[10];
    EXPECT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply, 10, 0, 0), 1);
    // Closed here and dropped from opened_ so TearDown does not close it a second time.
    comCloseDevice(h);
    opened_.clear();

    // The lambda holds verdict by reference, so the next registration is answered with 0 and the
    // open is refused with EACCES.
    verdict = 0;
    errno = 0;
    EXPECT_EQ(comOpenDevice(255, 19200, CANAL_NETWORK, RTS_NONE, path.c_str()), IO5309_INVALID_HANDLE);
    EXPECT_EQ(errno, EACCES);
}

// The command-line TLS tool speaks to our server, and ours to its server.
std::string hex(const std::vector<uint8_t> &bytes) {
    std::string s;
    char b[3];
    // Each byte becomes two lowercase hex digits; b has room for those two and the NUL.
    for (uint8_t v : bytes) std::snprintf(b, sizeof b, "%02x", v), s += b;
    return s;
}

// The tool counts as present when its version command exits with 0.
bool haveTool() { return std::system("openssl version >/dev/null 2>&1") == 0; }

TEST_F(NetCanal, InteroperatesWithTheStandardTlsTool) {
    if (!haveTool()) GTEST_SKIP() << "openssl not installed";
    FakeServer server(deviceAnswer);
    ASSERT_TRUE(server.start());
    // echo closes the client's input right after the handshake, timeout keeps it from hanging, and
    // the client offers TLS 1.3 with one suite and a pre-shared key under the identity tester;
    // stderr is merged so the whole text can be searched.
    const std::string client =
        "echo | timeout 10 openssl s_client -connect 127.0.0.1:" + std::to_string(server.port()) +
        " -tls1_3 -ciphersuites TLS_AES_128_GCM_SHA256" + " -psk_identity tester -psk " + hex(testKey()) + " 2>&1";
    FILE *out = popen(client.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, out)) text += buffer;
    pclose(out);
    // The suite name in the client's output and one handshake on our server show that the session
    // was set up.
    EXPECT_NE(text.find("TLS_AES_128_GCM_SHA256"), std::string::npos) << text;
    EXPECT_EQ(server.handshakes(), 1) << text;

    // Its server, with no certificate at all.
    const int port = 20000 + static_cast<int>(getpid() % 20000);
    int input[2];  // its standard input stays open: at its end it would hang up
    ASSERT_EQ(pipe(input), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child reads from the pipe, closes its copy of the write end, silences its output and
    // runs the server for one connection; _exit(127) ends it if exec fails.
    if (pid == 0) {
        const std::string portText = std::to_string(port);
        const std::string keyText = hex(testKey());
        dup2(input[0], 0);
        close(input[1]);
        (void)!freopen("/dev/null", "w", stdout);
        (void)!freopen("/dev/null", "w", stderr);
        execlp("openssl", "openssl", "s_server", "-accept", portText.c_str(), "-nocert", "-tls1_3", "-ciphersuites",
               "TLS_AES_128_GCM_SHA256", "-psk_identity", "tester", "-psk", keyText.c_str(), "-naccept", "1",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    PortHandle h = IO5309_INVALID_HANDLE;
    // Up to 50 tries 100 ms apart give the server about 5 s to start listening.
    for (int i = 0; i < 50 && h == IO5309_INVALID_HANDLE; ++i) {
        h = open(static_cast<uint16_t>(port));
        if (h == IO5309_INVALID_HANDLE) usleep(100 * 1000);
    }
    EXPECT_NE(h, IO5309_INVALID_HANDLE) << errno;
    // Closing the write end ends the server's input; SIGTERM and waitpid make sure the child is
    // stopped and reaped.
    close(input[0]);
    close(input[1]);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

class StatisticsCopy : public pwtest::SimLineTest {};

TEST_F(StatisticsCopy, IsTheCountersAndOutlivesItsCanal) {
    const PortHandle h = openLine();
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    uint8_t reply[16];
    ASSERT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply, 10, 0, 0), 1);
    PortStatistics copy{};
    // The copy matches the live counters byte for byte: one frame sent, last command 8.
    ASSERT_EQ(comGetStatIOCopy(h, &copy), 1);
    EXPECT_EQ(std::memcmp(&copy, comGetStatIO(h), sizeof copy), 0);
    EXPECT_EQ(copy.FramesSent, 1u);
    EXPECT_EQ(copy.LastCommand, 8u);
    // A null destination is refused.
    EXPECT_EQ(comGetStatIOCopy(h, nullptr), 0);
    comCloseDevice(h);
    // After the close the handle no longer gives a copy, but the earlier copy keeps its values.
    EXPECT_EQ(comGetStatIOCopy(h, &copy), 0);
    EXPECT_EQ(copy.FramesSent, 1u) << "the copy stays the caller's";
}

}  // namespace
