/*
 * Simulates a clock calibration module that reports a measurement once started. The reading comes
 * from the source callback when one is set, and otherwise from the stored value. The reply splits
 * it by kLowPartBase into a 32-bit high part and a 16-bit low part, both little-endian, followed
 * by the started flag.
 */
#include "devsim/modules/clock_calibration.h"

#include "io5309_protocol.h"

namespace devsim {

namespace {
constexpr uint64_t kLowPartBase = 65535;  // not 65536: the module counts so
}

ClockCalibrationModule::ClockCalibrationModule(uint8_t address, uint32_t baud, const ModuleConfig &identity)
    : Module(address, baud, identity) {
    on(IO5309_7351_START, [this](const Request &) -> std::optional<Reply> {
        started_ = true;
        return std::nullopt;
    });
    on(IO5309_7351_GET_DATA, [this](const Request &) {
        // An empty std::function tests false, so clearing the source falls back to measurement_.
        const uint64_t measurement = source_ ? source_() : measurement_;
        // For example, 70000 gives high 1 and low 4465.
        const auto high = static_cast<uint32_t>(measurement / kLowPartBase);
        const auto low = static_cast<uint16_t>(measurement % kLowPartBase);
        return Reply{0,
                     {static_cast<uint8_t>(high), static_cast<uint8_t>(high >> 8), static_cast<uint8_t>(high >> 16),
                      static_cast<uint8_t>(high >> 24), static_cast<uint8_t>(low), static_cast<uint8_t>(low >> 8),
                      static_cast<uint8_t>(started_ ? 1 : 0)}};
    });
}

void ClockCalibrationModule::setMeasurement(uint64_t value) {
    const auto guard = lock();
    measurement_ = value;
}

void ClockCalibrationModule::setSource(std::function<uint64_t()> source) {
    const auto guard = lock();
    source_ = std::move(source);
}

bool ClockCalibrationModule::started() const {
    const auto guard = lock();
    return started_;
}

}  // namespace devsim
