// Canals on real pseudo-terminals: the port table, line settings, handles.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sim_fixture.h"

namespace {

using pwtest::SimLineTest;

// Bare pseudo-terminals mapped to COM ports, for tests that need no device.
class PtyPorts {
public:
    // Opens count pseudo-terminals and maps COM ports 1, 2 and on to their slave names through
    // comSetPortPath; a failed openpty is skipped, so tests that need every port assert size().
    explicit PtyPorts(int count) {
        for (int i = 0; i < count; ++i) {
            int master = -1, slave = -1;
            char name[128];
            if (openpty(&master, &slave, name, nullptr, nullptr) != 0) continue;
            close(slave);  // the master keeps the terminal alive
            masters_.push_back(master);
            comSetPortPath(static_cast<uint32_t>(i + 1), name);
            paths_.push_back(name);
        }
    }
    // Clears the path override of each mapped port before closing its master, so later tests fall
    // back to the environment or the default path.
    ~PtyPorts() {
        for (size_t i = 0; i < masters_.size(); ++i) {
            comSetPortPath(static_cast<uint32_t>(i + 1), nullptr);
            close(masters_[i]);
        }
    }
    // port is 1-based, matching the COM number.
    const std::string &path(int port) const { return paths_[port - 1]; }
    size_t size() const { return paths_.size(); }

private:
    std::vector<int> masters_;
    std::vector<std::string> paths_;
};

TEST(PortPaths, DefaultsEnvironmentAndOverride) {
    // Both the override and the environment variable are cleared first, since either would hide
    // the default.
    comSetPortPath(4, nullptr);
    unsetenv("IO5309_COM4");
    // With neither set, COM4 falls to its default /dev/ttyS3; the environment variable beats the
    // default and an override beats both.
    EXPECT_STREQ(comGetPortPath(4), "/dev/ttyS3");
    setenv("IO5309_COM4", "/dev/ttyUSB7", 1);
    EXPECT_STREQ(comGetPortPath(4), "/dev/ttyUSB7");
    EXPECT_EQ(comSetPortPath(4, "/dev/serial/by-id/x"), 1);
    EXPECT_STREQ(comGetPortPath(4), "/dev/serial/by-id/x");
    EXPECT_EQ(comSetPortPath(4, nullptr), 1);
    // Removing the override falls back to the environment, not to the default.
    EXPECT_STREQ(comGetPortPath(4), "/dev/ttyUSB7");
    unsetenv("IO5309_COM4");
    // Port numbers 0 and 11 are refused: setting returns 0 and reading port 11 gives null.
    EXPECT_EQ(comSetPortPath(0, "/dev/null"), 0);
    EXPECT_EQ(comSetPortPath(11, "/dev/null"), 0);
    EXPECT_EQ(comGetPortPath(11), nullptr);
}

TEST(Canals, OpenTwiceSharesTheSlotAndOneCloseFreesIt) {
    PtyPorts ports(3);
    ASSERT_EQ(ports.size(), 3u);
    const uint32_t before = portGetCount();
    const PortHandle a = comOpenDevice(3, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
    ASSERT_NE(a, IO5309_INVALID_HANDLE);
    // The second open of port 3 returns the same handle and adds a client, but its speed, canal
    // mode and RTS mode are not applied: the canal stays at 9600 and direct.
    EXPECT_EQ(comOpenDevice(3, 19200, CANAL_RADIO, RTS_DRIVER, nullptr), a);
    EXPECT_EQ(comGetClientCount(a), 2u);
    EXPECT_EQ(comGetCanalMode(a), static_cast<uint32_t>(CANAL_DIRECT));
    EXPECT_EQ(comGetSpeed(a), 9600u);
    EXPECT_STREQ(comGetPortName(a), "COM3");
    EXPECT_STREQ(comGetNameEvent(a), "");
    EXPECT_EQ(comGetPortNumber(a), 3u);
    EXPECT_EQ(portGetCount(), before + 1);
    // One close frees the canal although two clients opened it; afterwards the handle reads port 0
    // and a second close fails.
    EXPECT_EQ(comCloseDevice(a), 1);
    EXPECT_EQ(portGetCount(), before);
    EXPECT_EQ(comGetPortNumber(a), 0u);
    EXPECT_EQ(comCloseDevice(a), 0);
}

TEST(Canals, AStaleHandleNeverReachesALaterCanal) {
    PtyPorts ports(2);
    const PortHandle first = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
    ASSERT_NE(first, IO5309_INVALID_HANDLE);
    ASSERT_EQ(comCloseDevice(first), 1);
    const PortHandle second = comOpenDevice(2, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
    ASSERT_NE(second, IO5309_INVALID_HANDLE);
    // The new canal gets a different handle, so every accessor on the old one answers 0 or null
    // instead of reaching the canal on port 2.
    EXPECT_NE(first, second);
    EXPECT_EQ(comGetSpeed(first), 0u);
    EXPECT_EQ(comGetStatIO(first), nullptr);
    EXPECT_EQ(comCloseDevice(first), 0);
    EXPECT_EQ(comGetPortNumber(second), 2u);
    comCloseDevice(second);
}

TEST(Canals, CloseLeavesForeignDescriptorsAlone) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(comCloseDevice(fds[0]), 0);
    EXPECT_EQ(comCloseDevice(fds[1]), 0);
    // F_GETFD returns 0 here only because the descriptor is still open with no close-on-exec flag;
    // a closed one would give -1.
    EXPECT_EQ(fcntl(fds[0], F_GETFD), 0) << "descriptor still open";
    EXPECT_EQ(write(fds[1], "x", 1), 1);
    close(fds[0]);
    close(fds[1]);
}

TEST(Canals, OpenFailuresSayWhy) {
    comSetPortPath(5, "/nonexistent/tty");
    errno = 0;
    EXPECT_EQ(comOpenDevice(5, 9600, CANAL_DIRECT, RTS_NONE, nullptr), IO5309_INVALID_HANDLE);
    // errno carries the cause of a failed open: ENOENT for a path that does not exist.
    EXPECT_EQ(errno, ENOENT);
    comSetPortPath(5, nullptr);

    PtyPorts ports(1);
    // Held by another program: busy.
    const int other = open(ports.path(1).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    // Another descriptor holds an exclusive flock on the terminal, and the library's open then
    // fails with EBUSY.
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    errno = 0;
    EXPECT_EQ(comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr), IO5309_INVALID_HANDLE);
    EXPECT_EQ(errno, EBUSY);
    close(other);

    // Not in the list of usable ports.
    uint8_t flags[10] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    xSetDLLConfig(5, flags);
    EXPECT_EQ(_IsComUsed(1), 0);
    EXPECT_EQ(comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr), IO5309_INVALID_HANDLE);
    EXPECT_EQ(__comOpenDevice(1, CANAL_DIRECT), IO5309_INVALID_HANDLE);
    uint8_t all[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // All ports are made usable again so later tests can open COM1; port numbers 0 and 11 still
    // read as unused.
    xSetDLLConfig(5, all);
    EXPECT_EQ(_IsComUsed(0), 0);
    EXPECT_EQ(_IsComUsed(11), 0);
}

TEST(Canals, FailedConfigurationReleasesSlotAndPort) {
    PtyPorts ports(1);
    const uint32_t before = portGetCount();
    // Speed 0 hangs the line up: its speed then reads as 0 and the
    // time-outs cannot be applied.
    EXPECT_EQ(comOpenDevice(1, 0, CANAL_DIRECT, RTS_NONE, nullptr), IO5309_INVALID_HANDLE);
    // The failed open leaves the canal count as it was and, as the next open shows, lets go of the
    // port too.
    EXPECT_EQ(portGetCount(), before);
    const PortHandle h = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
    EXPECT_NE(h, IO5309_INVALID_HANDLE) << "the port was released";
    comCloseDevice(h);
}

TEST(Canals, FreePortsAreOnlyOneToTen) {
    PtyPorts ports(10);
    ASSERT_EQ(ports.size(), 10u);
    uint32_t list[32] = {};
    // All ten mapped ports are free and listed in order, and no number above 10 is reported though
    // the list has room for 32.
    EXPECT_EQ(comGetFree(list, 32), 10u);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(list[i], i + 1);
    EXPECT_EQ(comFindPortFree(), 1u);
    const PortHandle h = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
    EXPECT_EQ(comGetFirstFree(), 2u) << "an open canal is not free";
    // With room for four entries the free list reports three ports, the first being 2.
    EXPECT_EQ(comGetFree(list, 4), 3u);
    EXPECT_EQ(list[0], 2u);
    comCloseDevice(h);
}

TEST(Canals, RawOpenIsNotRegistered) {
    PtyPorts ports(1);
    const uint32_t before = portGetCount();
    // __comOpenDevice opens the port without a canal slot: the count stays the same and no
    // statistics exist, yet the speed query still answers.
    const PortHandle raw = __comOpenDevice(1, CANAL_DIRECT);
    ASSERT_NE(raw, IO5309_INVALID_HANDLE);
    EXPECT_EQ(portGetCount(), before);
    EXPECT_EQ(comGetStatIO(raw), nullptr);
    EXPECT_NE(comGetSpeed(raw), 0u) << "a raw port still answers the speed query";
    EXPECT_EQ(comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr), IO5309_INVALID_HANDLE)
        << "the raw handle holds the port";
    // comCloseDevice does not count the raw handle as a canal and returns 0, yet after it a
    // registered open of the port succeeds.
    EXPECT_EQ(comCloseDevice(raw), 0);
    const PortHandle h = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
    EXPECT_NE(h, IO5309_INVALID_HANDLE);
    comCloseDevice(h);
}

class CanalSettings : public SimLineTest {};

TEST_F(CanalSettings, Speeds) {
    const PortHandle h = openLine();
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    for (uint32_t speed : {300u, 600u, 1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 76600u, 115200u}) {
        // Each listed speed is accepted and read back unchanged, 76600 among them.
        EXPECT_EQ(comSetSpeed(h, speed), 1) << speed;
        EXPECT_EQ(comGetSpeed(h), speed);
    }
    pwtest::SleepRecorder::clear();
    errClear();
    // 76800 is refused with errBadParameter, keeps the previous 115200 and records no pause; an
    // accepted change such as 9600 records exactly one 50 ms pause in SleepRecorder.
    EXPECT_EQ(comSetSpeed(h, 76800), 0);
    EXPECT_EQ(errGetLastError(), static_cast<uint32_t>(errBadParameter));
    EXPECT_EQ(comGetSpeed(h), 115200u);
    EXPECT_TRUE(pwtest::SleepRecorder::pauses().empty());
    EXPECT_EQ(comSetSpeed(h, 9600), 1);
    EXPECT_EQ(pwtest::SleepRecorder::pauses(), std::vector<uint32_t>{50});
    // comSetSpeed2 takes any speed and does not pause.
    pwtest::SleepRecorder::clear();
    EXPECT_EQ(comSetSpeed2(h, 250000), 1);
    EXPECT_EQ(comGetSpeed(h), 250000u);
    EXPECT_TRUE(pwtest::SleepRecorder::pauses().empty());
}

TEST_F(CanalSettings, SlotFields) {
    const PortHandle h = openLine(9600, CANAL_DIRECT, RTS_DRIVER);
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    // RTS_DRIVER reads back as 2; 0 and 4 are refused and leave the mode as it was.
    EXPECT_EQ(comGetModeRTS(h), 2u);
    for (uint32_t bad : {0u, 4u}) {
        errClear();
        EXPECT_EQ(comSetModeRTS(h, bad), 0);
        EXPECT_EQ(errGetLastError(), static_cast<uint32_t>(errBadParameter));
        EXPECT_EQ(comGetModeRTS(h), 2u);
    }
    EXPECT_EQ(comSetModeRTS(h, 1), 1);
    EXPECT_EQ(comGetModeRTS(h), 1u);
    // comSetTimeOutConstant returns the previous value: a fresh direct canal holds 600, so setting
    // 250 returns 600 and setting 600 back returns 250.
    EXPECT_EQ(comSetTimeOutConstant(h, 250), 600u);
    EXPECT_EQ(comSetTimeOutConstant(h, 600), 250u);
    // A fresh canal holds 1500 as its DCD wait.
    EXPECT_EQ(comGetWaitDCD(h), 1500u);
    EXPECT_EQ(comSetWaitDCD(h, 7), 1);
    EXPECT_EQ(comGetWaitDCD(h), 7u);
    EXPECT_EQ(comSetRetryRead(h, 3), 1);
    EXPECT_EQ(comGetRetryRead(h), 3u);
    // Switching to modem mode is refused and the canal stays direct, which reads as 1.
    EXPECT_EQ(comSetCanalMode(h, CANAL_MODEM), 0);
    EXPECT_EQ(comGetCanalMode(h), 1u);
    EXPECT_EQ(comGetRadioModem(h), 0u);
    EXPECT_EQ(comSetMaskRTS(h, 0x160), 1);
    EXPECT_EQ(comSetStatLine(h, 0x12345), 1);
    uint8_t modem[2] = {0xAA, 0xAA};
    EXPECT_EQ(comGetModemStatus(h, modem), 1);
    // Unknown handles: every accessor answers 0 or null, the wait "failed".
    const PortHandle unknown = 0x7FFF0000;
    EXPECT_EQ(comGetModeRTS(unknown), 0u);
    EXPECT_EQ(comSetTimeOutConstant(unknown, 5), 0u);
    EXPECT_EQ(comGetModemStatus(unknown, modem), 0);
    EXPECT_EQ(comWaitEvent(unknown, 0), IO5309_WAIT_FAILED);
    EXPECT_EQ(comSetEvent(unknown), 0);
}

TEST_F(CanalSettings, RadioModemFields) {
    const PortHandle h = openLine(9600, CANAL_RADIO, RTS_NONE);
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    EXPECT_EQ(comGetRadioModem(h), 1u);
    // A radio canal starts with 1500 as its constant, so setting 1500 returns that same value.
    EXPECT_EQ(comSetTimeOutConstant(h, 1500), 1500u) << "radio modems wait 1500 ms";
    // The carrier is free on a line without modem status: sending works...
    uint8_t reply[10];
    EXPECT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply, 10, 0, 0), 1);
    // ...but with no polls allowed, every send fails.
    comSetWaitDCD(h, 0);
    // Counted before both failing sends: the raw send and the command each add one send error,
    // hence errorsBefore + 2.
    const uint32_t errorsBefore = pwtest::stat(h, &PortStatistics::SendErrors);
    const uint8_t bytes[2] = {1, 2};
    EXPECT_EQ(_comSendData(h, bytes, 2), 0);
    EXPECT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply, 10, 0, 0), 0);
    EXPECT_EQ(pwtest::stat(h, &PortStatistics::SendErrors), errorsBefore + 2);
}

