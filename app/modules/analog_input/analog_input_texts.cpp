/*
 * Turns the analog input module's raw data reply into display texts, and holds the module's mode
 * table, the thermocouple table CSV and the opened caption. readingOf decodes the 7-byte reply;
 * readingTexts then looks the mode up with modeOf and picks the scale and unit from the mode code.
 */
#include "modules/analog_input/analog_input_texts.h"

#include "shell/services/cp1251.h"
#include "shell/services/text.h"

namespace pw::ai {

namespace {
// kCurrent and kThermo are mode codes with their own scales. kRangeExceeded is the status1 bit
// tested for an exceeded range.
constexpr uint8_t kCurrent = 16;
constexpr uint8_t kThermo = 33;
constexpr uint8_t kRangeExceeded = 0x80;
}  // namespace

QString typeName() { return QStringLiteral("Одноканальный аналоговый ввод"); }

const std::array<Mode, 10> &modes() {
    // Built once, on the first call; the window lays out its radio buttons in this order.
    static const std::array<Mode, 10> table = {{
        {1, "rMODE_ADC_10V", "10  V", "10 V"},
        {2, "rMODE_ADC_5V", "5 V", "5 V"},
        {3, "rMODE_ADC_2_56V", "2,56 V", "2,56 V "},
        {4, "rMODE_ADC_1_28V", "1,28 V", "1,28 V"},
        {5, "rMODE_ADC_640MV", "640 mV", "640 mV "},
        {6, "rMODE_ADC_320MV", "320 mV", "320 mV"},
        {7, "rMODE_ADC_80MV", "80 mV", "80 mV"},
        {8, "rMODE_ADC_20MV", "20 mV", "20 mV "},
        {kCurrent, "rMODE_ADC_20MA", "20 mA", "20 mA"},
        {kThermo, "rMODE_ADC_THERMO", "Термо", "Т (С)"},
    }};
    return table;
}

const Mode *modeOf(uint8_t code) {
    for (const Mode &m : modes())
        if (m.code == code) return &m;
    // Null for any code not in the table, including 0.
    return nullptr;
}

Reading readingOf(const uint8_t *reply) {
    Reading r;
    r.mode = reply[0];
    r.status1 = reply[1];
    r.status2 = reply[2];
    // Bytes 3 to 6 are little-endian. They are assembled as unsigned and then cast, so the top bit
    // of byte 6 gives the sign: bytes 39 30 00 00 give 12345.
    r.value = static_cast<int32_t>(static_cast<uint32_t>(reply[3]) | static_cast<uint32_t>(reply[4]) << 8 |
                                   static_cast<uint32_t>(reply[5]) << 16 | static_cast<uint32_t>(reply[6]) << 24);
    return r;
}

ReadingTexts readingTexts(const Reading &r) {
    ReadingTexts t;
    t.exceeded = r.status1 & kRangeExceeded;
    const Mode *m = modeOf(r.mode);
    t.mode = QStringLiteral("Режим ") + (m ? QString::fromUtf8(m->range) : QStringLiteral("Err"));
    if (t.exceeded) t.mode += QStringLiteral(" - превышен");
    // An unknown mode shows "Режим Err" and "ERROR"; " - превышен" is still appended when the bit
    // is set.
    if (!m) {
        t.data = QStringLiteral("ERROR");
    } else if (r.mode == kThermo) {
        t.data = QStringLiteral("Температура: ") + QString::asprintf("%+10.1f", r.value * 0.1) + QStringLiteral(" C");
    } else if (r.mode == kCurrent) {
        t.data = QStringLiteral("Ток: ") + QString::asprintf("%10.3f", r.value * 0.001) + QStringLiteral(" mA");
    } else if (r.mode <= 4) {
        t.data = QStringLiteral("Напряжение: ") + QString::asprintf("%10.3f", r.value * 1e-6) + QStringLiteral(" V");
    } else {
        t.data = QStringLiteral("Напряжение: ") + QString::asprintf("%10.3f", r.value * 0.001) + QStringLiteral(" mV");
    }
    return t;
}

QByteArray tableCsv(int start, int step, const std::array<int32_t, 256> &values) {
    QString text = QStringLiteral("N;Температура;мкВ\r\n");
    for (int n = 0; n < 256; ++n) {
        const int32_t v = values[static_cast<size_t>(n)];
        // A row's temperature is start + n * step: start -10 and step 5 give 5 in row 3. The value
        // 32767 leaves the microvolt field empty.
        text += QString::number(n) + u';' + QString::number(start + n * step) + u';' +
                (v == 32767 ? QString() : QString::number(v)) + QStringLiteral("\r\n");
    }
    return toCp1251(text);
}

QString openedCaption(uint16_t type, uint8_t hardVersion, uint8_t softVersion, uint16_t serial) {
    return QStringLiteral("Аналоговый ввод VX") + hex4(type) + QStringLiteral(", Версия ") +
           QString::number(hardVersion) + u'.' + QString::number(softVersion) + QStringLiteral(", Серийный номер ") +
           QString::number(serial);
}

}  // namespace pw::ai
