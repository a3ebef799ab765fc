/*
 * Maps the sixteen stop-mask check boxes to mask bits and labels for each model, and checks a
 * curve memory division. boxesFor is the single source of the map: checksFromMask and
 * maskFromChecks both rebuild it from the same model flag, so a change to the map moves the
 * reading and the writing of the mask together.
 */
#include "journals/stop_curve_map.h"

namespace pw::stopcurve {

const std::array<const char *, kBoxes> kBoxNames = {
    "Crash_MAX_CURRENT", "Crash_MAX_VOLTAGE", "Crash_MIN_VOLTAGE", "Crash_ACTIV_POWER",
    "Crash_REACT_POWER", "Crash_AI_MAXCUR_1", "Crash_AI_MINCUR_1", "Crash_AI_MAXCUR_2",
    "Crash_AI_MINCUR_2", "Crash_FORHIGH_TC1", "Crash_FORHIGH_TC2", "Crash_FORHIGH_TC3",
    "Crash_FORHIGH_TC4", "Crash_FORHIGH_TC5", "Crash_FORHIGH_TC6", "LMDCheckBox7",
};

std::array<Box, kBoxes> boxesFor(bool model18) {
    std::array<Box, kBoxes> boxes;
    if (model18) {
        // Setpoints 1 to 16 in bit order, every box in the order of its bit.
        for (int i = 0; i < kBoxes; ++i) boxes[i] = {i, QStringLiteral("Уставка %1").arg(i + 1)};
        return boxes;
    }
    static const char *const kLabels[kBoxes] = {
        "Превышение максимального тока",   "Превышение максимального напряжения",
        "Падение минимального напряжения", "Превышение активной мощности",
        "Превышение реактивной мощности",  "Превышение макс/ тока ан/ входа N1",
        "Падение мин/тока ан/ входа N1",   "Превышение макc/тока ан/входа N2",
        "Падение мин/ тока ан/входа N2",   "Активизация входа  TC1",
        "Активизация входа TC2",           "Активизация входа  TC3",
        "Активизация входа  TC4",          "Активизация входа TC5",
        "Активизация входа  TC6",          "Не используется",
    };
    // Byte 0 bits 0 to 6, then byte 1 bits 0 to 7 (byte 0 bit 7 has no box);
    // the last box is not used.
    for (int i = 0; i < kBoxes; ++i) {
        std::optional<int> bit;
        // Worked case for the non-18 branch: box 9 falls in the second range and carries bit 10,
        // which is byte 1 bit 2. Box 15 matches neither range, so its bit stays empty.
        if (i < 7)
            bit = i;
        else if (i < 15)
            bit = i + 1;
        boxes[i] = {bit, QString::fromUtf8(kLabels[i])};
    }
    return boxes;
}

std::array<bool, kBoxes> checksFromMask(bool model18, uint16_t mask) {
    std::array<bool, kBoxes> checks{};
    const auto boxes = boxesFor(model18);
    for (int i = 0; i < kBoxes; ++i)
        if (boxes[i].bit) checks[i] = mask >> *boxes[i].bit & 1;
    return checks;
}

uint16_t maskFromChecks(bool model18, const std::array<bool, kBoxes> &checks, uint16_t read) {
    const auto boxes = boxesFor(model18);
    // Starting from `read` keeps the bits that no box carries. For other models bit 7 passes
    // through as read. For model 18 every bit is overwritten, so `read` has no effect.
    uint16_t mask = read;
    for (int i = 0; i < kBoxes; ++i) {
        if (!boxes[i].bit) continue;
        const uint16_t bit = uint16_t(1u << *boxes[i].bit);
        mask = checks[i] ? uint16_t(mask | bit) : uint16_t(mask & ~bit);
    }
    return mask;
}

// 0x80000 is 524288 bytes. Two buffers give 262144 / 12 = 21845 records (truncated), and eight
// give 5461. The zero guard avoids a division by zero.
uint32_t recordsPerBuffer(uint32_t buffers) { return buffers == 0 ? 0 : kCurveMemory / buffers / kSampleBytes; }

bool validBufferCount(uint32_t buffers) { return buffers == 1 || buffers == 2 || buffers == 4 || buffers == 8; }

// The count is checked first, so 3 buffers report BadBufferCount whatever the records are. A
// record count equal to the capacity passes.
DivisionCheck checkDivision(uint32_t buffers, uint32_t recordsAfter) {
    if (!validBufferCount(buffers)) return DivisionCheck::BadBufferCount;
    if (recordsPerBuffer(buffers) < recordsAfter) return DivisionCheck::TooManyRecords;
    return DivisionCheck::Ok;
}

}  // namespace pw::stopcurve
