// Indicator module 0x7311: brightness 0 to 15, blinking, two lines of up
// to eight characters.
#pragma once

#include <string>

#include "devsim/modules/module.h"

namespace devsim {

class IndicatorModule : public Module {
public:
    IndicatorModule(uint8_t address, uint32_t baud, const ModuleConfig &identity);

    std::string line(int n) const;  // 0 upper, 1 lower
    uint8_t brightness() const;
    bool blinking() const;

private:
    uint8_t brightness_ = 8;
    uint8_t blinking_ = 0;
    std::array<std::string, 2> lines_;
};

}  // namespace devsim
