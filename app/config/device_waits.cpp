/*
 * Sleeps the calling thread for whatever clock::wait returns for the requested pause, and skips
 * the sleep when that is zero.
 */
#include "config/device_waits.h"

#include <chrono>
#include <thread>

#include "shell/services/clock.h"

namespace pw {

void devicePause(uint32_t milliseconds) {
    const uint32_t ms = clock::wait(milliseconds);
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace pw
