// What the output modules' windows compute and show, without a widget: the
// discrete output module's status table, combining operations and
// configuration records, and the analog output module's range names, status
// table and the window's own span scaling of the output value.
//
// Any thread (pure functions and constants).
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "modules/engine/status_looks.h"

namespace pw::out {

inline constexpr uint16_t DiscreteTypeCode = 0x7301;
inline constexpr uint16_t AnalogTypeCode = 0x7307;
QString discreteTypeName();  // "Восьмиканальный дискретный вывод"
QString analogTypeName();    // "Одноканальный аналоговый вывод"

// ---- discrete output (7301) ----

// Status byte 9 of the output reply: bit 0 the processor reset, bits 1 to 3
// faults, bit 7 a hold running (reset look); bits 4 to 6 are not shown.
inline constexpr StatusTable kDiscreteStatus = {BitRule::ResetWhenSet, BitRule::FaultWhenSet, BitRule::FaultWhenSet,
                                                BitRule::FaultWhenSet, BitRule::FaultWhenSet, BitRule::FaultWhenSet,
                                                BitRule::FaultWhenSet, BitRule::ResetWhenSet};
// The combining operations of a write, in list order (the index is the code).
QStringList maskOperations();  // "Нет", "OR", "XOR", "AND", "NOT"
// The output bits of eight boxes (box n ticked -> bit n-1).
uint8_t outputBits(const std::array<bool, 8> &ticked);

// The hold-time configuration: the unit and step record (9 bytes) and the
// hold times (8 bytes), each a byte 0 to 255.
inline constexpr int kByteMax = 255;
std::array<uint8_t, 9> unitStepRecord(int unit, int step);
QStringList timeUnits();  // "Ms", "Sec"

// ---- analog output (7307) ----

// Status byte 9 of the data reply: bit 0 the processor reset, 1 to 7 faults.
inline constexpr StatusTable kAnalogStatus = {BitRule::ResetWhenSet, BitRule::FaultWhenSet, BitRule::FaultWhenSet,
                                              BitRule::FaultWhenSet, BitRule::FaultWhenSet, BitRule::FaultWhenSet,
                                              BitRule::FaultWhenSet, BitRule::FaultWhenSet};
// The range in force by name ("0-10V", "4-20mA", "0-20mA", "0-24mA"); empty
// for any other byte.
QString rangeName(uint8_t range);
// The window's span of a range: 0 -> 10, 1 -> 16, 2 -> 20, 3 -> 24, else 10.
int span(uint8_t range);
// The largest output value of a range, in thousandths of its unit.
inline int maxValue(uint8_t range) { return span(range) * 1000; }
// The code of an output value (thousandths, 0 to maxValue):
// trunc(value * 65535 / (span * 1000)).
uint16_t codeOf(uint32_t value, uint8_t range);
// "Реальное значение" of a code: code / (65535 / (span * 1000)) as "%5.3f".
QString realValueText(uint16_t code, uint8_t range);
// The unit caption beside the value: "Вольт" for 0-10 V, else "Миллиампер".
QString unitCaption(uint8_t range);

// The 5-byte configuration record: rise time, fall time (u16 each), range.
std::array<uint8_t, 5> analogConfig(uint16_t rise, uint16_t fall, uint8_t range);
struct AnalogConfig {
    uint16_t rise = 0;
    uint16_t fall = 0;
    uint8_t range = 0;
};
AnalogConfig analogConfigOf(const uint8_t *bytes);

// One data reply (10 bytes).
struct AnalogReading {
    uint16_t current = 0;
    uint16_t target = 0;
    uint16_t control = 0;
    uint8_t range = 0;
    uint8_t status = 0;
};
AnalogReading analogReadingOf(const uint8_t *bytes);

}  // namespace pw::out
