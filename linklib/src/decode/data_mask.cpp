// The data mask: which measurement groups a reply holds, how big they are
// on the wire and decoded, and the decoding of a whole masked reply.
#include "io5309_decode.h"

#include "model_codes.h"
#include "wire_bytes.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

using io5309::wire::readI16;
using io5309::wire::readU16;
using io5309::wire::readU32;
using io5309::wire::storeUnaligned;

// Decodes one group from `reply` into `decoded`; sizes come from the table.
using GroupDecoder = void (*)(uint8_t *decoded, const uint8_t *reply, uint32_t modelCode);

constexpr uint32_t kPhaseReplySize = 8;
constexpr uint32_t kPhaseDecodedSize = 16;
constexpr uint32_t kEnergySize = 24;

// The analog input inside a measurement reply always has the classic range,
// whatever the model.
float classicAnalogCurrent(uint16_t code) { return datGetTrueAnalogCurrent(code, io5309::model::kOriginal, 0); }

// Phase group: I, U (unsigned), P, Q (signed) -> four f32.
void decodePhase(uint8_t *decoded, const uint8_t *reply, uint32_t) {
    storeUnaligned(decoded + 0, datGetTrueCurrent(readU16(reply + 0)));
    storeUnaligned(decoded + 4, datGetTrueVoltage(readU16(reply + 2)));
    storeUnaligned(decoded + 8, datGetTruePowerActive(readI16(reply + 4)));
    storeUnaligned(decoded + 12, datGetTruePowerReactive(readI16(reply + 6)));
}

void copyEnergy(uint8_t *decoded, const uint8_t *reply, uint32_t) { std::memcpy(decoded, reply, kEnergySize); }

// Frequency u16, five state bytes, analog u16, error byte ->
// f32, five bytes, f32, byte.
void decodeFrequencyAndState(uint8_t *decoded, const uint8_t *reply, uint32_t modelCode) {
    storeUnaligned(decoded + 0, datGetTrueFreq(readU16(reply + 0), modelCode));
    std::memcpy(decoded + 4, reply + 2, 5);
    storeUnaligned(decoded + 9, classicAnalogCurrent(readU16(reply + 7)));
    decoded[13] = reply[9];
}

// Fixing time u32, phase groups A, B, C, four u32 counters.
void decodeFixedData(uint8_t *decoded, const uint8_t *reply, uint32_t modelCode) {
    std::memcpy(decoded, reply, 4);
    for (int phase = 0; phase < 3; ++phase)
        decodePhase(decoded + 4 + phase * kPhaseDecodedSize, reply + 4 + phase * kPhaseReplySize, modelCode);
    std::memcpy(decoded + 52, reply + 28, 16);
}

void decodeAnalogInput(uint8_t *decoded, const uint8_t *reply, uint32_t) {
    storeUnaligned(decoded, classicAnalogCurrent(readU16(reply)));
}

// Seconds since 2000 as UTC -> SysTime.
void decodeDeviceTime(uint8_t *decoded, const uint8_t *reply, uint32_t) {
    SysTime calendar;
    xTime1970SysTime(&calendar, IO5309_SECONDS_1970_TO_2000 + readU32(reply), 1);
    storeUnaligned(decoded, calendar);
}

struct Group {
    uint32_t replySize;
    uint32_t decodedSize;
    GroupDecoder decode;  // null: the group is not decoded
};

// Indexed by mask bit. Groups lie in the reply in this order.
constexpr std::array<Group, 15> kGroups = {{
    {kPhaseReplySize, kPhaseDecodedSize, decodePhase},
    {kPhaseReplySize, kPhaseDecodedSize, decodePhase},
    {kPhaseReplySize, kPhaseDecodedSize, decodePhase},
    {kPhaseReplySize, kPhaseDecodedSize, decodePhase},
    {kPhaseReplySize, kPhaseDecodedSize, decodePhase},
    {kPhaseReplySize, kPhaseDecodedSize, decodePhase},
    {kEnergySize, kEnergySize, copyEnergy},
    {10, 14, decodeFrequencyAndState},
    {44, 68, decodeFixedData},
    {2, 4, decodeAnalogInput},
    {4, sizeof(SysTime), decodeDeviceTime},
    {2, 0, nullptr},
    {0, 0, nullptr},  // status: read on its own, sized by the status type
    {4, 0, nullptr},
    {4, 0, nullptr},
}};

bool hasGroup(uint16_t mask, size_t bit) { return (mask >> bit) & 1u; }

}  // namespace

extern "C" {

int datCheckDataMask(uint16_t mask) { return mask < (1u << kGroups.size()) && std::has_single_bit(mask) ? 1 : 0; }

uint32_t datGetDataSize(uint16_t mask) {
    uint32_t size = 0;
    for (size_t bit = 0; bit < kGroups.size(); ++bit)
        if (hasGroup(mask, bit)) size += kGroups[bit].replySize;
    return size;
}

uint32_t datGetRealDataSize(uint16_t mask) {
    uint32_t size = 0;
    for (size_t bit = 0; bit < kGroups.size(); ++bit)
        if (hasGroup(mask, bit)) size += kGroups[bit].decodedSize;
    return size;
}

void datGetTrueData(void *decoded, const void *reply, uint16_t mask, uint32_t modelCode) {
    auto *out = static_cast<uint8_t *>(decoded);
    const auto *in = static_cast<const uint8_t *>(reply);
    // The groups that are not decoded come last, so stopping at the first of
    // them leaves only their bytes unread.
    for (size_t bit = 0; bit < kGroups.size() && kGroups[bit].decode; ++bit) {
        if (!hasGroup(mask, bit)) continue;
        kGroups[bit].decode(out, in, modelCode);
        in += kGroups[bit].replySize;
        out += kGroups[bit].decodedSize;
    }
}

}  // extern "C"
