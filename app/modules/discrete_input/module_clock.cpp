#include "modules/discrete_input/module_clock.h"

#include <time.h>

#include <cerrno>

#include "io5309_protocol.h"
#include "modules/discrete_input/discrete_input_logic.h"

namespace pw::di {

namespace {
constexpr int64_t kSpinNs = 2'000'000;  // the last 2 ms are spun, not slept

int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

timespec realtime() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

void sleepUntil(int64_t monotonic) {
    timespec t{static_cast<time_t>(monotonic / 1'000'000'000), static_cast<long>(monotonic % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

// Sleeps to about 2 ms before `target` (monotonic), then spins to it.
void waitUntil(int64_t target) {
    if (target - monotonicNs() > kSpinNs) sleepUntil(target - kSpinNs);
    while (monotonicNs() < target) {
    }
}
}  // namespace

int writeModuleClock(PortHandle canal, uint16_t address, const std::function<bool()> &stop) {
    // 1. The start of a new UTC second: sleep to just before it, spin over it.
    const timespec start = realtime();
    waitUntil(monotonicNs() + (1'000'000'000 - start.tv_nsec) - kSpinNs);
    timespec now = realtime();
    while (now.tv_sec == start.tv_sec) now = realtime();
    const int64_t secondStart = monotonicNs() - now.tv_nsec;
    if (stop && stop()) return 0;
    // 2. The module time of this second.
    const auto seconds = static_cast<uint32_t>(static_cast<int64_t>(now.tv_sec) - IO5309_MODULE_EPOCH);
    // 3, 4. Send so that the frame ends 1 ms before the next second.
    const double frameMs = frameTimeMs(comGetSpeed(canal));
    const int64_t sendAt = secondStart + 1'000'000'000 - static_cast<int64_t>((frameMs + 1.0) * 1e6);
    waitUntil(sendAt);
    // 6. The second about to begin.
    uint8_t params[9] = {};
    const uint32_t next = seconds + 1;
    params[0] = static_cast<uint8_t>(next);
    params[1] = static_cast<uint8_t>(next >> 8);
    params[2] = static_cast<uint8_t>(next >> 16);
    params[3] = static_cast<uint8_t>(next >> 24);
    return ipcCmdRun(canal, address, IO5309_7302_SET_CLOCK, params, nullptr, 0, 0, 0);
}

}  // namespace pw::di
