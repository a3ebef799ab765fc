// Process-wide library settings pushed by the application (xSetDLLConfig).
#pragma once
#include <cstdint>
#include <string>

namespace io5309 {
uint32_t exchangePause();           // ms after a successful exchange
uint32_t preCommandPause();         // ms after each preparatory command
bool portAvailable(uint32_t port);  // availability flag of ports 1..10
}  // namespace io5309
