/*
 * Pure helpers behind the output module windows: captions, list contents, the analog value
 * scaling, and packing or unpacking of the modules' byte records. Multi-byte fields are
 * little-endian, low byte first, both when analogConfig builds a record and when analogConfigOf or
 * analogReadingOf reads one. maxValue, codeOf and realValueText all scale through span(), so for
 * any range byte they agree on the same full scale.
 */
#include "modules/outputs/outputs_logic.h"

namespace pw::out {

QString discreteTypeName() { return QStringLiteral("Восьмиканальный дискретный вывод"); }
QString analogTypeName() { return QStringLiteral("Одноканальный аналоговый вывод"); }

QStringList maskOperations() {
    return {QStringLiteral("Нет"), QStringLiteral("OR"), QStringLiteral("XOR"), QStringLiteral("AND"),
            QStringLiteral("NOT")};
}

// Box n (0-based) sets bit n: ticking boxes 0 and 2 gives 0b101, which is 5.
uint8_t outputBits(const std::array<bool, 8> &ticked) {
    uint8_t bits = 0;
    for (size_t n = 0; n < 8; ++n)
        if (ticked[n]) bits |= static_cast<uint8_t>(1u << n);
    return bits;
}

// Only the first two bytes carry data; the other seven stay zero from value-initialisation. Both
// ints are truncated to a byte.
std::array<uint8_t, 9> unitStepRecord(int unit, int step) {
    std::array<uint8_t, 9> r{};
    r[0] = static_cast<uint8_t>(unit);
    r[1] = static_cast<uint8_t>(step);
    return r;
}

QStringList timeUnits() { return {QStringLiteral("Ms"), QStringLiteral("Sec")}; }

QString rangeName(uint8_t range) {
    switch (range) {
        case 0:
            return QStringLiteral("0-10V");
        case 1:
            return QStringLiteral("4-20mA");
        case 2:
            return QStringLiteral("0-20mA");
        case 3:
            return QStringLiteral("0-24mA");
        default:
            return QString();
    }
}

// Any unknown range byte falls back to 10, so it scales like range 0.
int span(uint8_t range) {
    switch (range) {
        case 1:
            return 16;
        case 2:
            return 20;
        case 3:
            return 24;
        default:
            return 10;
    }
}

// Example: range 1 gives full = 16000, and value 8000 becomes 8000 * 65535 / 16000 = 32767 after
// truncation; any value above 16000 is clamped and gives 65535.
uint16_t codeOf(uint32_t value, uint8_t range) {
    const uint64_t full = static_cast<uint64_t>(maxValue(range));
    const uint64_t v = value > full ? full : value;  // the edit keeps it in range; never wrap past 65535
    return static_cast<uint16_t>(v * 65535u / full);
}

QString realValueText(uint16_t code, uint8_t range) {
    if (code == 0) return QStringLiteral("0.000");
    // Example: range 0, code 32767 gives 32767 / 6.5535, about 4999.924, printed as "4999.924".
    const double value = code / (65535.0 / (span(range) * 1000.0));
    return QString::asprintf("%5.3f", value);
}

QString unitCaption(uint8_t range) { return range == 0 ? QStringLiteral("Вольт") : QStringLiteral("Миллиампер"); }

std::array<uint8_t, 5> analogConfig(uint16_t rise, uint16_t fall, uint8_t range) {
    return {static_cast<uint8_t>(rise), static_cast<uint8_t>(rise >> 8), static_cast<uint8_t>(fall),
            static_cast<uint8_t>(fall >> 8), range};
}

// bytes must point at 5 readable bytes: rise at 0, fall at 2, range at 4.
AnalogConfig analogConfigOf(const uint8_t *b) {
    return {static_cast<uint16_t>(b[0] | b[1] << 8), static_cast<uint16_t>(b[2] | b[3] << 8), b[4]};
}

// Needs 10 readable bytes: three words at offsets 0, 2 and 4, range at 6 and status at 9; bytes 7
// and 8 are skipped.
AnalogReading analogReadingOf(const uint8_t *b) {
    return {static_cast<uint16_t>(b[0] | b[1] << 8), static_cast<uint16_t>(b[2] | b[3] << 8),
            static_cast<uint16_t>(b[4] | b[5] << 8), b[6], b[9]};
}

}  // namespace pw::out