TEST_F(CanalSettings, LockEvent) {
    const PortHandle h = openLine();
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    EXPECT_EQ(comWaitEvent(h, 0), IO5309_WAIT_SIGNALLED) << "signalled at open";
    EXPECT_EQ(comWaitEvent(h, 10), IO5309_WAIT_TIMEOUT) << "auto-reset";
    EXPECT_EQ(comSetEvent(h), 1);
    // Set followed by reset leaves the event unsignalled, so the next wait times out; the final
    // comSetEvent leaves it signalled as it was at open.
    EXPECT_EQ(comResetEvent(h), 1);
    EXPECT_EQ(comWaitEvent(h, 10), IO5309_WAIT_TIMEOUT);
    comSetEvent(h);
}

TEST_F(CanalSettings, RawTransferCountsBytes) {
    const PortHandle h = openLine();
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    quickTimeouts(h);
    // A complete 18-byte request frame, check bytes included, sent as raw bytes.
    const uint8_t identity[18] = {0x05, 0x64, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xcd, 0xa4};
    ASSERT_EQ(_comSendData(h, identity, 18), 1);
    uint8_t reply[18];
    EXPECT_EQ(_comReadData(h, reply, 18), 1);
    EXPECT_EQ(reply[0], 0x05);
    EXPECT_EQ(reply[1], 0x64);
    EXPECT_EQ(pwtest::stat(h, &PortStatistics::BytesSent), 18u);
    EXPECT_EQ(pwtest::stat(h, &PortStatistics::BytesReceived), 18u);
    // The rest of the reply was thrown away by the purge before this send;
    // nothing answers it, so the read finds nothing.
    errClear();
    ASSERT_EQ(_comSendData(h, reply, 1), 1);
    EXPECT_EQ(_comReadData(h, reply, 4), 0);
    EXPECT_EQ(errGetLastError(), static_cast<uint32_t>(errShortRead));
    // A read that gets nothing counts once as a zero read and once as a read error.
    EXPECT_EQ(pwtest::stat(h, &PortStatistics::ZeroReads), 1u);
    EXPECT_EQ(pwtest::stat(h, &PortStatistics::ReadErrors), 1u);
}

