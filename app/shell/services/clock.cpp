/*
 * Holds one process-wide hook under a mutex. wait copies the hook under the lock and calls it with
 * the lock released, and sleep blocks only when the mapped wait is above zero.
 */
#include "shell/services/clock.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace pw::clock {
namespace {
std::mutex gMutex;
Hook gHook;
}  // namespace

void setHook(Hook hook) {
    std::lock_guard<std::mutex> lock(gMutex);
    gHook = std::move(hook);
}

uint32_t wait(uint32_t milliseconds) {
    Hook hook;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        hook = gHook;
    }
    return hook ? hook(milliseconds) : milliseconds;
}

void sleep(uint32_t milliseconds) {
    const uint32_t ms = wait(milliseconds);
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace pw::clock
