// How long a device search takes on a simulated line of eight devices at
// three speeds, against the time-outs the search itself prescribes.
//
//   bench_discovery
//
// Every silent address and every silent speed costs one read time-out;
// the answers and the work around them are the rest. Prints
// "name value target" lines.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <string>

#include "devsim/line.h"
#include "devsim/profile.h"
#include "io5309.h"
#include "shell/discovery/device_discovery.h"
#include "shell/services/settings.h"

namespace {

// 3 at 9600, 3 at 19200, 2 at 115200, transducers and modules mixed.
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

// The read time-out the search asks of its canal (the library's floor for
// a set value is 100 ms).
constexpr int kTimeOutConstantMs = 100;
constexpr int kPerByteMs = 50;
constexpr int kSyncByte = 1;        // a silent address: the first sync byte never comes
constexpr int kProbeReply = 18;     // a speed probe reads up to a whole frame
constexpr int kSpeedChangeMs = 50;  // the library's pause after each speed change

class Counter : public pw::DiscoveryObserver {
public:
    int silentAddresses = 0, answeredAddresses = 0, speedsFound = 0;
    void addressProbed(const QString &, uint16_t, uint32_t, bool answered) override {
        ++(answered ? answeredAddresses : silentAddresses);
    }
    void canalSpeed(const QString &) override { ++speedsFound; }
};

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    pw::Settings::useFile(dir.filePath("settings.ini"));
    pw::Settings::setTimeOutConstant(kTimeOutConstantMs);

    std::string why;
    const auto profile = devsim::parseProfile(kProfile, &why);
    if (!profile) {
        std::fprintf(stderr, "bench_discovery: profile: %s\n", why.c_str());
        return 1;
    }
    devsim::Line line(*profile);
    if (!line.start(&why)) {
        std::fprintf(stderr, "bench_discovery: line: %s\n", why.c_str());
        return 1;
    }
    comSetPortPath(1, line.slavePath().c_str());

    // COM1 first, and the search ends there.
    pw::DiscoveryOptions options;
    options.serial = true;
    options.network = false;
    options.minAddress = 0x00;
    options.maxAddress = 0xFE;
    options.hadWorkingCanal = true;
    options.workingPort = 1;
    options.timeOutConstant = kTimeOutConstantMs;

    pw::DeviceDiscovery discovery;
    Counter counter;
    const auto start = std::chrono::steady_clock::now();
    const int found = discovery.runCycle(options, counter);
    const double measured = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    line.stop();
    comSetPortPath(1, nullptr);

    if (found != static_cast<int>(profile->devices.size())) {
        std::fprintf(stderr, "bench_discovery: found %d of %zu devices\n", found, profile->devices.size());
        return 1;
    }
    // Each speed probe changes the speed and back; each speed that answers
    // is set once more for its address scan.
    const int probes = static_cast<int>(options.speeds.size());
    const int silentSpeeds = probes - counter.speedsFound;
    const double expectedMs = counter.silentAddresses * (kTimeOutConstantMs + kPerByteMs * kSyncByte) +
                              silentSpeeds * (kTimeOutConstantMs + kPerByteMs * kProbeReply) +
                              (2 * probes + counter.speedsFound) * kSpeedChangeMs;
    const double expected = expectedMs / 1000.0;

    std::printf("%-44s %10.3f  %s\n", "discovery 8 devices/3 speeds measured s", measured, "(report only)");
    std::printf("%-44s %10.3f  %s\n", "discovery time-outs due s", expected, "(report only)");
    std::printf("%-44s %10.3f  %s\n", "discovery measured/time-outs", measured / expected, "(report only)");
    return 0;
}
