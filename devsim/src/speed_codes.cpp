/*
 * Maps a device speed code to its baud rate by a linear search; codes 1 to 5 and 17 to 19 are
 * known.
 */
#include "speed_codes.h"

#include <utility>

namespace devsim {

std::optional<uint32_t> baudOfSpeedCode(uint8_t code) {
    static constexpr std::pair<uint8_t, uint32_t> kCodes[] = {
        {5, 1200}, {4, 2400}, {3, 4800}, {2, 9600}, {1, 19200}, {17, 38400}, {18, 57600}, {19, 115200},
    };
    for (const auto &[known, baud] : kCodes)
        if (known == code) return baud;
    return std::nullopt;
}

}  // namespace devsim
