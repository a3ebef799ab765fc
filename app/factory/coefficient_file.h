// The transducer's 35-byte adjustment block and the coefficient file that
// keeps one: exactly the block's bytes, packed, little-endian. Needs only
// QtCore (the fuzz target builds it alone).
//
// Any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace pw {

// The 35 bytes, packed, little-endian, kept as bytes: fields are read and
// written byte by byte.
struct AdjustmentCoefficients {
    static constexpr int Size = 35;
    static constexpr int Words = 17;   // five per phase, frequency, pulse count
    static constexpr int Fields = 18;  // and the recalculation byte
    std::array<uint8_t, Size> bytes{};

    // Fields in block order: phase A current 1, voltage, power 1, current 2,
    // power 2; phase B the same; phase C the same; frequency; pulse count;
    // pulse recalculation (a byte).
    enum Field {
        Current1 = 0,
        Voltage = 1,
        Power1 = 2,
        Current2 = 3,
        Power2 = 4,
        PhaseFields = 5,
        Frequency = 15,
        PulseCount = 16,
        Recalculation = 17,
    };
    static int offset(int field) { return field * 2; }
    static int phaseField(int phase, int field) { return phase * PhaseFields + field; }

    uint32_t field(int f) const {
        const int at = offset(f);
        return f == Recalculation ? bytes[at] : uint32_t(bytes[at] | bytes[at + 1] << 8);
    }
    void setField(int f, uint32_t value) {
        const int at = offset(f);
        bytes[at] = static_cast<uint8_t>(value);
        if (f != Recalculation) bytes[at + 1] = static_cast<uint8_t>(value >> 8);
    }
    bool operator==(const AdjustmentCoefficients &) const = default;
};
static_assert(sizeof(AdjustmentCoefficients) == AdjustmentCoefficients::Size, "the block is 35 bytes");

namespace factory {

// ---- the coefficient file ----
// Reads up to 35 bytes over the start of block; false when the file cannot
// be opened or gives no byte ("Файл не найден").
bool loadCoefficientFile(const QString &path, AdjustmentCoefficients &block);
// Writes the 35 bytes at the start of the file (a longer file keeps the
// rest), the whole file at once; false when it cannot be written ("Файл не записан").
bool saveCoefficientFile(const QString &path, const AdjustmentCoefficients &block);
// The same on bytes in memory: the file's bytes over the block (false for
// none), and the file's new content with the block over its first 35 bytes.
bool blockFromFileBytes(const QByteArray &bytes, AdjustmentCoefficients &block);
QByteArray fileBytesWithBlock(const QByteArray &old, const AdjustmentCoefficients &block);
QString fileNotFoundText();    // "Файл не найден"
QString fileNotWrittenText();  // "Файл не записан"

}  // namespace factory
}  // namespace pw
