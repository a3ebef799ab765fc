// The position indicator's reply and the adjustment modules' readings as
// texts, without a window: the 7320 data reply and its status looks, and
// the three kinds of outside transducer behind a 7354/7355 (frequency,
// current, voltage) with their value, range and adjustment-state texts.
// The current range (0-1 A or 0-5 A) is one choice for the whole run.
//
// Any thread (pure functions; the current range is an atomic).
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "modules/engine/status_looks.h"

namespace pw::pir {

inline constexpr uint16_t TypeCode = 0x7320;
inline constexpr size_t ReplySize = 10;

struct Reading {
    uint8_t actual = 0;    // byte 0
    uint8_t count = 0;     // byte 1
    uint8_t absolute = 0;  // byte 2
    uint8_t code = 0;      // byte 3, the Gray code
    uint8_t status = 0;    // byte 9
};
Reading readingOf(const uint8_t *bytes);
// The gauge runs from 0 to the larger of the count and the absolute position.
int gaugeMaximum(const Reading &r);

// Bit 0 the processor reset, bits 1 to 6 faults (bit 7 unused).
inline constexpr StatusTable kStatus = {BitRule::ResetWhenSet, BitRule::FaultWhenSet, BitRule::FaultWhenSet,
                                        BitRule::FaultWhenSet, BitRule::FaultWhenSet, BitRule::FaultWhenSet,
                                        BitRule::FaultWhenSet, BitRule::FaultWhenSet};

}  // namespace pw::pir

namespace pw::adj {

enum class Kind : int { Frequency = 1, Current = 2, Voltage = 3 };
inline constexpr size_t ReplySize = 8;

uint16_t typeOf(Kind kind);    // 0x7354 frequency, 0x7355 current and voltage
QString captionOf(Kind kind);  // "Подстройка датчика частоты" ...
QString modelOf(Kind kind);    // "VX7354" / "VX7355"
QString dataLabel(Kind kind);  // "Частота Hz", the current range's name, "Напряжение V"

// The process-wide current range: false "Ток 0-1А" (the start), true "Ток 0-5А".
bool fiveAmpRange();
void setFiveAmpRange(bool on);
QString currentRangeName();

struct View {
    QString value;  // Value54, "%3.3f"; empty when the range byte is not understood
    QString range;  // Diapason54
    QString state;  // Range54
    QString data;   // LabelxData
};
View viewOf(Kind kind, const uint8_t *bytes);

}  // namespace pw::adj
