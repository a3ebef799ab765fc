// Clock-calibration measuring module 0x7351, always at address 0x80: it
// measures the period of a transducer's clock output. A measurement is
// valid once one has been started; its value is high part x 65535 + low.
// On a line with a transducer it measures that transducer's clock.
#pragma once

#include <functional>

#include "devsim/modules/module.h"

namespace devsim {

class ClockCalibrationModule : public Module {
public:
    ClockCalibrationModule(uint8_t address, uint32_t baud, const ModuleConfig &identity);

    void setMeasurement(uint64_t value);
    // Measures what the source gives (the clock of the line's transducer)
    // instead of the fixed measurement; null goes back to the fixed one.
    void setSource(std::function<uint64_t()> source);
    bool started() const;

private:
    uint64_t measurement_ = 20ull * 65535 + 12345;
    bool started_ = false;
    std::function<uint64_t()> source_;
};

}  // namespace devsim
