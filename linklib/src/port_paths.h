// Port numbers 1..10 and the device paths behind them.
#pragma once
#include <cstdint>
#include <string>

namespace io5309 {
// Path of a port number; empty outside 1..10.
std::string portPath(uint32_t port);
}  // namespace io5309
