// Wire format of requests and replies: checksum and request building.
#pragma once
#include <cstddef>
#include <cstdint>

namespace io5309 {

// 16-bit checksum: MSB first, initial value 0, generator 0x9EB3, no final
// XOR. Sent high byte first.
uint16_t frameCrc(const uint8_t *bytes, size_t count);

// The device an address names: the exports take a 16-bit address, but only
// its low byte travels (255 = broadcast).
inline uint8_t wireAddress(uint16_t address) { return static_cast<uint8_t>(address & 0xFF); }

// Fills an 18-byte request: sync pair, zero word, address field (the
// address byte, then 0), command, the 9 parameter bytes, checksum of bytes
// 2..15 (high byte first).
void buildRequest(uint8_t frame[18], uint16_t address, uint8_t command, const uint8_t params[9]);

// True when a data block ends with the right checksum (last two bytes).
bool crcMatches(const uint8_t *bytes, size_t sizeWithCrc);

// Index from which a request must be masked in the exchange log because it
// carries a password or a guard value (its parameters and checksum), or
// SIZE_MAX when nothing in it is secret.
size_t secretFrom(const uint8_t frame[18]);

}  // namespace io5309
