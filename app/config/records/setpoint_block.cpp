/*
 * Reads and edits the setpoint block in place. The nine 16-bit little-endian setpoints fill bytes
 * 0-17, the four TU items bytes 18-29, and the delays bytes 30-34 and 40-45. Unit conversion goes
 * through the library's datGetTrue* and datGetUnReal* calls, picked per field. The analog fields
 * also pass the model number and analog range. Text goes through snprintf and from_chars, not Qt,
 * so the block code needs no display.
 */
#include "config/records/setpoint_block.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pw::setpoints {

namespace {

// The TU items start right after the nine two-byte setpoints (9 x 2 = 18).
constexpr size_t kOutputsAt = 18;
// Each item is two mask bytes followed by the hold-time byte.
constexpr size_t kItemSize = 3;
constexpr size_t kHoldByte = 2;

const FieldInfo kFields[FieldCount] = {
    {"MaxCurrentEdit", "Ток максимальный", "A", 3},     {"VoltageMaxEdit", "Напряжение  макс.", "V", 1},
    {"VoltageMinEdit", "Напряжение мин.", "V", 1},      {"PowerActiveEdit", "Мощность актив.", "W", 1},
    {"PowerReactiveEdit", "Мощность реактив.", "W", 1}, {"MaxInAnalogEdit", "Ан/вход: Макс/ток", "mA", 3},
    {"MinInAnalogEdit", "Ан/вход:Мин/ток", "mA", 3},    {"MaxInAnalogEdit2", "Ан/вход2: Макс/ток", "mA", 3},
    {"MinInAnalogEdit2", "Ан/вход2:Мин/ток", "mA", 3},
};

bool isAnalog(Field f) { return f >= MaxAnalog1 && f <= MinAnalog2; }

}  // namespace

const FieldInfo &fieldInfo(Field field) { return kFields[field]; }

uint16_t raw(const Block &block, Field field) {
    // Two bytes per field: PowerActive (3) is bytes 6 and 7.
    const size_t at = static_cast<size_t>(field) * 2;
    return static_cast<uint16_t>(block[at] | block[at + 1] << 8);
}

void setRaw(Block &block, Field field, uint16_t code) {
    const size_t at = static_cast<size_t>(field) * 2;
    block[at] = static_cast<uint8_t>(code);
    block[at + 1] = static_cast<uint8_t>(code >> 8);
}

double toUnits(Field field, uint16_t code, const SensorType &type) {
    switch (field) {
        case MaxCurrent:
            return datGetTrueCurrent(code);
        case MaxVoltage:
        case MinVoltage:
            return datGetTrueVoltage(code);
        case PowerActive:
            // The code widens to a non-negative int32, so power codes read as unsigned.
            return datGetTruePowerActive(static_cast<int32_t>(code));
        case PowerReactive:
            return datGetTruePowerReactive(static_cast<int32_t>(code));
        default:
            return datGetTrueAnalogCurrent(code, type.ModelNumber, type.AnalogCurrent);
    }
}

std::optional<uint16_t> fromUnits(Field field, double value, const SensorType &type) {
    // NaN, infinities and negative values are refused before any conversion.
    if (!std::isfinite(value) || value < 0) return std::nullopt;
    const auto v = static_cast<float>(value);
    int32_t code = 0;
    if (field == MaxCurrent)
        code = datGetUnRealCurrent(v);
    else if (field == MaxVoltage || field == MinVoltage)
        code = datGetUnRealVoltage(v);
    else if (isAnalog(field))
        code = datGetUnRealAnalogCurrent(v, type.ModelNumber, type.AnalogCurrent);
    else
        code = datGetUnRealPower(v);
    // Checked on the int32 result, so a code outside 0-65535 returns nothing instead of wrapping.
    if (code < 0 || code > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(code);
}

std::string displayText(Field field, uint16_t code, const SensorType &type) {
    char text[48];
    // snprintf under the "C" numeric locale the program keeps: '.' always.
    std::snprintf(text, sizeof text, "%.*f", kFields[field].decimals, toUnits(field, code, type));
    return text;
}

std::optional<double> parseNumber(const std::string &text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    const char *end = text.data() + text.size();
    // Fixed format takes no exponent, and requiring `at == end` refuses trailing text such as
    // "1.5V". A leading '-' parses, and fromUnits then refuses the negative value.
    const auto [at, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (ec != std::errc() || at != end) return std::nullopt;
    return value;
}

// Rows 0-6 map to bits 0-6 and rows 7-14 to bits 8-15. Output 2, row 9 is bit 10: byte 18+6+1 =
// 25, bit 2.
int triggerBit(int row) { return row < 7 ? row : row + 1; }

bool trigger(const Block &block, int output, int row) {
    const int bit = triggerBit(row);
    return block[kOutputsAt + output * kItemSize + bit / 8] >> (bit % 8) & 1;
}

void setTrigger(Block &block, int output, int row, bool on) {
    const int bit = triggerBit(row);
    uint8_t &byte = block[kOutputsAt + output * kItemSize + bit / 8];
    const auto mask = static_cast<uint8_t>(1u << (bit % 8));
    byte = on ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

// Output 3's hold time is byte 18+9+2 = 29.
uint8_t holdTime(const Block &block, int output) { return block[kOutputsAt + output * kItemSize + kHoldByte]; }

void setHoldTime(Block &block, int output, uint8_t value) {
    block[kOutputsAt + output * kItemSize + kHoldByte] = value;
}

// Indices 0-4 map to bytes 30-34 and 5-10 to bytes 40-45.
size_t delayByte(int index) { return index < 5 ? 30 + index : 40 + (index - 5); }

double delaySeconds(uint8_t code) { return code * kDelayStep; }

// Goes through delayCode, so it shares the range check and the truncation: 1.3 s gives 1.25 s.
std::optional<double> snapDelay(double seconds) {
    const auto code = delayCode(seconds);
    if (!code) return std::nullopt;
    return *code * kDelayStep;
}

std::optional<uint8_t> delayCode(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxDelaySeconds) return std::nullopt;
    // Truncated, not rounded: 1.3 s gives 10.4, so code 10. The top of the range, 31.875 s, gives
    // 255, which still fits the byte.
    return static_cast<uint8_t>(std::floor(seconds * 8));
}

Capabilities capabilities(const SensorType &type) {
    Capabilities c;
    c.fourthOutput = type.CountTU >= 4;
    c.analog1 = type.CountAI >= 1;
    c.analog2 = type.CountAI >= 2;
    c.delays = type.StatusType == 3;
    return c;
}

bool fieldEnabled(Field field, const Capabilities &caps) {
    if (field == MaxAnalog1 || field == MinAnalog1) return caps.analog1;
    if (field == MaxAnalog2 || field == MinAnalog2) return caps.analog2;
    return true;
}

bool triggerEnabled(int output, int row, const Capabilities &caps) {
    // Output index 3 is the fourth output. Telesignal rows (9-14) are otherwise always enabled.
    if (output == 3 && !caps.fourthOutput) return false;
    if (row < FieldCount) return fieldEnabled(static_cast<Field>(row), caps);
    return true;
}

}  // namespace pw::setpoints
