// The prescribed pauses between the configuration windows' device calls.
// Until the shell's job runner carries these sequences, they run on the
// main thread as the device windows always did, and the pause blocks it
// for the time pw::clock gives (tests make it 0).
//
// Any thread.
#pragma once

#include <cstdint>

namespace pw {

void devicePause(uint32_t milliseconds);

}  // namespace pw