TEST_F(CanalSettings, ModemTextIsSentAsIs) {
    const PortHandle h = openLine();
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    quickTimeouts(h);
    char reply[10];
    EXPECT_EQ(mdOutStringCR(h, "ATZ", reply), 1) << "the reply's outcome is not checked";
    // mdOutStringCR adds a carriage return, so "ATZ" costs 4 bytes; mdOutString sends "AT" with
    // nothing added, taking the total to 6, and accepts a null reply buffer.
    EXPECT_EQ(pwtest::stat(h, &PortStatistics::BytesSent), 4u);
    EXPECT_EQ(mdOutString(h, "AT", nullptr), 1);
    EXPECT_EQ(pwtest::stat(h, &PortStatistics::BytesSent), 6u);
}

TEST_F(CanalSettings, StatisticsCanBeZeroed) {
    const PortHandle h = openLine();
    uint8_t reply[10];
    ASSERT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply, 10, 0, 0), 1);
    EXPECT_GT(pwtest::stat(h, &PortStatistics::BytesSent), 0u);
    // Zeroing clears every one of the 29 32-bit counters; the static_assert ties the loop bound to
    // the structure's size, 29 * 4 = 116 bytes.
    EXPECT_EQ(comSetZeroStatIO(h), 1);
    const PortStatistics *s = comGetStatIO(h);
    const auto *raw = reinterpret_cast<const uint32_t *>(s);
    for (int i = 0; i < 29; ++i) EXPECT_EQ(raw[i], 0u) << i;
    static_assert(sizeof(PortStatistics) == 29 * 4);
}

}  // namespace

