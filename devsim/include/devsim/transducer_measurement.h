// What the simulated transducer measures at a given moment: three-phase
// currents, voltages and powers that drift gently around a steady load,
// a frequency near 50 Hz, the analog inputs, and the rates at which its
// energy and pulse counters grow. A pure function of the identity and the
// time since power-on, so the same moment always reads the same.
#pragma once

#include <array>
#include <cstdint>

#include "devsim/profile.h"

namespace devsim {

// One phase group as the device sends it.
struct PhaseCodes {
    uint16_t current = 0;  // mA
    uint16_t voltage = 0;  // 0.1 V
    int16_t active = 0;    // 0.1 W
    int16_t reactive = 0;  // 0.1 VAr
};

class TransducerMeasurement {
public:
    explicit TransducerMeasurement(const TransducerConfig &identity);

    // Phase 0..2 (A, B, C) at `seconds` after power-on; phases the device
    // does not have read 0.
    PhaseCodes phase(int index, double seconds) const;
    // The same averaged over the integration window that contains `seconds`.
    PhaseCodes integratedPhase(int index, double seconds) const;
    // Frequency code in the device's form: a period count of the 2457600 Hz
    // clock, or mHz on the "-18".
    uint16_t frequencyCode(double seconds) const;
    // Analog input 1 (on a "-17" from software version 10: the case
    // temperature in 1/32 degree) and analog input 2.
    uint16_t analogCode(double seconds) const;
    uint16_t analog2Code(double seconds) const;

    // Counter units per hour of the steady load: active energy consumed,
    // active returned, reactive inductive, reactive capacitive.
    std::array<double, 4> energyPerHour() const;
    // Pulses per hour of the two pulse inputs.
    std::array<double, 2> pulsesPerHour() const;

    // The nominal inputs of the identity's input range (0 when unknown).
    double nominalVolts() const;
    double nominalAmperes() const;
    int phases() const;

private:
    TransducerConfig identity_;
};

}  // namespace devsim
