/*
 * Builds the byte records sent to the current source and turns measured phase readings into
 * adjustment coefficients. Record values travel as little-endian doubles followed by a command
 * word, and echoMatches compares them with the source's echo. Phase readings are decoded from a
 * 24-byte reply, screened for zeros, summed by Averaging and averaged. The averages then scale the
 * block's coefficient words toward the input current and voltage: current, voltage and power on
 * range 1, and current and power on range 2. Words for absent phases are zeroed.
 */
#include "factory/sensor_build.h"

#include <cmath>
#include <cstring>

namespace pw::station {

namespace {

using Block = AdjustmentCoefficients;

constexpr double kFixedValues[5] = {60.0, 60.0, 60.0, 50.0, 0.0};
constexpr int kGroupBytes = 8;
constexpr int kRange2Divisor = 1;
constexpr double kTargetMargin = 0.15;
constexpr int kDefaultPasses = 20;

// Writes the double's bit pattern lowest byte first, regardless of host byte order; getDouble
// reverses this exactly.
void putDouble(uint8_t *out, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

double getDouble(const uint8_t *in) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(in[i]) << (8 * i);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The word scaled and truncated toward zero; nothing outside 1..65535 (a
// NaN or an infinity from a zero measurement included).
std::optional<uint32_t> scaledWord(uint32_t word, double factor) {
    // For example, word 1000 with factor 1.25 gives 1250, while factor 0.0005 gives 0.5, which
    // truncates to 0 and is rejected.
    const double v = std::trunc(word * factor);
    if (!(v >= 1.0 && v <= 65535.0)) return std::nullopt;
    return static_cast<uint32_t>(v);
}

}  // namespace

// Value i fills bytes 8*i to 8*i+7, and the command goes to bytes 64 and 65, low byte first.
SourceBytes encode(const SourceRecord &record) {
    SourceBytes bytes{};
    for (int i = 0; i < SourceValues; ++i) putDouble(bytes.data() + 8 * i, record.values[i]);
    bytes[64] = static_cast<uint8_t>(record.command);
    bytes[65] = static_cast<uint8_t>(record.command >> 8);
    return bytes;
}

SourceRecord decode(const SourceBytes &bytes) {
    SourceRecord record;
    for (int i = 0; i < SourceValues; ++i) record.values[i] = getDouble(bytes.data() + 8 * i);
    record.command = static_cast<uint16_t>(bytes[64] | bytes[65] << 8);
    return record;
}

SourceRecord sourceSetting(double amperes) {
    SourceRecord record;
    // The three phase currents are set to the requested amperes, followed by the five fixed
    // values.
    for (int i = 0; i < 3; ++i) record.values[i] = amperes;
    for (int i = 0; i < 5; ++i) record.values[3 + i] = kFixedValues[i];
    record.command = SourceApply;
    return record;
}

// Compared as bytes: the source hands back exactly what it got, and a NaN
// sent (never by the station) would not equal itself as a number.
bool echoMatches(const SourceRecord &sent, const uint8_t *reply, size_t size) {
    // The reply must be the full record size, but only the value bytes are compared; its command
    // bytes are not checked.
    if (reply == nullptr || size != SourceRecordSize) return false;
    const SourceBytes bytes = encode(sent);
    return std::memcmp(bytes.data(), reply, 8 * SourceValues) == 0;
}

std::optional<int> wholeDivisor(double field) {
    // Rejects values below 1, values above one million, and NaN (which fails the >= test), then
    // truncates, so 2.9 gives divisor 2.
    if (!(field >= 1.0) || field > 1e6) return std::nullopt;
    return static_cast<int>(std::trunc(field));
}

QString divisorZeroText() { return QStringLiteral("Делитель не может быть равен 0"); }

double targetCurrent(uint8_t inputCurrent, int divisor, int range) {
    // For example, input 10 on range 2 with divisor 4 gives 2.5, and divisor 0 is raised to 1,
    // giving 10. Any other range returns the input unchanged.
    if (range != 2) return inputCurrent;
    return static_cast<double>(inputCurrent) / (divisor < kRange2Divisor ? kRange2Divisor : divisor);
}

// A field of 0 means the default of 20 passes.
int passCount(int field) { return field == 0 ? kDefaultPasses : field; }

// Phase 1 is always present, phase 2 only when the count is 3, and phase 3 unless the count is 1.
// So a count of 2, or any other value except 1 and 3, gives phases 1 and 3.
std::array<bool, 3> presentPhases(uint8_t countPhase) { return {true, countPhase == 3, countPhase != 1}; }

PhaseReading phaseReading(const uint8_t *reply24, int phase) {
    // Each phase owns 8 bytes holding the current code, the voltage and the signed active power,
    // each little-endian; bytes 6 and 7 are not read.
    const uint8_t *g = reply24 + phase * kGroupBytes;
    PhaseReading r;
    r.currentCode = static_cast<uint16_t>(g[0] | g[1] << 8);
    const uint16_t voltage = static_cast<uint16_t>(g[2] | g[3] << 8);
    const int16_t active = static_cast<int16_t>(g[4] | g[5] << 8);
    r.current = datGetTrueCurrent(r.currentCode);
    r.voltage = datGetTrueVoltage(voltage);
    r.power = datGetTruePowerActive(active);
    return r;
}

bool readIsBad(bool ok, const uint8_t *reply24, uint8_t countPhase) {
    if (!ok) return true;
    const auto present = presentPhases(countPhase);
    for (int p = 0; p < 3; ++p) {
        if (!present[p]) continue;
        const PhaseReading r = phaseReading(reply24, p);
        // A zero current, voltage or power on any present phase marks the whole read as bad.
        if (r.current == 0 || r.voltage == 0 || r.power == 0) return true;
    }
    return false;
}

bool startTestPasses(int badReads) { return badReads <= StartTestMostBad; }

QString startTestFailedText() { return QStringLiteral("Хреново:Нулевые значения данных - подстройка отменяется"); }

void Averaging::add(const uint8_t *reply24) {
    ++good_;
    for (int p = 0; p < 3; ++p) {
        // Absent phases are not summed, but good_ counts every reading added.
        if (!present_[p]) continue;
        const PhaseReading r = phaseReading(reply24, p);
        current_[p] += r.current;
        voltage_[p] += r.voltage;
        power_[p] += r.power;
    }
}

std::optional<Averages> Averaging::result() const {
    if (good_ == 0) return std::nullopt;
    Averages a;
    for (int p = 0; p < 3; ++p) {
        a.current[p] = static_cast<float>(current_[p] / good_);
        a.voltage[p] = static_cast<float>(voltage_[p] / good_);
        a.power[p] = static_cast<float>(power_[p] / good_);
    }
    return a;
}

bool zeroCheckPasses(const Averages &a, uint8_t countPhase) {
    const auto present = presentPhases(countPhase);
    for (int p = 0; p < 3; ++p)
        if (present[p] && (a.current[p] == 0 || a.voltage[p] == 0 || a.power[p] == 0)) return false;
    return true;
}

QString zeroTestFailedText() { return QStringLiteral("Тест Zero не прошел - подстройка не гутен таг"); }

std::optional<AdjustmentCoefficients> computeRange1(const AdjustmentCoefficients &block, const Averages &a,
                                                    uint8_t inputCurrent, uint8_t inputVoltage, uint8_t countPhase) {
    const auto present = presentPhases(countPhase);
    Block out = block;
    const double in = inputCurrent, un = inputVoltage;
    for (int p = 0; p < 3; ++p) {
        const int current = Block::phaseField(p, Block::Current1);
        const int voltage = Block::phaseField(p, Block::Voltage);
        const int power = Block::phaseField(p, Block::Power1);
        if (!present[p]) {
            out.setField(current, 0);
            out.setField(voltage, 0);
            out.setField(power, 0);
            continue;
        }
        // Each word is scaled by the target divided by the measured average. For example, a
        // current word of 1000 with input 5 and an average of 4 gives 1250. A zero average makes
        // the factor infinite, and the block is rejected.
        const auto c = scaledWord(block.field(current), in / a.current[p]);
        const auto v = scaledWord(block.field(voltage), un / a.voltage[p]);
        const auto w = scaledWord(block.field(power), in * un / a.power[p]);
        // One out-of-range word on any phase discards the whole block.
        if (!c || !v || !w) return std::nullopt;
        out.setField(current, *c);
        out.setField(voltage, *v);
        out.setField(power, *w);
    }
    return out;
}

std::optional<AdjustmentCoefficients> computeRange2(const AdjustmentCoefficients &block, const Averages &a,
                                                    uint8_t inputCurrent, int divisor, uint8_t countPhase) {
    const auto present = presentPhases(countPhase);
    Block out = block;
    const double in2 = targetCurrent(inputCurrent, divisor, 2);
    for (int p = 0; p < 3; ++p) {
        const int current = Block::phaseField(p, Block::Current2);
        const int power = Block::phaseField(p, Block::Power2);
        if (!present[p]) {
            out.setField(current, 0);
            out.setField(power, 0);
            continue;
        }
        const auto c = scaledWord(block.field(current), in2 / a.current[p]);
        // Range 2 power uses the measured voltage rather than the input voltage, and the voltage
        // words are left as they were.
        const auto w = scaledWord(block.field(power), in2 * a.voltage[p] / a.power[p]);
        if (!c || !w) return std::nullopt;
        out.setField(current, *c);
        out.setField(power, *w);
    }
    return out;
}

QString wordOutOfRangeText() { return QStringLiteral("Коэффициент вне допустимых пределов - подстройка отменяется"); }

bool offTarget(double current, double target) {
    // A current within 0.15 of the target on either side counts as on target: for a target of 5.0,
    // that is 4.85 to 5.15 inclusive.
    return current < target - kTargetMargin || current > target + kTargetMargin;
}

}  // namespace pw::station
