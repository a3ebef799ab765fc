// The transducer's factory side: the adjustment block, the clock
// calibration command and the identity write.
#include <algorithm>
#include <cmath>
#include <limits>

#include "devsim/transducer.h"
#include "io5309_protocol.h"

namespace devsim {

namespace {

constexpr size_t kPhaseBytes = 10;
constexpr size_t kCommonAt = 30;
constexpr size_t kCommonBytes = 5;
constexpr uint8_t kModel3 = 3;
constexpr uint8_t kRatesFromSoftware = 10;
constexpr uint8_t kCalibratorValues = 8;

// The period the clock calibration module measures for an exact clock.
constexpr double kExactPeriod = 78693226.0;
constexpr double kCalibratorStep = 1e-5;

// Word offsets within a phase block.
constexpr size_t kCurrent1 = 0, kVoltage = 2, kPower1 = 4, kCurrent2 = 6, kPower2 = 8;
constexpr double kNoise = 0.0002;

uint16_t wordAt(const Transducer::Coefficients &block, size_t at) {
    return static_cast<uint16_t>(block[at] | block[at + 1] << 8);
}

void putWord(Transducer::Coefficients &block, size_t at, uint16_t value) {
    block[at] = static_cast<uint8_t>(value);
    block[at + 1] = static_cast<uint8_t>(value >> 8);
}

// A reading scaled by written / true; a zero word reads 0.
double ratio(const Transducer::Coefficients &written, const Transducer::Coefficients &truth, size_t at) {
    const uint16_t t = wordAt(truth, at);
    return t == 0 ? 0.0 : static_cast<double>(wordAt(written, at)) / t;
}

template <class T>
T scaleCode(T code, double factor) {
    const double v = std::round(code * factor);
    const double lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
    return static_cast<T>(std::clamp(v, lo, hi));
}

// The start values the factory loads into a new device: a table on the
// "-17" from software 10, the nominal-input formula on the others (the
// "-18", which has none of its own, included). Current 1, voltage, power 1,
// current 2, power 2.
std::array<double, 5> startWords(const TransducerConfig &id, double volts, double amperes) {
    struct Row {
        double current, voltage, power;
    };
    static constexpr Row kRows17[] = {
        {5657, 7987, 45145}, {5657, 13842, 39118}, {28287, 7987, 56424}, {28287, 13842, 48897}, {28287, 30453, 53787},
    };
    if (id.model == 0x17 && id.soft >= 10 && id.version >= 1 && id.version <= 5) {
        const Row r = kRows17[id.version - 1];
        return {r.current, r.voltage, r.power, r.current, r.power};
    }
    const double in = amperes, un = volts;
    return {in * 3546, un * 136, std::floor(in * un * 14500 / 500), in * 3546, std::floor(in * 3772 / 5 * un / 100)};
}

// Phase A always, B on three phases, C unless single-phase.
bool hasPhase(int phases, int phase) {
    return phase == 0 || (phase == 1 && phases == 3) || (phase == 2 && phases != 1);
}

}  // namespace

// The true words: what this device's adjustment finds, each within 3 % of
// its start value, drawn once from the device's own seed. Phases the
// device lacks keep 0 (phase B only on three phases, phase C unless
// single-phase).
void Transducer::initialiseFactory() {
    const int phases = measurement_.phases();
    noise_.seed(0x5309u ^ identity_.serial * 131u ^ address() * 7919u ^ identity_.model * 31u);
    std::uniform_real_distribution<double> spread(-0.03, 0.03);
    const auto start = startWords(identity_, measurement_.nominalVolts(), measurement_.nominalAmperes());
    std::array<uint16_t, 5> words{};
    for (size_t w = 0; w < 5; ++w)
        words[w] = static_cast<uint16_t>(std::clamp(std::round(start[w] * (1 + spread(noise_))), 1.0, 65535.0));
    for (int phase = 0; phase < 3; ++phase) {
        if (!hasPhase(phases, phase)) continue;
        for (size_t w = 0; w < 5; ++w) putWord(trueCoefficients_, phase * kPhaseBytes + 2 * w, words[w]);
    }
    putWord(trueCoefficients_, kCommonAt, 0x4000);
    putWord(trueCoefficients_, kCommonAt + 2, 48000);
    trueCoefficients_[kCommonAt + 4] = 2;
    if (identity_.trueCoefficients) coefficients_ = trueCoefficients_;
    const double nominal = measurement_.nominalAmperes();
    for (int phase = 0; phase < 3; ++phase) applied_[phase] = hasPhase(phases, phase) ? nominal : 0;

    on(IO5309_CMD_GET_COEFF_A, [this](const Request &r) { return readCoefficients(r); });
    on(IO5309_CMD_GET_COEFF_B, [this](const Request &r) { return readCoefficients(r); });
    on(IO5309_CMD_GET_COEFF_C, [this](const Request &r) { return readCoefficients(r); });
    on(IO5309_CMD_GET_COEFF_COMMON, [this](const Request &r) { return readCoefficients(r); });
    onWrite(IO5309_CMD_SET_COEFF_A, [this](const Request &r) { return writePhaseCoefficients(r); });
    onWrite(IO5309_CMD_SET_COEFF_B, [this](const Request &r) { return writePhaseCoefficients(r); });
    onWrite(IO5309_CMD_SET_COEFF_C, [this](const Request &r) { return writePhaseCoefficients(r); });
    onWrite(IO5309_CMD_SET_COEFF_COMMON, [this](const Request &r) { return writeCommonCoefficients(r); });
    on(IO5309_CMD_CLOCK_CALIBRATION, [this](const Request &r) { return clockCalibration(r); });
}

TransducerConfig Transducer::identity() const {
    std::lock_guard lock(mutex_);
    return identity_;
}

Transducer::Coefficients Transducer::coefficients() const {
    std::lock_guard lock(mutex_);
    return coefficients_;
}

void Transducer::setCoefficients(const Coefficients &block) {
    std::lock_guard lock(mutex_);
    coefficients_ = block;
}

uint8_t Transducer::calibratorValue() const {
    std::lock_guard lock(mutex_);
    return calibrator_;
}

std::array<uint8_t, 2> Transducer::clockRates() const {
    std::lock_guard lock(mutex_);
    return rates_;
}

// 78693226 x (1 + e - v x 1e-5): e the clock's own error, v the calibrator value.
uint64_t Transducer::clockPeriod() const {
    std::lock_guard lock(mutex_);
    const double error = identity_.rtcErrorPpm * 1e-6;
    return static_cast<uint64_t>(std::llround(kExactPeriod * (1 + error - calibrator_ * kCalibratorStep)));
}

std::optional<Reply> Transducer::readCoefficients(const Request &request) {
    const size_t at = request.command == IO5309_CMD_GET_COEFF_COMMON
                          ? kCommonAt
                          : (request.command - IO5309_CMD_GET_COEFF_A) * kPhaseBytes;
    const size_t size = request.command == IO5309_CMD_GET_COEFF_COMMON ? kCommonBytes : kPhaseBytes;
    return Reply{0, std::vector<uint8_t>(coefficients_.begin() + at, coefficients_.begin() + at + size)};
}

// Byte 0 = 0: current 1, voltage, power 1 from bytes 1-6; 0xFF: current 2
// and power 2 from bytes 1-4. The unlock must have come too.
std::optional<Reply> Transducer::writePhaseCoefficients(const Request &request) {
    if (!unlocked()) return std::nullopt;
    const size_t at = (request.command - IO5309_CMD_SET_COEFF_A) * kPhaseBytes;
    if (request.params[0] == IO5309_COEFF_FIRST_HALF)
        std::copy_n(request.params.begin() + 1, 6, coefficients_.begin() + at);
    else if (request.params[0] == IO5309_COEFF_SECOND_HALF)
        std::copy_n(request.params.begin() + 1, 4, coefficients_.begin() + at + 6);
    return std::nullopt;
}

// Model 3 takes the common block on the access opening alone.
std::optional<Reply> Transducer::writeCommonCoefficients(const Request &request) {
    if (identity_.model != kModel3 && !unlocked()) return std::nullopt;
    std::copy_n(request.params.begin(), kCommonBytes, coefficients_.begin() + kCommonAt);
    return std::nullopt;
}

// Below software 10 byte 0 is the calibrator value (behind the access
// opening); from 10, byte 0 = 0 writes the two rates (access and unlock)
// and 1 reads them.
std::optional<Reply> Transducer::clockCalibration(const Request &request) {
    const uint8_t what = request.params[0];
    if (identity_.soft < kRatesFromSoftware) {
        if (takeAccess() && what < kCalibratorValues) calibrator_ = what;
        return std::nullopt;
    }
    if (what == IO5309_RATES_READ) {
        std::vector<uint8_t> reply(10, 0);
        reply[0] = rates_[0];
        reply[1] = rates_[1];
        return Reply{0, reply};
    }
    if (what == IO5309_RATES_WRITE && takeAccess() && unlocked()) rates_ = {request.params[1], request.params[2]};
    return std::nullopt;
}

// Bytes 1-2 serial, 3 version and revision, 4 analog kind and curve bit;
// the modification nibble becomes 0. Called behind the access opening.
void Transducer::writeIdentity(const Request &request) {
    if (paramLong(request.params, 5) != IO5309_IDENTITY_GUARD) return;
    identity_.serial = paramWord(request.params, 1);
    identity_.version = request.params[3] >> 4;
    identity_.revision = request.params[3] & 0x0F;
    identity_.analog = request.params[4] & 0x07;
    identity_.curve = (request.params[4] & 0x08) != 0;
    identity_.modification = 0;
}

void Transducer::applySource(const std::array<double, 3> &amperes) {
    std::lock_guard lock(mutex_);
    const int phases = measurement_.phases();
    for (int phase = 0; phase < 3; ++phase)
        applied_[phase] = hasPhase(phases, phase) ? std::max(0.0, amperes[phase]) : 0;
}

std::array<double, 3> Transducer::appliedCurrents() const {
    std::lock_guard lock(mutex_);
    return applied_;
}

Transducer::Coefficients Transducer::trueCoefficients() const {
    std::lock_guard lock(mutex_);
    return trueCoefficients_;
}

// What the device measures on the source: the applied current at the
// nominal voltage and angle 0, through the words of the range the current
// falls in, with a little noise.
PhaseCodes Transducer::onSourceCodes(int phase) const {
    const double amperes = applied_[phase];
    if (amperes <= 0) return {};
    const double volts = measurement_.nominalVolts();
    const size_t at = static_cast<size_t>(phase) * kPhaseBytes;
    const bool range2 = amperes < measurement_.nominalAmperes() / 2;
    const size_t current = at + (range2 ? kCurrent2 : kCurrent1), power = at + (range2 ? kPower2 : kPower1);
    std::uniform_real_distribution<double> noise(-kNoise, kNoise);
    const double i = amperes * ratio(coefficients_, trueCoefficients_, current) * (1 + noise(noise_));
    const double u = volts * ratio(coefficients_, trueCoefficients_, at + kVoltage) * (1 + noise(noise_));
    const double p = amperes * volts * ratio(coefficients_, trueCoefficients_, power) * (1 + noise(noise_));
    return {scaleCode<uint16_t>(1000, i), scaleCode<uint16_t>(10, u), scaleCode<int16_t>(10, p), 0};
}

PhaseCodes Transducer::scaled(int phase, PhaseCodes codes) const {
    if (phase < 0 || phase > 2) return codes;
    if (identity_.onSource) return onSourceCodes(phase);
    const size_t at = static_cast<size_t>(phase) * kPhaseBytes;
    if (coefficients_ == trueCoefficients_) return codes;
    const double power = ratio(coefficients_, trueCoefficients_, at + kPower1);
    codes.current = scaleCode(codes.current, ratio(coefficients_, trueCoefficients_, at + kCurrent1));
    codes.voltage = scaleCode(codes.voltage, ratio(coefficients_, trueCoefficients_, at + kVoltage));
    codes.active = scaleCode(codes.active, power);
    codes.reactive = scaleCode(codes.reactive, power);
    return codes;
}

}  // namespace devsim
