/*
 * Turns one 24-byte reading from each of two devices into the comparison window's texts, and fixes
 * which device is the reference. A reading holds three phases of 8 bytes each, and each phase
 * holds four little-endian 16-bit codes that the library's scaling functions convert.
 * comparisonLabels and comparisonTexts build their names by the same phase-then-row scheme, so
 * each text key matches a label's object name. orderPair runs before any reading, so device 1 has
 * the higher address, or keeps first place when the addresses are equal.
 */
#include "network/reference_comparison.h"

#include <utility>

#include "io5309.h"

namespace pw::net {
namespace {

// This order fixes both the byte offsets of the phases and the order of the label names, so it
// must stay in step with the reading's layout.
const char *const kPhases[] = {"A", "B", "C"};
const char *const kRows[] = {"Current", "Voltage", "PowerActive", "PowerReactive"};

// Low byte first: the bytes 0x34, 0x12 at `at` give 0x1234.
uint16_t word(const ComparisonReading &r, size_t at) { return static_cast<uint16_t>(r[at] | (r[at + 1] << 8)); }

// The four values of one phase, each with the scaling of its row.
std::array<float, 4> phaseValues(const ComparisonReading &r, int phase) {
    // Phase 0 starts at byte 0, phase 1 at 8 and phase 2 at 16. The two power codes are read as
    // signed, so a code of 0xFFFF reaches the scaling as -1.
    const size_t at = static_cast<size_t>(phase) * 8;
    return {datGetTrueCurrent(word(r, at)), datGetTrueVoltage(word(r, at + 2)),
            datGetTruePowerActive(static_cast<int16_t>(word(r, at + 4))),
            datGetTruePowerReactive(static_cast<int16_t>(word(r, at + 6)))};
}

// Row 0 (current) gets three decimals, so 1.23456 shows as "1.235". The other rows get one
// decimal.
QString valueText(int row, float v) {
    return row == 0 ? QString::asprintf("%1.3f", static_cast<double>(v))
                    : QString::asprintf("%3.1f", static_cast<double>(v));
}

}  // namespace

void orderPair(FoundDevice &first, FoundDevice &second) {
    // Only a strictly lower first address swaps, so equal addresses keep the finder's order.
    if (first.address < second.address) std::swap(first, second);
}

QString deviceHeading(const FoundDevice &d) {
    // The address is upper-case hex without padding, so 26 gives "0x1A".
    return QStringLiteral("0x%1 %2 SN %3").arg(QString::number(d.address, 16).toUpper(), d.name).arg(d.serial);
}

QStringList comparisonLabels(const QString &suffix) {
    QStringList names;
    for (const char *phase : kPhases)
        for (const char *row : kRows) names << QString::fromLatin1(phase) + QLatin1String(row) + suffix;
    return names;
}

QHash<QString, QString> comparisonTexts(const ComparisonReading &reference, const ComparisonReading &tested) {
    QHash<QString, QString> texts;
    for (int phase = 0; phase < 3; ++phase) {
        const std::array<float, 4> ref = phaseValues(reference, phase);
        const std::array<float, 4> dut = phaseValues(tested, phase);
        for (int row = 0; row < 4; ++row) {
            const QString name = QString::fromLatin1(kPhases[phase]) + QLatin1String(kRows[row]);
            texts.insert(name + u'1', valueText(row, ref[row]));
            texts.insert(name + u'2', valueText(row, dut[row]));
            // With a reference of 220.0 and a tested value of 219.0 this gives "99.5". A zero
            // reference gives two blanks instead of a division by zero. Suffix "1" holds the
            // reference value, "2" the tested value and no suffix the percentage.
            texts.insert(name, ref[row] == 0.0f ? QStringLiteral("  ")
                                                : QString::asprintf("%3.1f", static_cast<double>(dut[row]) * 100.0 /
                                                                                 static_cast<double>(ref[row])));
        }
    }
    return texts;
}

}  // namespace pw::net
