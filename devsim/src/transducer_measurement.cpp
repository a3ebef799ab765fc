#include "devsim/transducer_measurement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace devsim {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kFrequencyClockHz = 2457600;
constexpr uint8_t kModel17 = 0x17;
constexpr uint8_t kModel18 = 0x18;
// The averaging window of the integrated phase groups.
constexpr double kIntegrationSeconds = 3;

// Phase inputs by version (input range kind 1..6): phases, volts, amperes.
struct InputRange {
    int phases;
    double volts;
    double amperes;
};

InputRange inputRange(uint8_t version) {
    static constexpr InputRange kRanges[] = {
        {3, 60, 1}, {2, 100, 1}, {3, 60, 5}, {2, 100, 5}, {3, 220, 5}, {1, 220, 20},
    };
    if (version < 1 || version > std::size(kRanges)) return {0, 0, 0};
    return kRanges[version - 1];
}

// A slow wobble of +-1 around 0 with its own period and phase.
double wobble(double seconds, double period, double shift) { return std::sin(kTwoPi * seconds / period + shift); }

uint16_t toU16(double value) { return static_cast<uint16_t>(std::clamp(std::lround(value), 0L, 65535L)); }

int16_t toI16(double value) { return static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L)); }

// The load every phase carries on average: half the nominal current at a
// power factor of about 0.95 (inductive).
constexpr double kLoadFraction = 0.5;
constexpr double kLoadAngle = 0.3;  // radians

}  // namespace

TransducerMeasurement::TransducerMeasurement(const TransducerConfig &identity) : identity_(identity) {}

double TransducerMeasurement::nominalVolts() const { return inputRange(identity_.version).volts; }

double TransducerMeasurement::nominalAmperes() const { return inputRange(identity_.version).amperes; }

int TransducerMeasurement::phases() const { return inputRange(identity_.version).phases; }

PhaseCodes TransducerMeasurement::phase(int index, double seconds) const {
    if (index < 0 || index >= phases()) return {};
    const double shift = index * kTwoPi / 3;
    const double volts = nominalVolts() * (1 + 0.01 * wobble(seconds, 37, shift));
    const double amperes = nominalAmperes() * (kLoadFraction + 0.08 * wobble(seconds, 53, 2 * shift));
    const double angle = kLoadAngle + 0.05 * wobble(seconds, 29, shift);
    const double apparent = volts * amperes;
    return {toU16(amperes * 1000), toU16(volts * 10), toI16(apparent * std::cos(angle) * 10),
            toI16(apparent * std::sin(angle) * 10)};
}

PhaseCodes TransducerMeasurement::integratedPhase(int index, double seconds) const {
    const double windowStart = std::floor(seconds / kIntegrationSeconds) * kIntegrationSeconds;
    double current = 0, voltage = 0, active = 0, reactive = 0;
    constexpr int kSamples = 6;
    for (int i = 0; i < kSamples; ++i) {
        const PhaseCodes sample = phase(index, windowStart - kIntegrationSeconds * i / kSamples);
        current += sample.current;
        voltage += sample.voltage;
        active += sample.active;
        reactive += sample.reactive;
    }
    return {toU16(current / kSamples), toU16(voltage / kSamples), toI16(active / kSamples), toI16(reactive / kSamples)};
}

uint16_t TransducerMeasurement::frequencyCode(double seconds) const {
    const double hertz = 50 + 0.04 * wobble(seconds, 41, 0);
    if (identity_.model == kModel18) return toU16(hertz * 1000);
    return toU16(kFrequencyClockHz / hertz);
}

uint16_t TransducerMeasurement::analogCode(double seconds) const {
    if (identity_.model == kModel17 && identity_.soft >= 10)
        return toU16((31 + 0.5 * wobble(seconds, 300, 0)) * 32);               // about 31 degrees
    return toU16((12 + 0.2 * wobble(seconds, 61, 0)) / 0.005442745582123411);  // about 12 mA
}

uint16_t TransducerMeasurement::analog2Code(double seconds) const {
    return toU16((8 + 0.1 * wobble(seconds, 67, 1)) / 0.005442745582123411);  // about 8 mA
}

std::array<double, 4> TransducerMeasurement::energyPerHour() const {
    // Counters count 0.1 Wh on the "-17" and later models, 1 Wh before.
    const double unitsPerWh = identity_.model >= kModel17 ? 10 : 1;
    const double apparent = phases() * nominalVolts() * nominalAmperes() * kLoadFraction;
    const double active = apparent * std::cos(kLoadAngle) * unitsPerWh;
    const double reactive = apparent * std::sin(kLoadAngle) * unitsPerWh;
    // A little generation now and then: a small share flows back.
    return {active, active * 0.002, reactive, reactive * 0.01};
}

std::array<double, 2> TransducerMeasurement::pulsesPerHour() const {
    return {1800, 720};  // one pulse each 2 s and each 5 s
}

}  // namespace devsim
