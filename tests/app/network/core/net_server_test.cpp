// The server on the simulated line: requests through the library's network
// canal and through bare connections, and the peers it turns away.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstring>
#include <thread>

#include "network/request_reader.h"
#include "server_fixture.h"

namespace {

using namespace pwtest;
namespace wire = io5309::net;

// The header is encoded into its kHeaderSize bytes and the parameters are appended after it; by
// default that is nine zero bytes.
std::vector<uint8_t> requestBytes(NetHeader h, std::vector<uint8_t> parameters = std::vector<uint8_t>(9)) {
    std::vector<uint8_t> b(wire::kHeaderSize);
    wire::encodeHeader(h, b.data());
    b.insert(b.end(), parameters.begin(), parameters.end());
    return b;
}

// Everything the server sends until it closes or goes quiet for `quietMs`.
std::vector<uint8_t> readAll(TlsLink &link, int quietMs = 300) {
    std::vector<uint8_t> all;
    uint8_t buffer[512];
    // Each read gets a fresh quietMs deadline, so the loop ends only on a gap of that length or on
    // any other non-Ok result, such as the server closing.
    for (;;) {
        size_t got = 0;
        if (link.readSome(buffer, sizeof buffer, wire::after(std::chrono::milliseconds(quietMs)), &got) !=
            TlsLink::Io::Ok)
            return all;
        all.insert(all.end(), buffer, buffer + got);
    }
}

class NetServerTest : public ServerTest {};

TEST_F(NetServerTest, PresentAndAbsentDevicesAnswerAsTheySay) {
    startServer();
    auto link = tls("tester", testKey());
    ASSERT_TRUE(link);
    // The reply is expected as a header followed by 10 bytes, the length given as the third
    // argument, with result 1.
    const NetHeader present = wire::commandHeader(1, 8, 10, 0, 0);
    std::vector<uint8_t> bytes = requestBytes(present);
    ASSERT_EQ(link->write(bytes.data(), bytes.size(), wire::after(std::chrono::seconds(5))), TlsLink::Io::Ok);
    std::vector<uint8_t> answer(wire::kHeaderSize + 10);
    ASSERT_EQ(link->readExact(answer.data(), answer.size(), wire::after(std::chrono::seconds(5))), TlsLink::Io::Ok);
    EXPECT_EQ(wire::decodeHeader(answer.data()).result, 1u);
    EXPECT_EQ(wire::checkAnswer(present, wire::decodeHeader(answer.data())), wire::AnswerCheck::Success);

    const NetHeader absent = wire::commandHeader(0x33, 8, 10, 0, 0);
    bytes = requestBytes(absent);
    // The canal's constant timeout is lowered so the wait for the silent device ends well inside
    // readAll's 1500 ms quiet period.
    comSetTimeOutConstant(canal_, 80);
    ASSERT_EQ(link->write(bytes.data(), bytes.size(), wire::after(std::chrono::seconds(5))), TlsLink::Io::Ok);
    const std::vector<uint8_t> rest = readAll(*link, 1500);
    // A failed command comes back as a bare header with result 0 and no reply bytes.
    ASSERT_EQ(rest.size(), wire::kHeaderSize) << "header only";
    EXPECT_EQ(wire::decodeHeader(rest.data()).result, 0u);
}

TEST_F(NetServerTest, LibraryClientRunsCommandsWithTheirPreCommands) {
    startServer();
    const PortHandle h = client();
    ASSERT_NE(h, IO5309_INVALID_HANDLE) << errno;
    uint8_t reply[10] = {};
    uint8_t direct[10] = {};
    // The identity is first read directly on the canal as a baseline. The journal is then cleared,
    // so only the networked call's line traffic is recorded.
    ASSERT_EQ(ipcCmdRun(canal_, 1, 8, nullptr, direct, 10, 0, 0), 1);
    line().clearJournal();
    // The extra arguments 5 and 0x01020304 add command 6 between 1 and 8. Its params carry the
    // 32-bit value low byte first: params[0] is 0x04 and params[3] is 0x01.
    ASSERT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply, 10, 5, 0x01020304), 1);
    EXPECT_EQ(std::memcmp(reply, direct, 10), 0) << "the device's own identity";
    const auto journal = line().journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].command, 1);
    EXPECT_EQ(journal[1].command, 6);
    EXPECT_EQ(journal[1].params[0], 0x04);
    EXPECT_EQ(journal[1].params[3], 0x01);
    EXPECT_EQ(journal[2].command, 8);
    EXPECT_TRUE(waitForLog("connected"));
    EXPECT_EQ(log().back().identity, "tester");
}

