// Discrete output module 0x7301: eight outputs set with a combining
// operation under the output guard word; an output switched on with a
// hold time drops again once that time has passed (status bit 7 shows a
// hold running).
#pragma once

#include <optional>

#include "devsim/modules/module.h"

namespace devsim {

class DiscreteOutputModule : public Module {
public:
    DiscreteOutputModule(uint8_t address, uint32_t baud, const ModuleConfig &identity);

    uint8_t outputs() const;

private:
    uint8_t liveStatus() const override;
    void setOutputs(const Request &request);
    std::chrono::milliseconds holdDuration(int output) const;
    // Drops the outputs whose hold time has run out.
    void endHolds() const;

    mutable uint8_t outputs_ = 0;
    std::array<uint8_t, 9> config_{};  // byte 0 unit (0 ms, 1 s), byte 1 step
    std::array<uint8_t, 8> holdTimes_{};
    mutable std::array<std::optional<Clock::time_point>, 8> holdEnds_{};
};

}  // namespace devsim
