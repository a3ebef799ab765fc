// How close the library comes to the pseudo-terminal and to the wire.
//
//   bench_link roundtrip SECONDS   library vs a raw ping-pong, pacing off
//                                  (SECONDS per reply size)
//   bench_link paced SECONDS       measurement reads vs the wire's limit
//                                  (SECONDS per line speed)
//
// Round trips: three contenders, so that whatever else the machine does
// falls on all of them alike:
//   raw ping-pong      the reply's bytes through a pseudo-terminal: a client
//                      that only writes and reads, a responder thread that
//                      only reads and writes;
//   library, fixed     ipcCmdRun against the same responder (it sends a
//                      valid reply): the library's own cost;
//   library, simulator ipcCmdRun against the simulated line: end to end,
//                      the simulator's work included.
// They take one exchange each in turn, the order reversed every turn, until
// the time is spent. A rate is one over the median time of an exchange.
// The run is cut into ten blocks of consecutive turns; in each, a ratio is
// the ratio of the two contenders' median times, and the figure is the
// median of the ten, with the lowest and highest beside it to show how
// steady the run was. The calling thread's CPU time per exchange (median)
// is shown as well: unlike the rates it leaves out the time spent waiting
// for a core.
//
// Each prints "name value target" lines.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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
constexpr uint32_t kSimPort = 1;
constexpr uint32_t kFixedPort = 2;
constexpr size_t kBlocks = 10;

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