TEST_F(NetServerTest, OutOfRangeAddressOrFlagsAnswerZeroAndLeaveTheLineAlone) {
    startServer();
    auto link = tls("tester", testKey());
    ASSERT_TRUE(link);
    line().clearJournal();
    // There are two cases: address 0x100 with flags 0, and address 1 with flags 8. Each gets a
    // header-only answer with result 0 that echoes the address, and the journal stays empty.
    for (auto [address, flags] : {std::pair<uint16_t, uint16_t>{0x100, 0}, {1, 8}}) {
        NetHeader h = wire::commandHeader(1, 8, 10, 0, 0);
        h.address = address;
        h.flags = flags;
        const std::vector<uint8_t> bytes = requestBytes(h);
        ASSERT_EQ(link->write(bytes.data(), bytes.size(), wire::after(std::chrono::seconds(5))), TlsLink::Io::Ok);
        uint8_t answer[wire::kHeaderSize];
        ASSERT_EQ(link->readExact(answer, sizeof answer, wire::after(std::chrono::seconds(5))), TlsLink::Io::Ok);
        EXPECT_EQ(wire::decodeHeader(answer).result, 0u);
        EXPECT_EQ(wire::decodeHeader(answer).address, address);
    }
    EXPECT_EQ(line().journalSize(), 0u);
}

TEST_F(NetServerTest, MalformedHeadersCloseTheConnectionAndRunNothing) {
    startServer();
    line().clearJournal();
    NetHeader badMagic = wire::commandHeader(1, 8, 10, 0, 0);
    badMagic.magic = 0x1234;
    NetHeader longParams = wire::commandHeader(1, 8, 10, 0, 0);
    longParams.parameterLength = 256;
    NetHeader longReply = wire::commandHeader(1, 8, 252, 0, 0);
    // The three headers have a wrong magic, a parameter length of 256 and a reply length of 252.
    // Each is sent on its own connection, because the server closes the connection without
    // answering. The 300 parameter bytes exceed any length the header claims.
    for (const NetHeader &h : {badMagic, longParams, longReply}) {
        auto link = tls("tester", testKey());
        ASSERT_TRUE(link);
        const std::vector<uint8_t> bytes = requestBytes(h, std::vector<uint8_t>(300));
        link->write(bytes.data(), bytes.size(), wire::after(std::chrono::seconds(5)));
        EXPECT_TRUE(readAll(*link, 2000).empty());
    }
    EXPECT_EQ(line().journalSize(), 0u);
    EXPECT_TRUE(waitForLog("malformed request"));
}

TEST_F(NetServerTest, AClientLeavingSparesTheOthers) {
    startServer();
    // Clients 0 and 1 get distinct handles. Closing one leaves the other able to run commands, and
    // the server counts exactly one live connection.
    const PortHandle a = client(0);
    const PortHandle b = client(1);
    ASSERT_NE(a, IO5309_INVALID_HANDLE);
    ASSERT_NE(b, IO5309_INVALID_HANDLE);
    ASSERT_NE(a, b);
    uint8_t reply[10];
    EXPECT_EQ(ipcCmdRun(a, 1, 8, nullptr, reply, 10, 0, 0), 1);
    comCloseDevice(a);
    EXPECT_TRUE(waitForLog("disconnected"));
    EXPECT_EQ(ipcCmdRun(b, 2, 8, nullptr, reply, 10, 0, 0), 1);
    EXPECT_EQ(server_->liveConnections(), 1u);
}

TEST_F(NetServerTest, StrangersAreTurnedAwayBeforeAnythingRuns) {
    startServer("127.0.0.1");
    line().clearJournal();
    EXPECT_FALSE(tls("tester", testKey(0x33))) << "wrong key";
    EXPECT_FALSE(tls("stranger", testKey())) << "unknown identity";
    EXPECT_FALSE(tls("tester", testKey(), "127.0.0.2")) << "outside the allow-list";

    // A raw TCP connection sends a request in the clear. The server must neither run it nor answer
    // it with anything but a close.
    const int plain = tcp();  // speaks no TLS at all
    ASSERT_GE(plain, 0);
    const std::vector<uint8_t> bytes = requestBytes(wire::commandHeader(1, 8, 10, 0, 0));
    (void)!write(plain, bytes.data(), bytes.size());
    pollfd p{plain, POLLIN, 0};
    // poll waits up to 5 s for the socket to become readable, which a close also causes. The loop
    // then drains any bytes until read returns 0 or an error.
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    uint8_t junk[256];
    ssize_t n;
    while ((n = read(plain, junk, sizeof junk)) > 0) {
    }
    EXPECT_LE(n, 0) << "closed";
    close(plain);

    EXPECT_TRUE(waitForLog("key refused"));
    EXPECT_TRUE(waitForLog("unknown identity"));
    EXPECT_TRUE(waitForLog("address not allowed"));
    EXPECT_EQ(line().journalSize(), 0u);
    // The refusal is logged with the source address actually used for the connection.
    for (const LogLine &l : log()) {
        if (l.event.find("address not allowed") != std::string::npos) {
            EXPECT_EQ(l.peer, "127.0.0.2");
        }
    }
}

