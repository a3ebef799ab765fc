// The 46-byte setpoint and status block as the setpoints window shows it:
// the nine raw setpoints and their engineering units, the trigger masks and
// hold times of the four TU items, the response delays, and what a
// transducer's identity enables. Plain C++ over the library's conversions,
// so the window stays thin and the tests and the fuzz target need no display.
//
// Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "io5309.h"

namespace pw::setpoints {

inline constexpr size_t kBlockSize = IO5309_SETPOINT_BLOCK_SIZE;
using Block = std::array<uint8_t, kBlockSize>;

// The setpoints, in block order (two bytes each from offset 0).
enum Field {
    MaxCurrent,
    MaxVoltage,
    MinVoltage,
    PowerActive,
    PowerReactive,
    MaxAnalog1,
    MinAnalog1,
    MaxAnalog2,
    MinAnalog2,
    FieldCount
};

struct FieldInfo {
    const char *edit;     // the edit's object name
    const char *caption;  // UTF-8
    const char *unit;
    int decimals;
};
const FieldInfo &fieldInfo(Field field);

uint16_t raw(const Block &block, Field field);
void setRaw(Block &block, Field field, uint16_t code);

// The value in its unit (A, V, W, mA) for the transducer's model and
// analog range; power codes are unsigned.
double toUnits(Field field, uint16_t code, const SensorType &type);
// The raw code of a value; nothing when it leaves 0-65535 (or is not a
// number), so no code wraps.
std::optional<uint16_t> fromUnits(Field field, double value, const SensorType &type);
// The edit's text of a code: its decimals, '.' whatever the locale.
std::string displayText(Field field, uint16_t code, const SensorType &type);
// The value of an edit's text ('.' decimal point); nothing when it is not a number.
std::optional<double> parseNumber(const std::string &text);

// The TU items: four outputs from offset 18, three bytes each.
inline constexpr int kOutputs = 4;
// The 15 rows of a TU column, in window order: the nine setpoints, then TC1-TC6.
inline constexpr int kTriggerRows = 15;
inline constexpr int kTelesignalRows = 6;
// The mask bit of a row (bit 7 of byte 0 is not a row and is kept).
int triggerBit(int row);
bool trigger(const Block &block, int output, int row);
void setTrigger(Block &block, int output, int row, bool on);
uint8_t holdTime(const Block &block, int output);
void setHoldTime(Block &block, int output, uint8_t value);

// The eleven response delays: bytes 30-34 (the power-network setpoints)
// and 40-45 (TC1-TC6), in units of 125 ms.
inline constexpr int kDelays = 11;
size_t delayByte(int index);
inline constexpr double kDelayStep = 0.125;
inline constexpr double kMaxDelaySeconds = 255 * kDelayStep;  // 31.875
double delaySeconds(uint8_t code);
// Snapped down to a multiple of 0.125 s; nothing outside 0-31.875 s.
std::optional<double> snapDelay(double seconds);
// The stored code of a delay (seconds x 8, truncated); nothing outside 0-31.875 s.
std::optional<uint8_t> delayCode(double seconds);

// What the identity enables.
struct Capabilities {
    bool fourthOutput = false;  // four TU outputs
    bool analog1 = false;
    bool analog2 = false;
    bool delays = false;  // the delay window: status type 3
};
Capabilities capabilities(const SensorType &type);
// Whether a field's edit is enabled, and a TU column's check box of a row.
bool fieldEnabled(Field field, const Capabilities &caps);
bool triggerEnabled(int output, int row, const Capabilities &caps);

}  // namespace pw::setpoints
