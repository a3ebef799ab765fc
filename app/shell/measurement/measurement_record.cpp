/*
 * Copies the groups of one measurement reply, which lie back to back in ascending mask-bit order,
 * to their fixed places in the record. recordGroup gives each bit's offset and size, and
 * fillMeasurementRecord moves a read position through the reply using it.
 */
#include "shell/measurement/measurement_record.h"

#include <cstring>

namespace pw {

RecordGroup recordGroup(int bit) {
    static constexpr RecordGroup kGroups[15] = {
        {rec::Phase1, 8}, {rec::Phase2, 8},  {rec::Phase3, 8},     {rec::Phase4, 8},
        {rec::Phase5, 8}, {rec::Phase6, 8},  {rec::Energy, 24},    {rec::FreqState, 10},
        {rec::Fixed, 44}, {rec::Analog2, 2}, {rec::DeviceTime, 4}, {rec::Processor1, 2},
        {0, 0},           {rec::Reply13, 4}, {rec::Reply14, 4},
    };
    return bit >= 0 && bit < 15 ? kGroups[bit] : RecordGroup{0, 0};
}

MeasurementRecord fillMeasurementRecord(const uint8_t *reply, size_t size, uint16_t mask) {
    MeasurementRecord record;
    size_t at = 0;
    for (int bit = 0; bit < 15; ++bit) {
        if (!(mask & (1u << bit))) continue;
        const RecordGroup g = recordGroup(bit);
        if (g.size == 0) continue;
        // The walk stops at the first group the reply does not hold whole. For example, mask
        // 0x0041 with a 20-byte reply copies Phase1 (8 bytes) and then drops Energy, which needs
        // 24.
        if (at + static_cast<size_t>(g.size) > size) break;
        std::memcpy(record.bytes.data() + g.offset, reply + at, static_cast<size_t>(g.size));
        record.mask |= static_cast<uint16_t>(1u << bit);
        at += static_cast<size_t>(g.size);
    }
    return record;
}

}  // namespace pw
