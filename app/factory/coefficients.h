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

#include "factory/coefficient_file.h"
#include "factory/steps.h"
#include "io5309.h"

namespace pw {

namespace factory {

// Texts of the coefficient transfer.
QString writingCoefficientsText();  // "Запись коэффициентов"
QString readingCoefficientsText();  // "Чтение коэффициентов..."
QString coefficientsReadFailed();   // "Чтение коэффициентов не выполнено"
QString startValuesOutOfRange();  // "Стартовые коэффициенты вне допустимых пределов"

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
bool writeCoefficientsChecked(PortHandle canal, uint16_t address, const AdjustmentCoefficients &block, StepSink &sink,
                              const QString &progressText = QString());

// Clock calibration command 41 below software 10: the calibrator value.
bool setCalibratorValue(PortHandle canal, uint16_t address, uint8_t value);

// "K.s" in the report folder.
QString defaultCoefficientFile();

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
