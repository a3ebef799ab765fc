// The program's one clock for the waits it prescribes (the input alert's
// 500 ms, the pauses of the device sequences, the intervals of the cyclic
// reads). Every such wait goes through here, so tests can record and
// shorten it; the program itself always keeps the prescribed values.
// Worker threads wait through waitUnless(), which a stop wakes at once.
// Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace pw::clock {

// Maps a prescribed wait to the one to use; empty = the prescribed one.
using Hook = std::function<uint32_t(uint32_t milliseconds)>;
void setHook(Hook hook);

// The wait to use for a prescribed one (for timers of the main thread).
uint32_t wait(uint32_t milliseconds);
// A blocking wait that nothing interrupts (worker threads only; never on
// the main thread). Prefer waitUnless() where a stop can come.
void sleep(uint32_t milliseconds);

// The interruptible wait of worker threads: waits on `cv`, whose mutex
// `lock` holds, for the time a prescribed wait of `milliseconds` maps to,
// and returns true at once when `wake()` is or becomes true (checked under
// the lock; whoever makes it true notifies `cv`). False when the time
// passed without it.
template <class Predicate>
bool waitUnless(std::condition_variable &cv, std::unique_lock<std::mutex> &lock, uint32_t milliseconds,
                Predicate wake) {
    return cv.wait_for(lock, std::chrono::milliseconds(wait(milliseconds)), wake);
}

}  // namespace pw::clock
