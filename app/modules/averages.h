// The phase averages: the sums of the transducer's current, voltage, active
// and reactive power per phase over a run of readings, their averages, the
// texts the averages window shows and the lines of its report. No widget
// here, so the table is tested without a display.
//
// Any thread (pure functions and plain values).
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "io5309.h"

namespace pw::averages {

// One run: 32 readings, 500 ms after each.
inline constexpr int Readings = 32;
inline constexpr uint32_t PauseMs = 500;
// The reading: phase groups 4 to 6, twelve 16-bit words.
inline constexpr uint16_t DataMask = DATA_MASK_PHASE4 | DATA_MASK_PHASE5 | DATA_MASK_PHASE6;
inline constexpr uint32_t ReplyBytes = 24;

// The quantities of a phase, in the order of the reply's words.
enum Quantity { Current = 0, Voltage = 1, PowerActive = 2, PowerReactive = 3 };
inline constexpr int Phases = 3;
inline constexpr int Quantities = 4;
inline constexpr int Values = Phases * Quantities;
// Index of a value: phase (0 A, 1 B, 2 C) * 4 + quantity.
constexpr int valueIndex(int phase, int quantity) { return phase * Quantities + quantity; }

// Phase A always; phase B only with three phases; phase C unless single-phase.
bool phaseRead(int phase, uint8_t countPhase);

// The sums of a run, kept in 32-bit floats as they are added.
struct Sums {
    std::array<float, Values> values{};
    int count = 0;  // successful readings
};

// Adds one successful reading (ReplyBytes bytes, words little-endian; the
// powers signed) for the phases the device has, and counts it.
void addReading(Sums &sums, const uint8_t *reply, uint8_t countPhase);
// Each sum divided by the count; all zeros with no reading.
std::array<float, Values> averagesOf(const Sums &sums);

// A value as its label shows it: currents "%1.4f", the rest "%3.2f", with
// '.' whatever the locale.
QString valueText(int quantity, float value);
std::array<QString, Values> valueTexts(const std::array<float, Values> &averages);

// The object name of a value's label: TokALabelV, NaprALabelV,
// PeveraALabelV, PeverrALabelV and the same with B and C.
QString labelName(int phase, int quantity);

// The report: the date line, the device line, " ", the four rows filled
// with the labels' texts, " ".
QStringList reportLines(const SysTime &now, const SensorType &type, uint16_t address,
                        const std::array<QString, Values> &labelTexts);

}  // namespace pw::averages
