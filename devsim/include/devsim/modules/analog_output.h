// Analog output module 0x7307: the converter's output code ramps to its
// target at the configured speed. The rise and fall times are the
// milliseconds a change across the full span (0 to 65535) takes; 0 moves
// at once.
#pragma once

#include "devsim/modules/module.h"

namespace devsim {

class AnalogOutputModule : public Module {
public:
    AnalogOutputModule(uint8_t address, uint32_t baud, const ModuleConfig &identity);

    uint16_t currentCode() const;
    uint16_t targetCode() const;
    uint8_t range() const;

private:
    // Moves the output along its ramp up to the present moment.
    void followRamp() const;
    void setTarget(uint16_t target);

    uint16_t riseMs_ = 1000;
    uint16_t fallMs_ = 1000;
    uint8_t range_ = 0;
    mutable double current_ = 0;
    uint16_t target_ = 0;
    mutable Clock::time_point lastMove_;
};

}  // namespace devsim
