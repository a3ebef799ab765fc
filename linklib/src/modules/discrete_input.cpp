// Discrete input module 0x7302: inputs, change register, four pulse
// counters and the contact-bounce filter. Its clock, journal and fixed
// data (program version 242 on) have no exports: the program sends those
// commands itself.
#include "module_exchange.h"

using namespace io5309::modules;

namespace {
// Fixed reply sizes for the data commands below; each caller's buffer must hold at least this many
// bytes.
constexpr uint32_t kInputsSize = 10;
constexpr uint32_t kCountersSize = 16;
constexpr uint32_t kBounceConfigSize = 9;
constexpr uint32_t kBounceTimesSize = 16;
constexpr uint32_t kBounceTimesWithStabilitySize = 17;
constexpr uint32_t kOldFixedDataSize = 26;

// Written into DiscreteInputData::FailureStage to tell the caller which of the two reads failed.
enum FailureStage : uint8_t { kBothRead = 0, kInputsFailed = 1, kCountersFailed = 2 };
}  // namespace

extern "C" int vx7302GetDIn(PortHandle canal, uint16_t address, uint8_t *out) {
    return run(canal, address, IO5309_7302_GET_INPUTS, Params(), out, kInputsSize);
}

extern "C" int vx7302GetICount(PortHandle canal, uint16_t address, uint8_t *out) {
    return run(canal, address, IO5309_7302_GET_COUNTERS, Params(), out, kCountersSize);
}

// Inputs and counters come from two separate exchanges, so they are read at slightly different
// moments.
extern "C" int vx7302GetData(PortHandle canal, uint16_t address, DiscreteInputData *data) {
    // A null data returns 0 and records no stage.
    if (!data) return 0;
    if (!vx7302GetDIn(canal, address, data->Inputs)) {
        // The counters are not read, and data->Counters keeps whatever it held before.
        data->FailureStage = kInputsFailed;
        return 0;
    }
    if (!vx7302GetICount(canal, address, data->Counters)) {
        data->FailureStage = kCountersFailed;
        return 0;
    }
    data->FailureStage = kBothRead;
    return 1;
}

extern "C" int vx7302ClearICount(PortHandle canal, uint16_t address, uint8_t mask) {
    // The mask byte selects the counters to clear; the command is sent without the access opening.
    return run(canal, address, IO5309_7302_CLEAR_COUNTERS, Params(mask));
}

extern "C" int vx7302SetModeSense(PortHandle canal, uint16_t address, uint8_t mode) {
    return write(canal, address, IO5309_7302_SET_METHOD, Params(mode));
}

extern "C" int vx7302SetContactNoise(PortHandle canal, uint16_t address, const uint8_t *config) {
    if (!config) return 0;
    return write(canal, address, IO5309_7302_SET_BOUNCE, Params().copy(0, config, kBounceConfigSize));
}

extern "C" int vx7302GetContactNoise(PortHandle canal, uint16_t address, uint8_t *out) {
    return run(canal, address, IO5309_7302_GET_BOUNCE, Params(), out, kBounceConfigSize);
}

extern "C" int vx7302GetTimeNoise(PortHandle canal, uint16_t address, uint8_t selector, uint8_t *out) {
    return run(canal, address, IO5309_7302_GET_BOUNCE_TIMES, Params(selector), out, kBounceTimesSize);
}

// Same command as vx7302GetTimeNoise, but it reads one byte more, the 17-byte reply with
// stability; the caller must know which reply size its module sends.
extern "C" int vxNew7302GetTimeNoise(PortHandle canal, uint16_t address, uint8_t selector, uint8_t *out) {
    return run(canal, address, IO5309_7302_GET_BOUNCE_TIMES, Params(selector), out, kBounceTimesWithStabilitySize);
}

extern "C" int vx7302FixData(PortHandle canal, uint16_t address, const uint8_t *parameters) {
    if (!parameters) return 0;
    // The caller's buffer is copied whole into the 9-byte block, so it must hold IO5309_PARAM_SIZE
    // bytes.
    return run(canal, address, IO5309_7302_OLD_FIX, Params().copy(0, parameters, IO5309_PARAM_SIZE));
}

extern "C" int vx7302GetFixedData(PortHandle canal, uint16_t address, uint8_t *out) {
    // Reads the 26-byte fixed-data reply.
    return run(canal, address, IO5309_7302_OLD_GET_FIXED, Params(), out, kOldFixedDataSize);
}
