// The speed codes a device takes in its set-speed command.
#pragma once

#include <cstdint>
#include <optional>

namespace devsim {

// The baud rate of a device speed code, or nothing for an unknown code.
std::optional<uint32_t> baudOfSpeedCode(uint8_t code);

}  // namespace devsim
