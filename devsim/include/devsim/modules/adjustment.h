// Adjustment module of an outside measuring transducer: 0x7354 frequency,
// 0x7355 current or voltage. It reports a raw reading and the adjustment
// state, and takes the range-end and zero-shift adjustments; the zero
// shift adds to the raw reading. Live, the raw reading drifts by up to
// 20 counts around its set value.
#pragma once

#include "devsim/modules/module.h"

namespace devsim {

class AdjustmentModule : public Module {
public:
    AdjustmentModule(uint8_t address, uint32_t baud, const ModuleConfig &identity);

    void setReading(uint16_t raw);
    void setRangeSelector(uint8_t selector);
    uint8_t adjustmentState() const;
    uint16_t zeroShift() const;

private:
    std::vector<uint8_t> data() const;
    void advance() override;

    uint8_t rangeSelector_ = 0;
    uint16_t raw_ = 500;
    uint16_t shift_ = 0;
    int drift_ = 0;  // live only
    uint8_t state_ = 0;
    uint32_t dataWord_ = 0x12345678;
};

}  // namespace devsim
