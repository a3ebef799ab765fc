/*
 * Routes every protocol pause through sleepMs, which calls the hook installed by xSetSleepHook
 * when one is set and otherwise sleeps the calling thread.
 */
#include "sleep.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "io5309.h"

namespace io5309 {
namespace {
std::atomic<IO5309SleepFunction> gHook{nullptr};
}

void sleepMs(uint32_t milliseconds) {
    // Storing nullptr through xSetSleepHook brings back the real sleep.
    if (IO5309SleepFunction hook = gHook.load()) {
        hook(milliseconds);
        return;
    }
    if (milliseconds) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
}  // namespace io5309

extern "C" void xSetSleepHook(IO5309SleepFunction function) { io5309::gHook.store(function); }
