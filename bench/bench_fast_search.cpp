// The fast device search against the normal one, and pwctl's paced read
// against the wire, on simulated lines that take the wire's time (paced).
//
//   bench_fast_search search     00-FE at the three speeds of eight devices:
//                                normal (the canal's own time-out), fast,
//                                and fast on two such lines at once
//   bench_fast_search fast       the fast rows alone
//   bench_fast_search read [S]   `pwctl read 01 --every 0` at 9600 for S
//                                seconds (default 10) against the wire limit
//
// Prints "name value target" lines.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devsim/device.h"
#include "devsim/line.h"
#include "devsim/profile.h"
#include "io5309.h"
#include "shell/discovery/device_discovery.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// 3 at 9600, 3 at 19200, 2 at 115200, transducers and modules mixed, each
// with the simulator's default reply latency.
constexpr const char *kProfile = R"(
transducer 05 9600   model=0x17 soft=10 serial=5
transducer 30 9600   model=0x18 soft=10 serial=48
vx7301     21 9600   hard=1 soft=5 serial=1
transducer 07 19200  model=0x17 soft=10 serial=7
vx7302     40 19200  hard=1 soft=245 serial=2
vx7301     A0 19200  hard=1 soft=5 serial=3
transducer 12 115200 model=0x18 soft=10 serial=18
vx7302     FE 115200 hard=1 soft=245 serial=4
)";
constexpr int kDevices = 8;

void report(const char *name, double value, const std::string &target) {
    std::printf("%-44s %10.3f  %s\n", name, value, target.c_str());
    std::fflush(stdout);
}

std::unique_ptr<devsim::Line> pacedLine(const devsim::LineProfile &profile, uint32_t port) {
    auto line = std::make_unique<devsim::Line>(profile);
    std::string why;
    if (!line->start(&why)) {
        std::fprintf(stderr, "bench_fast_search: line: %s\n", why.c_str());
        std::exit(1);
    }
    line->setPacing(true);
    comSetPortPath(port, line->slavePath().c_str());
    return line;
}

// Counts the answers that came after the fast bound (and names them on
// standard error): a device a loaded machine answered too late for.
class SlowCounter : public pw::DiscoveryObserver {
public:
    std::atomic<int> slow{0};
    void slowAnswer(const QString &canal, uint16_t address, uint32_t speed) override {
        ++slow;
        std::fprintf(stderr, "  slow answer: %s %u %02X\n", canal.toUtf8().constData(), speed, address);
    }
};

// One search cycle over the given ports; seconds, the devices found and
// the slow answers.
double search(const std::vector<uint32_t> &ports, bool fast, int &found, int &slow) {
    pw::DiscoveryOptions o;
    o.serial = true;
    o.network = false;
    o.minAddress = 0x00;
    o.maxAddress = 0xFE;
    o.stopAtFirstCanal = false;
    o.ports = ports;
    o.fast = fast;
    pw::DeviceDiscovery discovery;
    SlowCounter counter;
    const auto start = Clock::now();
    found = discovery.runCycle(o, counter);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    slow = counter.slow;
    return seconds;
}

std::string foundText(int found, int of, int slow) {
    return "(found " + std::to_string(found) + "/" + std::to_string(of) + ", " + std::to_string(slow) + " slow)";
}

// normal: the normal search too (about 8 minutes); else the fast rows only.
int searchRows(bool normalToo) {
    const auto profile = devsim::parseProfile(kProfile);
    auto one = pacedLine(*profile, 1);
    auto two = pacedLine(*profile, 2);
    int foundNormal = kDevices, foundFast = 0, foundTwo = 0, slowNormal = 0, slowFast = 0, slowTwo = 0;
    const double fast = search({1}, true, foundFast, slowFast);
    const double both = search({1, 2}, true, foundTwo, slowTwo);
    report("search 00-FE 8 devices/3 speeds fast s", fast, foundText(foundFast, kDevices, slowFast));
    report("search fast, two ports together s", both, foundText(foundTwo, 2 * kDevices, slowTwo));
    report("search fast two ports/one port", both / fast, "<= 1.2");
    if (normalToo) {
        const double normal = search({1}, false, foundNormal, slowNormal);
        report("search 00-FE 8 devices/3 speeds normal s", normal, foundText(foundNormal, kDevices, slowNormal));
        report("search normal/fast", normal / fast, ">= 5, every device found");
    }
    comSetPortPath(1, nullptr);
    comSetPortPath(2, nullptr);
    return foundNormal == kDevices && foundFast == kDevices && foundTwo == 2 * kDevices ? 0 : 1;
}

// Wire bytes of one measurement read of n data bytes: the 18-byte request,
// then the sync pair, the header and the chunks.
size_t exchangeWireBytes(uint32_t n) {
    size_t bytes = 18 + 2 + 16;
    if (n > 10) {
        const uint32_t rest = n - 10;
        bytes += (rest / 14) * 16 + (rest % 14 ? rest % 14 + 2 : 0);
    }
    return bytes;
}

int readRows(double seconds) {
    // The wire alone: the transducer answers at once.
    auto profile = *devsim::parseProfile("transducer 01 9600 model=0x17 soft=10 serial=1 latency=0\n");
    auto line = pacedLine(profile, 1);
    int out[2];
    if (pipe(out) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args{PWCTL_PATH, "--port", line->slavePath(), "--format", "csv",
                                  "read",     "01",     "--every",         "0"};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, PWCTL_PATH, &actions, nullptr, argv.data(), environ) != 0) return 1;
    close(out[1]);
    // Counted from the first reading to the last one seen in the window.
    long readings = -1;
    Clock::time_point first, last;
    std::string pending;
    char buf[4096];
    const auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds + 2));
    while (Clock::now() < end) {
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != '\n') continue;
            const auto now = Clock::now();
            if (readings < 0) {
                readings = 0;  // the header row
            } else if (readings == 0) {
                first = now;
                readings = 1;
            } else {
                ++readings;
                last = now;
            }
        }
        if (readings > 1 && last - first >= std::chrono::duration<double>(seconds)) break;
    }
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    if (readings < 2) return 1;
    const double rate = (readings - 1) / std::chrono::duration<double>(last - first).count();
    const double wire = 9600 / 10.0 / static_cast<double>(exchangeWireBytes(datGetDataSize(0x00C7)));
    report("pwctl read --every 0 @9600 (mask C7): reads/s", rate, "");
    report("pwctl read --every 0 @9600: wire limit/s", wire, "");
    report("pwctl read --every 0 @9600: ratio", rate / wire, ">= 0.95");
    comSetPortPath(1, nullptr);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string what = argc > 1 ? argv[1] : "search";
    if (what == "search") return searchRows(true);
    if (what == "fast") return searchRows(false);
    if (what == "read") return readRows(argc > 2 ? std::atof(argv[2]) : 10.0);
    std::fprintf(stderr, "usage: bench_fast_search search|read [SECONDS]\n");
    return 2;
}
