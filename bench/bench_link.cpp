// How close the library comes to the pseudo-terminal and to the wire.
//
//   bench_link roundtrip SECONDS   library vs a raw ping-pong, pacing off
//   bench_link paced SECONDS       measurement reads vs the wire's limit
//
// Each prints "name value target" lines; ratios are taken in one run so
// that machine noise cancels.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devsim/device.h"
#include "devsim/frame.h"
#include "devsim/line.h"
#include "io5309.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint8_t kBulkAddress = 0x40;
constexpr uint8_t kBulkCommand = 0x71;

// Answers kBulkCommand with 250 data bytes.
class BulkDevice : public devsim::Device {
public:
    BulkDevice() : Device(kBulkAddress, 9600) {
        on(kBulkCommand, [](const devsim::Request &) {
            devsim::Reply reply;
            reply.data.assign(250, 0x5A);
            return std::optional<devsim::Reply>(reply);
        });
    }
};

bool readAll(int fd, uint8_t *buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) return false;
        const ssize_t r = read(fd, buf + got, n - got);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// The floor: the same bytes through a pseudo-terminal, a client that only
// writes and reads, and a responder that only reads and writes.
double rawPingPong(size_t replyBytes, double seconds) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 0;
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    std::vector<uint8_t> reply(replyBytes, 0x5A);
    std::atomic<bool> stop{false};
    std::thread responder([&] {
        uint8_t request[18];
        while (!stop && readAll(master, request, sizeof request))
            if (write(master, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) break;
    });
    const uint8_t request[18] = {0x05, 0x64};
    std::vector<uint8_t> in(replyBytes);
    long count = 0;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    const auto start = Clock::now();
    while (Clock::now() < end) {
        if (write(slave, request, sizeof request) != 18 || !readAll(slave, in.data(), in.size())) break;
        ++count;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    close(slave);
    responder.join();
    close(master);
    return count / elapsed;
}

struct SimulatedLine {
    devsim::Line line{devsim::demoProfile()};
    PortHandle h = IO5309_INVALID_HANDLE;
    explicit SimulatedLine(uint32_t speed, bool paced) {
        line.addDevice(std::make_unique<BulkDevice>());
        if (!line.start()) std::exit(2);
        line.setPacing(paced);
        comSetPortPath(1, line.slavePath().c_str());
        for (uint8_t a : {uint8_t(1), uint8_t(2), kBulkAddress})
            if (auto *d = line.device(a)) d->setBaud(speed);
        h = comOpenDevice(1, speed, CANAL_DIRECT, RTS_NONE, nullptr);
        if (h == IO5309_INVALID_HANDLE) std::exit(2);
    }
    ~SimulatedLine() {
        comCloseDevice(h);
        line.stop();
    }
};

// Exchanges per second of one command through the library.
double libraryRate(PortHandle h, uint16_t address, uint8_t command, const uint8_t *params,
                   uint32_t replyBytes, double seconds, long *failures = nullptr) {
    std::vector<uint8_t> reply(replyBytes + 16);
    long count = 0, failed = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (ipcCmdRun(h, address, command, params, reply.data(), replyBytes, 0, 0))
            ++count;
        else
            ++failed;
    }
    if (failures) *failures = failed;
    return count / std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const char *name, double value, const char *target) {
    std::printf("%-44s %10.3f  %s\n", name, value, target);
    std::fflush(stdout);
}

void roundTrip(double seconds) {
    SimulatedLine sim(115200, false);
    // Identity: 18 bytes out, 18 back (sync pair + 16-byte header).
    const double lib10 = libraryRate(sim.h, 1, 8, nullptr, 10, seconds);
    const double raw10 = rawPingPong(18, seconds);
    report("roundtrip identity: library exchanges/s", lib10, "");
    report("roundtrip identity: raw ping-pong/s", raw10, "");
    report("roundtrip identity: ratio", lib10 / raw10, ">= 0.70");
    uint8_t params[9] = {};
    const double lib250 = libraryRate(sim.h, kBulkAddress, kBulkCommand, params, 250, seconds);
    const size_t wire250 = 2 + 16 + 17 * 16 + (240 - 17 * 14 + 2);
    const double raw250 = rawPingPong(wire250, seconds);
    report("roundtrip 250 bytes: library exchanges/s", lib250, "");
    report("roundtrip 250 bytes: raw ping-pong/s", raw250, "");
    report("roundtrip 250 bytes: ratio", lib250 / raw250, ">= 0.70");
}

// Bytes of the reply to a masked measurement read of n data bytes (sync
// pair, header, chunks): what the simulated line paces. The request leaves
// the PC through the pseudo-terminal at once, so it takes no wire time here.
size_t replyWireBytes(uint32_t n) {
    size_t bytes = 2 + 16;
    if (n > 10) {
        const uint32_t rest = n - 10;
        bytes += (rest / 14) * 16 + (rest % 14 ? rest % 14 + 2 : 0);
    }
    return bytes;
}

void paced(double seconds) {
    const uint16_t mask = 0x0FFF;
    const uint32_t n = datGetDataSize(mask);
    uint8_t params[9] = {static_cast<uint8_t>(mask & 0xFF), static_cast<uint8_t>(mask >> 8)};
    for (uint32_t speed : {9600u, 115200u}) {
        SimulatedLine sim(speed, true);
        long failures = 0;
        const double rate = libraryRate(sim.h, 1, 7, params, n, seconds, &failures);
        const double wireLimit = speed / 10.0 / replyWireBytes(n);
        char name[64];
        std::snprintf(name, sizeof name, "paced 0x0FFF @%u: reads/s", speed);
        report(name, rate, "");
        std::snprintf(name, sizeof name, "paced 0x0FFF @%u: wire limit/s", speed);
        report(name, wireLimit, "");
        std::snprintf(name, sizeof name, "paced 0x0FFF @%u: ratio", speed);
        report(name, rate / wireLimit, speed == 9600 ? ">= 0.95" : ">= 0.90");
        if (failures) std::printf("  (%ld failed reads)\n", failures);
    }
}

}  // namespace

int main(int argc, char **argv) {
    const std::string what = argc > 1 ? argv[1] : "roundtrip";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    if (what == "roundtrip")
        roundTrip(seconds);
    else if (what == "paced")
        paced(seconds);
    else {
        std::fprintf(stderr, "usage: bench_link roundtrip|paced [SECONDS]\n");
        return 2;
    }
    return 0;
}
