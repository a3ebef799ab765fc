// The program's one clock for the waits it prescribes (the input alert's
// 500 ms now, the pauses of the device windows later). Every such wait
// goes through here, so tests can record and shorten it; the program
// itself always keeps the prescribed values.
#pragma once

#include <cstdint>
#include <functional>

namespace pw::clock {

// Maps a prescribed wait to the one to use; empty = the prescribed one.
using Hook = std::function<uint32_t(uint32_t milliseconds)>;
void setHook(Hook hook);

// The wait to use for a prescribed one (for timers of the main thread).
uint32_t wait(uint32_t milliseconds);
// A blocking wait (worker threads only; never on the main thread).
void sleep(uint32_t milliseconds);

}  // namespace pw::clock
