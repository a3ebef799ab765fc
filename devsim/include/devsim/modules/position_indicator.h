// Position indicator 0x7320: the tap position of an autotransformer read
// as a Gray code. A position beyond the configured number of positions is
// an error (status bit 6) and shows as actual position 0. Live, the tap
// steps every 5 s from 1 up to the number of positions and round again.
#pragma once

#include "devsim/modules/module.h"

namespace devsim {

class PositionIndicator : public Module {
public:
    static constexpr uint8_t kMaxPositions = 36;

    PositionIndicator(uint8_t address, uint32_t baud, const ModuleConfig &identity);

    void setAbsolutePosition(uint8_t position);
    uint8_t positionCount() const;

private:
    bool positionValid() const;
    uint8_t liveStatus() const override;
    void advance() override;

    uint8_t count_ = 12;
    uint8_t absolute_ = 5;
};

}  // namespace devsim
