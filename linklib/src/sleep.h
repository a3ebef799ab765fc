// One sleep for every pause the protocol prescribes, so tests can shorten
// them through xSetSleepHook while the library keeps the prescribed values.
#pragma once
#include <cstdint>

namespace io5309 {
void sleepMs(uint32_t milliseconds);
}
