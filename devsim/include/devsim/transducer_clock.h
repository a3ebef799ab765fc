// The transducer's clock: civil time without a zone, counted in seconds
// since 2000-01-01 00:00, and its 8-byte form (year - 2000, month, day,
// hour, minute, second, 1/256 s, day of week 1..7 with 7 = Sunday).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace devsim {

using SensorTimeBytes = std::array<uint8_t, 8>;

// Seconds since 2000 (with a fraction) -> the 8-byte form.
SensorTimeBytes sensorTimeOf(double secondsSince2000);

// The 8-byte form (its day of week is ignored) -> seconds since 2000, or
// nothing when it is no valid date and time of 2000 to 2255.
std::optional<double> secondsOfSensorTime(const uint8_t *bytes);

// The computer's local civil time now, in seconds since 2000: what a
// device set by its owner shows.
double localSecondsSince2000Now();

}  // namespace devsim
