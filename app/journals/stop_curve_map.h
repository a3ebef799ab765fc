// The crash-curve stop configuration without its window: which check box
// carries which bit of the 16-bit stop mask and how it is labelled, by
// model; the mask built from the boxes (bits without a box kept as read);
// and the rules of the curve memory division (buffer count and records
// after an emergency). No widget.
//
// Any thread (pure functions).
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace pw::stopcurve {

inline constexpr int kBoxes = 16;

// The check boxes' object names, in the window's order.
extern const std::array<const char *, kBoxes> kBoxNames;

// One check box: the mask bit it carries (byte * 8 + bit), or none (the box
// is unchecked and disabled), and its label.
struct Box {
    std::optional<int> bit;
    QString label;
};

// The sixteen boxes for a model ("-18" or another).
std::array<Box, kBoxes> boxesFor(bool model18);

// The boxes' states from a mask, and the mask from the boxes' states: a
// bit no box carries keeps its value in `read`.
std::array<bool, kBoxes> checksFromMask(bool model18, uint16_t mask);
uint16_t maskFromChecks(bool model18, const std::array<bool, kBoxes> &checks, uint16_t read);

// Mask bytes <-> the 16-bit mask (byte 0 low).
inline uint16_t maskOf(const uint8_t bytes[2]) { return uint16_t(bytes[0] | bytes[1] << 8); }

// The curve memory division.
inline constexpr uint32_t kCurveMemory = 0x80000;
inline constexpr int kSampleBytes = 12;
// Records one buffer of `buffers` holds: 0x80000 / n / 12.
uint32_t recordsPerBuffer(uint32_t buffers);
// 1, 2, 4 or 8.
bool validBufferCount(uint32_t buffers);

enum class DivisionCheck { Ok, BadBufferCount, TooManyRecords };
DivisionCheck checkDivision(uint32_t buffers, uint32_t recordsAfter);

}  // namespace pw::stopcurve
