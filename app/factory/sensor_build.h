// The adjustment station's arithmetic, with no widget and no canal: the
// record the calibration source speaks, the range-2 divisor and the target
// current, the start test's verdict, the averaging of the measurements, the
// zero check and the two range computations on the adjustment block. The
// station window feeds them what it read and shows what they decided.
//
// Any thread.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "factory/coefficient_file.h"
#include "io5309.h"

namespace pw::station {

// ---- the record exchanged with the calibration source ----
inline constexpr int SourceRecordSize = 66;
inline constexpr int SourceValues = 8;
inline constexpr uint16_t SourceApply = 0;
inline constexpr uint16_t SourceEnd = 1;
using SourceBytes = std::array<uint8_t, SourceRecordSize>;

// Eight f64 values, then the u16 command; little-endian, byte by byte.
struct SourceRecord {
    std::array<double, SourceValues> values{};
    uint16_t command = 0;
};
SourceBytes encode(const SourceRecord &record);
SourceRecord decode(const SourceBytes &bytes);
// The three phase currents equal to `amperes`, values 4-8 the fixed 60, 60,
// 60, 50 and 0, command "apply".
SourceRecord sourceSetting(double amperes);
// Whether a reply echoes the eight values sent (the command is not
// compared); a reply of another size never does.
bool echoMatches(const SourceRecord &sent, const uint8_t *reply, size_t size);

// ---- divisor and target ----
// The range-2 divisor: the field truncated to a whole number. A field below
// 1 gives nothing: "Делитель не может быть равен 0".
std::optional<int> wholeDivisor(double field);
QString divisorZeroText();  // "Делитель не может быть равен 0"
// The current of range 1 (the nominal one) or range 2 (nominal ÷ divisor).
double targetCurrent(uint8_t inputCurrent, int divisor, int range);
// 20 when the field is 0.
int passCount(int field);

// ---- measurements ----
// Which phases a transducer has: A always, B on three phases, C unless single-phase.
std::array<bool, 3> presentPhases(uint8_t countPhase);

// One phase group of a 24-byte measurement reply.
struct PhaseReading {
    float current = 0, voltage = 0, power = 0;
    uint16_t currentCode = 0;
};
PhaseReading phaseReading(const uint8_t *reply24, int phase);

// A start-test read is bad when it failed or a present phase reads a zero
// current, voltage or active power.
bool readIsBad(bool ok, const uint8_t *reply24, uint8_t countPhase);
inline constexpr int StartTestReads = 9;
inline constexpr int StartTestMostBad = 3;
bool startTestPasses(int badReads);
QString startTestFailedText();  // "Хреново:Нулевые значения данных - подстройка отменяется"

// The averages per phase (absent phases 0); nothing when no read was good.
struct Averages {
    std::array<float, 3> current{}, voltage{}, power{};
};
class Averaging {
public:
    explicit Averaging(uint8_t countPhase) : present_(presentPhases(countPhase)) {}
    void add(const uint8_t *reply24);
    int goodReads() const { return good_; }
    std::optional<Averages> result() const;

private:
    std::array<bool, 3> present_;
    std::array<double, 3> current_{}, voltage_{}, power_{};
    int good_ = 0;
};
// Every present phase has a non-zero current, voltage and power.
bool zeroCheckPasses(const Averages &averages, uint8_t countPhase);
QString zeroTestFailedText();  // "Тест Zero не прошел - подстройка не гутен таг"

// ---- computations ----
// Range 1: each present phase's current 1, voltage and power 1 scaled by
// nominal ÷ measured; the absent phases' range-1 words 0; range 2 kept.
// Range 2 (in2 = nominal ÷ divisor): current 2 and power 2 the same way
// against in2 and in2 × the measured voltage; range 1 kept. Nothing (and
// the block untouched) when a present phase's word would leave 1..65535.
std::optional<AdjustmentCoefficients> computeRange1(const AdjustmentCoefficients &block, const Averages &averages,
                                                    uint8_t inputCurrent, uint8_t inputVoltage, uint8_t countPhase);
std::optional<AdjustmentCoefficients> computeRange2(const AdjustmentCoefficients &block, const Averages &averages,
                                                    uint8_t inputCurrent, int divisor, uint8_t countPhase);
QString wordOutOfRangeText();  // "Коэффициент вне допустимых пределов - подстройка отменяется"

// The live current of a pass is off target by more than 0.15 A.
bool offTarget(double current, double target);

}  // namespace pw::station
