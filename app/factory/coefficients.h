// The transducer's adjustment block and what the factory does with it:
// its 35 bytes, the start values of a new transducer, reading it, writing
// it (and the write with a read-back check), the coefficient file, and the
// identity write. Plain logic with no widget; the sequences report through
// a StepSink.
//
// Any thread (each call on the thread that runs its sequence).
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "factory/steps.h"
#include "io5309.h"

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

// Texts of the coefficient transfer.
QString writingCoefficientsText();    // "Запись коэффициентов"
QString readingCoefficientsText();    // "Чтение коэффициентов..."
QString coefficientsReadFailed();     // "Чтение коэффициентов не выполнено"
QString startValuesOutOfRange();      // "Стартовые коэффициенты вне допустимых пределов"

// The start values of a new transducer from its identity. Nothing when a
// word would not fit its 16 bits (version 6 with 20 A inputs, say): the
// caller shows startValuesOutOfRange() and writes nothing.
std::optional<AdjustmentCoefficients> startValues(const SensorType &identity);

// Commands 10, 11, 12, 13 in order into their places; stops at the first failure.
bool readCoefficients(PortHandle canal, uint16_t address, AdjustmentCoefficients &out);
// The exchange pause set to 100 ms (restored on every way out); the
// identity for its model code; phases A, B, C in two halves each with a
// 1000 ms wait after each; then the common block. Any failure stops.
bool writeCoefficients(PortHandle canal, uint16_t address, const AdjustmentCoefficients &block, StepSink &sink);
// writeCoefficients with its progress text (writingCoefficientsText() when
// empty), then 1200 ms and a read-back that must equal the block; one
// message on each failure.
bool writeCoefficientsChecked(PortHandle canal, uint16_t address, const AdjustmentCoefficients &block,
                              StepSink &sink, const QString &progressText = QString());

// Clock calibration command 41 below software 10: the calibrator value.
bool setCalibratorValue(PortHandle canal, uint16_t address, uint8_t value);

// ---- the coefficient file ----
// "K.s" in the report folder.
QString defaultCoefficientFile();
// Reads up to 35 bytes over the start of block; false when the file cannot
// be opened or gives no byte ("Файл не найден").
bool loadCoefficientFile(const QString &path, AdjustmentCoefficients &block);
// Writes the 35 bytes at the start of the file (a longer file keeps the
// rest), the whole file at once; false when it cannot be written ("Файл не записан").
bool saveCoefficientFile(const QString &path, const AdjustmentCoefficients &block);
QString fileNotFoundText();     // "Файл не найден"
QString fileNotWrittenText();   // "Файл не записан"

// ---- the transducer identity ----
struct IdentityEntry {
    uint16_t serial = 0;
    uint32_t version = 0;   // input range kind
    uint32_t revision = 0;  // supply kind
    bool twentyMa = false;
    bool curve = false;
};
// Version 1..MaxRevA, revision 1..MaxRevB; both limits taken as at most 15
// (the nibble).
bool identityInRange(const IdentityEntry &entry, int32_t maxRevA, int32_t maxRevB);
std::array<uint8_t, 4> identityBytes(const IdentityEntry &entry);
// Command 4 with the identity and its guard (access opening).
bool sendIdentity(PortHandle canal, uint16_t address, const IdentityEntry &entry);
QString identityNotSupportedText();  // "Заданный тип датчика не поддерживается"
QString identityMismatchText();      // "Нет адекватности записи и чтения"

}  // namespace factory
}  // namespace pw