// Reads n bytes; false when the peer went quiet for pollMs or `stop` was set.
bool readAll(int fd, uint8_t *buf, size_t n, const std::atomic<bool> *stop = nullptr, int pollMs = 2000) {
    size_t got = 0;
    while (got < n) {
        if (stop && *stop) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, pollMs);
        if (ready == 0 && stop) continue;
        if (ready <= 0) return false;
        const ssize_t r = read(fd, buf + got, n - got);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// A pseudo-terminal whose master side answers every 18-byte request with
// the same bytes, at once: a device that costs nothing.
class FixedResponder {
public:
    explicit FixedResponder(std::vector<uint8_t> reply) : reply_(std::move(reply)) {
        char name[128];
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) std::exit(2);
        path_ = name;
        termios tio{};
        tcgetattr(slave_, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave_, TCSANOW, &tio);
        thread_ = std::thread([this] {
            uint8_t request[18];
            while (readAll(master_, request, sizeof request, &stop_, 50))
                if (write(master_, reply_.data(), reply_.size()) != static_cast<ssize_t>(reply_.size())) break;
        });
    }
    ~FixedResponder() {
        stop_ = true;
        thread_.join();
        close(slave_);
        close(master_);
    }
    int slave() const { return slave_; }
    const std::string &path() const { return path_; }

private:
    std::vector<uint8_t> reply_;
    int master_ = -1, slave_ = -1;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The wire bytes of a valid reply with n data bytes.
std::vector<uint8_t> validReply(uint32_t n) {
    devsim::Reply reply;
    reply.word = 1;
    reply.data.assign(n, 0x5A);
    return devsim::encodeReply(reply).bytes();
}

PortHandle openCanal(uint32_t port, const std::string &path, uint32_t speed) {
    comSetPortPath(port, path.c_str());
    const PortHandle h = comOpenDevice(port, speed, CANAL_DIRECT, RTS_NONE, nullptr);
    if (h == IO5309_INVALID_HANDLE) std::exit(2);
    return h;
}

struct SimulatedLine {
    devsim::Line line{devsim::demoProfile()};
    PortHandle h = IO5309_INVALID_HANDLE;
    SimulatedLine(uint32_t speed, bool paced) {
        line.addDevice(std::make_unique<BulkDevice>());
        if (!line.start()) std::exit(2);
        line.setPacing(paced);
        // Devices that answer at once: the figures are the wire's and the library's.
        for (uint8_t a : {uint8_t(1), uint8_t(2), kBulkAddress})
            if (auto *d = line.device(a)) {
                d->setBaud(speed);
                d->setLatencyMs(0);
            }
        h = openCanal(kSimPort, line.slavePath(), speed);
    }
    ~SimulatedLine() {
        comCloseDevice(h);
        line.stop();
    }
};

// Exchanges per second of a step repeated for a while; failures counted.
double rateOf(const std::function<bool()> &step, std::chrono::duration<double> time, long *failures = nullptr) {
    long count = 0, failed = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(time);
    while (Clock::now() < end) {
        if (step())
            ++count;
        else
            ++failed;
    }
    if (failures) *failures += failed;
    return count / std::chrono::duration<double>(Clock::now() - start).count();
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Per-exchange times of one contender, in turn order.
struct Times {
    std::vector<double> wall;  // seconds
    std::vector<double> cpu;   // seconds of the calling thread
};

// The value below which a share q of the values lie.
double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const size_t low = static_cast<size_t>(at);
    const size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

void report(const std::string &name, double value, const std::string &target) {
    std::printf("%-44s %10.3f  %s\n", name.c_str(), value, target.c_str());
    std::fflush(stdout);
}

// Ratio of the median times of two contenders (a faster b gives more than
// 1) in each block of consecutive turns; the median of the blocks' ratios,
// with the lowest and highest beside it.
void reportRatio(const std::string &name, const Times &slow, const Times &fast, const char *target) {
    auto medianOf = [](const std::vector<double> &v, size_t from, size_t to) {
        return quantile(std::vector<double>(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to)),
                        0.5);
    };
    const size_t n = slow.wall.size();
    std::vector<double> ratios;
    for (size_t b = 0; b < kBlocks && n >= kBlocks; ++b) {
        const size_t from = b * n / kBlocks, to = (b + 1) * n / kBlocks;
        ratios.push_back(medianOf(slow.wall, from, to) / medianOf(fast.wall, from, to));
    }
    const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    char spread[96];
    std::snprintf(spread, sizeof spread, "%s%s(%zu blocks %.3f..%.3f, %zu exchanges)", target, *target ? "  " : "",
                  ratios.size(), ratios.empty() ? 0 : *lowest, ratios.empty() ? 0 : *highest, n);
    report(name, quantile(ratios, 0.5), spread);
}

// One reply size: the three contenders in alternating rounds.
void roundTripOf(const char *label, SimulatedLine &sim, uint16_t address, uint8_t command, uint32_t replyBytes,
                 double seconds) {
    // The raw client and the library share one responder (the same thread
    // answers both), so that neither gains from where its peer runs.
    const std::vector<uint8_t> reply = validReply(replyBytes);
    FixedResponder fixed(reply);
    const PortHandle fixedCanal = openCanal(kFixedPort, fixed.path(), 115200);

    const uint8_t request[18] = {0x05, 0x64};
    std::vector<uint8_t> in(reply.size());
    uint8_t params[9] = {};
    std::vector<uint8_t> out(replyBytes);
    long failures = 0;
    const std::function<bool()> steps[] = {
        [&] {
            return write(fixed.slave(), request, sizeof request) == 18 && readAll(fixed.slave(), in.data(), in.size());
        },
        [&] { return ipcCmdRun(fixedCanal, address, command, params, out.data(), replyBytes, 0, 0) == 1; },
        [&] { return ipcCmdRun(sim.h, address, command, params, out.data(), replyBytes, 0, 0) == 1; },
    };
    constexpr size_t kContenders = std::size(steps);

    Times times[kContenders];
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (size_t turn = 0; Clock::now() < end; ++turn) {
        for (size_t i = 0; i < kContenders; ++i) {
            const size_t c = turn % 2 ? kContenders - 1 - i : i;
            const double cpuStart = threadCpuSeconds();
            const auto start = Clock::now();
            if (!steps[c]()) ++failures;
            times[c].wall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            times[c].cpu.push_back(threadCpuSeconds() - cpuStart);
        }
    }
    comCloseDevice(fixedCanal);

    const std::string name = std::string("roundtrip ") + label + ": ";
    report(name + "raw ping-pong/s", 1 / quantile(times[0].wall, 0.5), "");
    report(name + "library, fixed replies/s", 1 / quantile(times[1].wall, 0.5), "");
    report(name + "library, simulator/s", 1 / quantile(times[2].wall, 0.5), "");
    reportRatio(name + "library/raw", times[0], times[1], ">= 0.70");
    reportRatio(name + "simulator/raw", times[0], times[2], "");
    report(name + "CPU us/exchange, raw client", quantile(times[0].cpu, 0.5) * 1e6, "");
    report(name + "CPU us/exchange, library", quantile(times[1].cpu, 0.5) * 1e6, "");
    if (failures) std::printf("  (%ld failed exchanges)\n", failures);
}

void roundTrip(double seconds) {
    SimulatedLine sim(115200, false);
    // Identity: 18 bytes out, 18 back (sync pair + 16-byte header).
    roundTripOf("identity", sim, 1, 8, 10, seconds);
    // 250 data bytes: header, 17 full chunks and a final one, 294 bytes.
    roundTripOf("250 bytes", sim, kBulkAddress, kBulkCommand, 250, seconds);
}

// Bytes on the wire for one masked measurement read of n data bytes: the
// 18-byte request, then the reply (sync pair, header, chunks). The paced
// simulated line charges both.
size_t exchangeWireBytes(uint32_t n) {
    size_t bytes = 18 + 2 + 16;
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
    std::vector<uint8_t> reply(n);
    for (uint32_t speed : {9600u, 115200u}) {
        SimulatedLine sim(speed, true);
        long failures = 0;
        const double rate = rateOf([&] { return ipcCmdRun(sim.h, 1, 7, params, reply.data(), n, 0, 0) == 1; },
                                   std::chrono::duration<double>(seconds), &failures);
        const double wireLimit = speed / 10.0 / static_cast<double>(exchangeWireBytes(n));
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