// Answers written to a client that has reset its connection fail quietly:
// the process lives on, and so do the other clients.
TEST_F(NetServerTest, AClientThatResetsItsConnectionHarmsNobody) {
    startServer();
    const PortHandle other = client();
    ASSERT_NE(other, IO5309_INVALID_HANDLE);
    // Round 0 sends 50 requests, each asking 200 reply bytes, and resets while answers are still
    // being written. Rounds 1 and 2 finish one exchange and reset while the server waits for the
    // next request.
    for (int round = 0; round < 3; ++round) {
        auto link = tls("tester", testKey());
        ASSERT_TRUE(link);
        std::vector<uint8_t> many;
        for (int i = 0; i < 50; ++i) {
            const std::vector<uint8_t> one = requestBytes(wire::commandHeader(1, 8, 200, 0, 0));
            many.insert(many.end(), one.begin(), one.end());
        }
        if (round == 0) {  // answers still coming
            link->write(many.data(), many.size(), wire::after(std::chrono::seconds(5)));
        } else {  // the server waiting for the next request
            const std::vector<uint8_t> one = requestBytes(wire::commandHeader(1, 8, 10, 0, 0));
            link->write(one.data(), one.size(), wire::after(std::chrono::seconds(5)));
            uint8_t answer[wire::kHeaderSize + 10];
            ASSERT_EQ(link->readExact(answer, sizeof answer, wire::after(std::chrono::seconds(5))), TlsLink::Io::Ok);
        }
        // SO_LINGER on with a zero timeout makes close send a reset instead of an orderly
        // shutdown.
        const linger reset{1, 0};
        setsockopt(link->fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        link.reset();  // closes with a reset
        // The pause gives the server time to hit the reset before the next round begins.
        usleep(50 * 1000);
    }
    uint8_t reply[10];
    EXPECT_EQ(ipcCmdRun(other, 2, 8, nullptr, reply, 10, 0, 0), 1);
}

class HurriedServer : public ServerTest {
protected:
    // The short 300 ms bounds and a limit of two connections let each refusal be provoked within
    // the test.
    void configure(pw::net::ServerConfig &config) override {
        config.handshakeBound = std::chrono::milliseconds(300);
        config.requestBound = std::chrono::milliseconds(300);
        config.maxConnections = 2;
    }
};

TEST_F(HurriedServer, SlowHandshakesBegunRequestsAndExtraConnectionsAreClosed) {
    startServer();
    // The connection never starts a handshake, so the handshake bound expires.
    const int silent = tcp();
    EXPECT_TRUE(waitForLog("handshake timed out"));
    close(silent);

    auto link = tls("tester", testKey());
    ASSERT_TRUE(link);
    const std::vector<uint8_t> bytes = requestBytes(wire::commandHeader(1, 8, 10, 0, 0));
    // Only the first 20 bytes of the request are sent, so the request bound expires mid-request.
    link->write(bytes.data(), 20, wire::after(std::chrono::seconds(1)));  // a request begun, never ended
    EXPECT_TRUE(waitForLog("request not completed in time"));
    link.reset();

    auto first = tls("tester", testKey());
    auto second = tls("tester", testKey());
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(waitForLog("connected"));
    // A third connection beyond maxConnections 2 is refused and logged.
    const int third = tcp();
    EXPECT_TRUE(waitForLog("too many connections"));
    close(third);
}

TEST_F(NetServerTest, StopEndsTheListenerOnlyAndStartIsIdempotent) {
    startServer();
    const PortHandle h = client();
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    std::string error;
    // Calling start while already listening succeeds without change.
    EXPECT_TRUE(server_->start(&error)) << "already listening";
    server_->stop();
    EXPECT_FALSE(server_->listening());
    uint8_t reply[10];
    EXPECT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply, 10, 0, 0), 1) << "a live connection goes on";
    // Stop closes the listener, so new connections fail while the open handle keeps working.
    EXPECT_LT(tcp(), 0) << "nobody listens";
    pw::net::ServerConfig config;
    config.port = server_->boundPort();
    pw::net::NetServer other(config);
    // A new server binds the old port, which shows stop released it. A second server on the same
    // port then fails, with "in use" in its error.
    EXPECT_TRUE(other.start(&error)) << "the port was released: " << error;
    pw::net::NetServer clash(config);
    EXPECT_FALSE(clash.start(&error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
}

}  // namespace
