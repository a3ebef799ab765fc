/*
 * Turns raw reply bytes into readings and texts. For the position indicator, it picks the fields
 * of the 10-byte reply and the gauge's top. For the adjustment transducers, it maps each kind to
 * its module type, caption and model, and decodes the 8-byte reply. That reply gives a 16-bit
 * little-endian raw value, a range selector, an adjustment state and a 32-bit data word. The
 * current kind's scaling follows one atomic flag that every caller shares.
 */
#include "modules/position/position_texts.h"

#include <algorithm>
#include <atomic>

namespace pw::pir {

// Bytes 4 to 8 of the reply are not used.
Reading readingOf(const uint8_t *bytes) { return {bytes[0], bytes[1], bytes[2], bytes[3], bytes[9]}; }

int gaugeMaximum(const Reading &r) { return std::max(r.count, r.absolute); }

}  // namespace pw::pir

namespace pw::adj {

namespace {
std::atomic<bool> fiveAmps{false};
const QString notUnderstood = QStringLiteral("Не понял!");
}  // namespace

// Current and voltage share one module type.
uint16_t typeOf(Kind kind) { return kind == Kind::Frequency ? 0x7354 : 0x7355; }

QString captionOf(Kind kind) {
    switch (kind) {
        case Kind::Frequency:
            return QStringLiteral("Подстройка датчика частоты");
        case Kind::Current:
            return QStringLiteral("Подстройка датчика тока");
        case Kind::Voltage:
            return QStringLiteral("Подстройка датчика напряжения");
    }
    // Reached only for a value outside the three kinds.
    return QString();
}

QString modelOf(Kind kind) { return kind == Kind::Frequency ? QStringLiteral("VX7354") : QStringLiteral("VX7355"); }

bool fiveAmpRange() { return fiveAmps.load(); }
void setFiveAmpRange(bool on) { fiveAmps = on; }
QString currentRangeName() { return fiveAmpRange() ? QStringLiteral("Ток 0-5А") : QStringLiteral("Ток 0-1А"); }

QString dataLabel(Kind kind) {
    switch (kind) {
        case Kind::Frequency:
            return QStringLiteral("Частота Hz");
        case Kind::Current:
            return currentRangeName();
        case Kind::Voltage:
            return QStringLiteral("Напряжение V");
    }
    return QString();
}

View viewOf(Kind kind, const uint8_t *bytes) {
    const uint8_t selector = bytes[0];
    // Little-endian: bytes 1 and 2 of 0xE8 0x03 give 1000.
    const double r = bytes[1] | bytes[2] << 8;
    const uint8_t state = bytes[3];
    // The top byte is cast so the shift by 24 is done unsigned.
    const uint32_t word = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
    auto number = [](double v) { return QString::asprintf("%3.3f", v); };
    View v;
    switch (kind) {
        case Kind::Frequency:
            if (selector == 0) {
                // Raw 0..1000 spans 47.5..52.5 Hz; 1000 gives 47.5 + 5 = 52.500.
                v.value = number(47.5 + r * 5 * 0.001);
                v.range = QStringLiteral("47.5-52.5 Hz");
            } else if (selector == 1) {
                // Raw 1000 gives 45 + 10 = 55.000.
                v.value = number(45 + r * 10 * 0.001);
                v.range = QStringLiteral("45.0-55.0 Hz");
            } else {
                v.range = notUnderstood;  // no value for a range it does not know
            }
            break;
        case Kind::Current:
            // 980 counts per full scale: raw 980 is 1.000 A, or 5.000 A when the divisor is 196.
            v.value = number(r / (fiveAmpRange() ? 196.0 : 980.0));
            v.range = selector == 0 ? currentRangeName() : selector == 1 ? QString() : notUnderstood;
            v.data = QString::asprintf("%.8X", word);
            break;
        case Kind::Voltage:
            // Raw 980 is 125 V on both ranges: 75 + 50 in the 75-125 V range, 125 in 0-125 V.
            v.value = number(selector == 1 ? 75 + r * 50 / 980 : r * 125 / 980);
            v.range = selector == 0   ? QStringLiteral("0-125V")
                      : selector == 1 ? QStringLiteral("75-125V")
                                      : notUnderstood;
            // Only the low 16 bits, as four hex digits; current shows all eight.
            v.data = QString::asprintf("%.4X", word & 0xFFFF);
            break;
    }
    switch (state) {
        case 0:
            v.state = QStringLiteral("Начало");
            break;
        case 1:
            v.state = QStringLiteral("Конец");
            break;
        case 2:
            // State 2 is understood only by the current kind.
            v.state = kind == Kind::Current ? QStringLiteral("Установка 0") : notUnderstood;
            break;
        default:
            v.state = notUnderstood;
    }
    return v;
}

}  // namespace pw::adj
