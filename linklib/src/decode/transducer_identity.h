// Decoding of the transducer's 10-byte identity reply into SensorType.
// Used by the identity command; kept here beside the record it fills.
#ifndef IO5309_DECODE_TRANSDUCER_IDENTITY_H
#define IO5309_DECODE_TRANSDUCER_IDENTITY_H

#include "io5309_decode.h"

#include <cstdint>

namespace io5309 {

constexpr uint32_t kIdentityReplySize = 10;
constexpr uint16_t kTransducerTypeCode = 0x5309;

// Fills every field of `type` from the identity reply (kIdentityReplySize
// bytes). It does not check the device type code: the caller decides what
// to do with a foreign device (type->Model tells it).
void decodeTransducerIdentity(const uint8_t *reply, SensorType *type);

}  // namespace io5309

#endif
