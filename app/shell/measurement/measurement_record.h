// The measurement record: the raw groups of one measurement reply, each
// at a fixed offset whatever the mask, so the display finds every value
// at the same place. A group the mask did not carry stays 0.
//
// Any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pw {

constexpr int kMeasurementRecordSize = 142;
// The biggest reply a sensor's buffer takes.
constexpr uint32_t kMaxReplySize = 5120;

// Offsets of the groups and of the single values the display reads.
namespace rec {
constexpr int Phase1 = 0, Phase2 = 8, Phase3 = 16, Phase4 = 24, Phase5 = 32, Phase6 = 40;
constexpr int Energy = 48;  // four u32 energy counters, then two u32 pulse counters
constexpr int Pulses1 = 64, Pulses2 = 68;
constexpr int FreqState = 72;        // u16 frequency code, then the state bytes
constexpr int TUOutputs = 74;        // telecontrol outputs
constexpr int TCInputs = 75;         // telesignal inputs
constexpr int ActiveSetpoints = 76;  // u16
constexpr int TULatch = 78;
constexpr int Analog1 = 79;  // u16
constexpr int DeviceError = 81;
constexpr int Fixed = 82;        // u32 fixing time, three phase groups, four u32 counters
constexpr int Analog2 = 126;     // u16
constexpr int DeviceTime = 128;  // u32 seconds since 2000
constexpr int Processor1 = 132, Processor2 = 133;
constexpr int Reply13 = 134;  // two i16 powers
constexpr int Reply14 = 138;  // u16 frequency code, TU byte, TC byte
}  // namespace rec

// The place of a mask bit's group in the record (size 0: the bit has no
// group of its own, as bit 12, the status, which is read on its own).
struct RecordGroup {
    int offset;
    int size;
};
RecordGroup recordGroup(int bit);

struct MeasurementRecord {
    std::array<uint8_t, kMeasurementRecordSize> bytes{};
    uint16_t mask = 0;  // the groups it holds

    uint8_t u8(int offset) const { return bytes[offset]; }
    uint16_t u16(int offset) const { return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8); }
    int16_t i16(int offset) const { return static_cast<int16_t>(u16(offset)); }
    uint32_t u32(int offset) const { return u16(offset) | static_cast<uint32_t>(u16(offset + 2)) << 16; }
    bool has(uint16_t maskBits) const { return (mask & maskBits) == maskBits; }
};

// Fills the record from a raw reply of datGetDataSize(mask) bytes, group
// by group in ascending bit order. A reply shorter than the mask asks for
// fills only the groups it holds whole.
MeasurementRecord fillMeasurementRecord(const uint8_t *reply, size_t size, uint16_t mask);

}  // namespace pw
