// Little-endian reads from raw reply bytes and unaligned native writes into
// decoded records. Replies are never overlaid with structs: the wire order
// is fixed, the host's is not.
#ifndef IO5309_DECODE_WIRE_BYTES_H
#define IO5309_DECODE_WIRE_BYTES_H

#include <cstdint>
#include <cstring>

namespace io5309::wire {

inline uint16_t readU16(const uint8_t *bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

inline int16_t readI16(const uint8_t *bytes) { return static_cast<int16_t>(readU16(bytes)); }

inline uint32_t readU32(const uint8_t *bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Decoded records are packed, so their fields may sit at any address.
template <typename T>
inline void storeUnaligned(uint8_t *destination, const T &value) {
    std::memcpy(destination, &value, sizeof value);
}

}  // namespace io5309::wire

#endif