namespace {

// A line status register that never reports the transmitter empty.
uint8_t neverEmpty(uint32_t) { return 0x00; }
// Last register address passed to recordPoll, kept in a global because the hook takes only the
// address and no context.
uint32_t gPolledAddress = 0;
// Returns 0xFF, every status bit set, so the transmitter reads as empty on the first poll.
uint8_t recordPoll(uint32_t address) {
    gPolledAddress = address;
    return 0xFF;
}

TEST_F(CanalSettings, DriverRtsPollsTheLineStatusWithABound) {
    const PortHandle h = openLine(9600, CANAL_DIRECT, RTS_DRIVER);
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    uint8_t reply[10];
    // The first command runs before any hook is installed and must succeed.
    ASSERT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply, 10, 0, 0), 1);
    ASSERT_EQ(comSetFuncDirectAccess(h, recordPoll), 1);
    ASSERT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply, 10, 0, 0), 1);
    EXPECT_EQ(gPolledAddress, 0x3FDu) << "COM1's line status register";
    comSetStatLine(h, 0x2FD);
    // comSetStatLine moves the poll to the given register, here 0x2FD.
    ASSERT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply, 10, 0, 0), 1);
    EXPECT_EQ(gPolledAddress, 0x2FDu);
    // A register that never says "empty" must not hold the canal forever.
    comSetFuncDirectAccess(h, neverEmpty);
    const auto start = std::chrono::steady_clock::now();
    // Even with a register that never reads empty, the command still succeeds, and within 5 s.
    EXPECT_EQ(ipcCmdRun(h, 1, 8, nullptr, reply, 10, 0, 0), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(CanalTable, TwoThreadsOpeningAtOnce) {
    PtyPorts ports(10);
    ASSERT_EQ(ports.size(), 10u);
    std::vector<PortHandle> a(10), b(10);
    // The two threads open the ports in opposite orders, so they meet on each port from different
    // sides.
    std::thread ta([&] {
        for (uint32_t p = 1; p <= 10; ++p) a[p - 1] = comOpenDevice(p, 9600, 1, 3, nullptr);
    });
    std::thread tb([&] {
        for (uint32_t p = 10; p >= 1; --p) b[p - 1] = comOpenDevice(p, 9600, 1, 3, nullptr);
    });
    ta.join();
    tb.join();
    EXPECT_EQ(portGetCount(), 10u);
    for (uint32_t p = 1; p <= 10; ++p) {
        EXPECT_NE(a[p - 1], IO5309_INVALID_HANDLE);
        // Each port ends with one canal shared by both threads with two clients, and one close per
        // port frees all ten canals.
        EXPECT_EQ(a[p - 1], b[p - 1]) << "one canal per port";
        EXPECT_EQ(comGetClientCount(a[p - 1]), 2u);
    }
    for (uint32_t p = 1; p <= 10; ++p) EXPECT_EQ(comCloseDevice(a[p - 1]), 1);
    EXPECT_EQ(portGetCount(), 0u);
}

TEST_F(CanalSettings, ReadTimeOutIsBounded) {
    const PortHandle h = openLine();
    comSetTimeOutConstant(h, 100);
    uint8_t reply[250];
    const auto start = std::chrono::steady_clock::now();
    // Nothing answers address 0x66, so the command fails with errHeadNotReceived once the sync
    // search times out.
    EXPECT_EQ(ipcCmdRun(h, 0x66, 8, nullptr, reply, 250, 0, 0), 0);
    // The sync search waits one byte's time-out: 100 ms + 50 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(errGetLastError(), static_cast<uint32_t>(errHeadNotReceived));
}

}  // namespace
