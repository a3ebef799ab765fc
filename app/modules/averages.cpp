/*
 * Turns a run of 24-byte replies into per-phase averages, their texts and the report lines.
 * addReading decodes each reply word by word and adds only the phases phaseRead allows, so an
 * absent phase's sums stay zero. averagesOf divides by the count of added replies. valueTexts
 * formats each average by its quantity, and reportLines lays those texts out by quantity and
 * phase.
 */
#include "modules/averages.h"

#include "shell/services/date_texts.h"

namespace pw::averages {

// countPhase 3 reads A, B and C; 1 reads only A; any other count, such as 2, reads A and C.
bool phaseRead(int phase, uint8_t countPhase) {
    switch (phase) {
        case 0:
            return true;
        case 1:
            return countPhase == 3;
        case 2:
            return countPhase != 1;
        default:
            return false;
    }
}

namespace {
uint16_t wordAt(const uint8_t *reply, int index) {
    // Word i is bytes 2i and 2i+1, low byte first.
    return static_cast<uint16_t>(reply[2 * index] | (reply[2 * index + 1] << 8));
}
}  // namespace

void addReading(Sums &sums, const uint8_t *reply, uint8_t countPhase) {
    // The count rises once per reply, whichever phases are read, so an absent phase averages to 0.
    ++sums.count;
    for (int phase = 0; phase < Phases; ++phase) {
        if (!phaseRead(phase, countPhase)) continue;
        // A phase's words sit at the same indices as its sums, from phase * 4 onwards, whatever
        // phases are read: phase C always uses words 8 to 11.
        const int at = valueIndex(phase, 0);
        sums.values[at + Current] += datGetTrueCurrent(wordAt(reply, at + Current));
        sums.values[at + Voltage] += datGetTrueVoltage(wordAt(reply, at + Voltage));
        sums.values[at + PowerActive] += datGetTruePowerActive(static_cast<int16_t>(wordAt(reply, at + PowerActive)));
        sums.values[at + PowerReactive] +=
            datGetTruePowerReactive(static_cast<int16_t>(wordAt(reply, at + PowerReactive)));
    }
}

std::array<float, Values> averagesOf(const Sums &sums) {
    std::array<float, Values> out{};
    // With no reading, dividing would be by zero, so zeros are returned.
    if (sums.count <= 0) return out;
    for (int i = 0; i < Values; ++i) out[i] = sums.values[i] / static_cast<float>(sums.count);
    return out;
}

QString valueText(int quantity, float value) {
    // QString::asprintf formats with '.' whatever the locale.
    return quantity == Current ? QString::asprintf("%1.4f", static_cast<double>(value))
                               : QString::asprintf("%3.2f", static_cast<double>(value));
}

std::array<QString, Values> valueTexts(const std::array<float, Values> &averages) {
    std::array<QString, Values> out;
    // Since index = phase * 4 + quantity, i % 4 is the quantity: index 5 is phase B voltage, with
    // two decimals.
    for (int i = 0; i < Values; ++i) out[i] = valueText(i % Quantities, averages[i]);
    return out;
}

QString labelName(int phase, int quantity) {
    static const char *const rows[Quantities] = {"Tok", "Napr", "Pevera", "Peverr"};
    static const char phases[Phases] = {'A', 'B', 'C'};
    return QStringLiteral("%1%2LabelV").arg(QLatin1String(rows[quantity])).arg(QChar(QLatin1Char(phases[phase])));
}

QStringList reportLines(const SysTime &now, const SensorType &type, uint16_t address,
                        const std::array<QString, Values> &labelTexts) {
    QStringList lines;
    lines << longDateTimeText(now);
    // Model, version and revision print in hex, the model number as two hex digits.
    const QString device = QString::asprintf("Датчик:%X-%02X-%X.%X", unsigned(type.Model), unsigned(type.ModelNumber),
                                             unsigned(type.Version), unsigned(type.Revision));
    lines << device + QString::asprintf("  Серийный номер:%d Адрес:0x%X", int(type.SerialNumber), unsigned(address));
    lines << QStringLiteral(" ");
    // "Toк": Latin T and o, Cyrillic к.
    static const QString rows[Quantities] = {
        QStringLiteral("To\u043a"),
        QStringLiteral("Напряжение"),
        QStringLiteral("Мощность активная"),
        QStringLiteral("Мощность реактивная"),
    };
    for (int q = 0; q < Quantities; ++q)
        lines << QStringLiteral("%1: A=%2 B=%3 C=%4")
                     .arg(rows[q], labelTexts[valueIndex(0, q)], labelTexts[valueIndex(1, q)],
                          labelTexts[valueIndex(2, q)]);
    lines << QStringLiteral(" ");
    return lines;
}

}  // namespace pw::averages
