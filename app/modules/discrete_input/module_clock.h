// Setting the discrete input module's clock so that the time frame ends
// at the computer's next whole second: wait for the UTC second to change,
// take the frame time from the canal's speed, sleep on CLOCK_MONOTONIC to
// about 2 ms before the moment to send, spin the rest, then send 0x67 with
// the second about to begin. A device sequence without Qt, run on a job.
//
// Any thread (blocks the caller for up to two seconds).
#pragma once

#include <cstdint>
#include <functional>

#include "io5309.h"

namespace pw::di {

// 1 when the frame went out, 0 when the command failed or stop() answered
// true while waiting (nothing is sent then).
int writeModuleClock(PortHandle canal, uint16_t address, const std::function<bool()> &stop);

}  // namespace pw::di
