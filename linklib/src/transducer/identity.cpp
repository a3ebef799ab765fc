// Who is at an address: the identity query, its decoding, and the model
// predicates and coefficients the program takes from the identity.
#include "command.h"
#include "decode/model_codes.h"
#include "decode/transducer_identity.h"

using namespace io5309;
using namespace io5309::transducer;

namespace {

constexpr uint32_t kModel20 = 0x20;  // "-20"

int readIdentity(PortHandle canal, uint16_t address, uint8_t reply[kIdentityReplySize]) {
    return ask(canal, address, IO5309_CMD_GET_IDENTITY, Params(), reply, kIdentityReplySize);
}

// Requires a non-null type, the exact model code, and a SoftVersion of at least minimumVersion.
// Any other case gives 0.
int isModelFrom(const SensorType *type, uint32_t modelCode, uint32_t minimumVersion) {
    return type && type->ModelNumber == modelCode && type->SoftVersion >= minimumVersion ? 1 : 0;
}

}  // namespace

extern "C" int ipcGetType(PortHandle canal, uint16_t address, SensorType *type) {
    if (!havePointer(type)) return 0;
    uint8_t reply[kIdentityReplySize] = {};
    if (!readIdentity(canal, address, reply)) return 0;
    SensorType decoded;
    decodeTransducerIdentity(reply, &decoded);
    // A reply from another kind of device is rejected and leaves *type unchanged.
    if (decoded.Model != kTransducerTypeCode) return 0;
    *type = decoded;
    return 1;
}

extern "C" uint32_t ipcGetVersion(PortHandle canal, uint16_t address) {
    SensorType type;
    // 0 stands for failure, whether the query failed or the device is of another kind.
    return ipcGetType(canal, address, &type) ? type.ModelNumber : 0;
}

extern "C" int ipcCheckPresent(PortHandle canal, uint16_t address) {
    // Presence means only that the identity query was answered. The reply is not decoded, so a
    // device of any type counts.
    uint8_t reply[kIdentityReplySize];
    return readIdentity(canal, address, reply);
}

extern "C" int Is5309Model17Ver10(const SensorType *type, uint32_t minimumVersion) {
    return isModelFrom(type, model::kModel17, minimumVersion);
}

extern "C" int Is5309Model18(const SensorType *type, uint32_t minimumVersion) {
    return isModelFrom(type, model::kModel18, minimumVersion);
}

extern "C" int Is5309Model20(const SensorType *type, uint32_t minimumVersion) {
    return isModelFrom(type, kModel20, minimumVersion);
}

// For a null type and for any model other than 17 or 18, the coefficient is 1. Model 18 gives 100.
extern "C" uint16_t ipcGetKpp1(const SensorType *type) {
    if (!type) return 1;
    if (type->ModelNumber == model::kModel18) return 100;
    if (type->ModelNumber != model::kModel17) return 1;
    // For model 17, Version 1 to 4 halves the coefficient at each step (16, 8, 4, 2), and any
    // other Version gives 1.
    switch (type->Version) {
        case 1:
            return 16;
        case 2:
            return 8;
        case 3:
            return 4;
        case 4:
            return 2;
        default:
            return 1;
    }
}
