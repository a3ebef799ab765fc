// What the analog input module window shows of a data reply: the value
// with its label and unit, the mode line "Режим ..." (with " - превышен"
// when the range is exceeded) and the mode's radio button; the ten modes.
// No widget here.
//
// Any thread (pure functions and constants).
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace pw::ai {

// Type code and names of the module.
inline constexpr uint16_t TypeCode = 0x7310;
QString typeName();  // "Одноканальный аналоговый ввод"

struct Mode {
    uint8_t code;
    const char *button;  // the radio button's object name
    const char *caption;
    const char *range;  // shown after "Режим "
};
const std::array<Mode, 10> &modes();
// The mode of a code; null for a code without one.
const Mode *modeOf(uint8_t code);

// The 7-byte data reply, decoded.
struct Reading {
    uint8_t mode = 0;
    uint8_t status1 = 0;
    uint8_t status2 = 0;
    int32_t value = 0;
};
Reading readingOf(const uint8_t *reply);  // 7 bytes

struct ReadingTexts {
    QString data;           // "Напряжение:   12.345 V" or "ERROR"
    QString mode;           // "Режим 640 mV  - превышен"
    bool exceeded = false;  // the mode line in red
};
ReadingTexts readingTexts(const Reading &r);

// A thermocouple table as CSV for Windows computers: "N;Температура;мкВ",
// then a row a value (an empty cell keeps an empty microvolt field),
// Windows-1251, CR LF.
QByteArray tableCsv(int start, int step, const std::array<int32_t, 256> &values);

// The caption once the module check passed: "Аналоговый ввод VX7310,
// Версия 1.5, Серийный номер 345".
QString openedCaption(uint16_t type, uint8_t hardVersion, uint8_t softVersion, uint16_t serial);

}  // namespace pw::ai
