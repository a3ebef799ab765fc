// Clock-calibration measuring module 0x7351, always at address 0x80: it
// measures the period of a transducer's clock output. A measurement is
// valid once one has been started; its value is high part x 65535 + low.
#pragma once

#include "devsim/modules/module.h"

namespace devsim {

class ClockCalibrationModule : public Module {
public:
    ClockCalibrationModule(uint8_t address, uint32_t baud, const ModuleConfig &identity);

    void setMeasurement(uint64_t value);
    bool started() const;

private:
    uint64_t measurement_ = 20ull * 65535 + 12345;
    bool started_ = false;
};

}  // namespace devsim
