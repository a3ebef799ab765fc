/*
 * Simulates an analog output whose code ramps toward a target code at set rise and fall rates. The
 * constructor's handlers change the target, ramp times and range, and report codes as
 * little-endian words. The ramp is worked out only when needed: followRamp moves the current code
 * by the time since its last call, so every read or change runs it first.
 */
#include "devsim/modules/analog_output.h"

#include <algorithm>
#include <cmath>

#include "io5309_protocol.h"

namespace devsim {

namespace {
constexpr double kFullSpan = 65535;

// Packs each value low byte first, so {0x1234} gives 0x34, 0x12.
std::vector<uint8_t> words(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> bytes;
    for (uint16_t v : values) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    return bytes;
}
}  // namespace

AnalogOutputModule::AnalogOutputModule(uint8_t address, uint32_t baud, const ModuleConfig &identity)
    : Module(address, baud, identity), lastMove_(now()) {
    on(IO5309_7307_GET_CONFIG, [this](const Request &) {
        auto bytes = words({riseMs_, fallMs_});
        bytes.push_back(range_);
        return Reply{0, bytes};
    });
    onWrite(IO5309_7307_SET_CONFIG, [this](const Request &request) -> std::optional<Reply> {
        // Brings the ramp up to now before the new times apply, so time already passed is charged
        // at the old rates.
        followRamp();
        riseMs_ = paramWord(request.params, 0);
        // The identity's fallSkew is added to the requested fall time, and the sum is cut to 16
        // bits.
        fallMs_ = static_cast<uint16_t>(paramWord(request.params, 2) + this->identity().fallSkew);
        range_ = request.params[4];
        return std::nullopt;
    });
    on(IO5309_7307_SET_OUTPUT, [this](const Request &request) -> std::optional<Reply> {
        setTarget(paramWord(request.params, 0));
        return std::nullopt;
    });
    // With a second code the output starts from that code, then ramps.
    on(IO5309_7307_SET_OUTPUT2, [this](const Request &request) -> std::optional<Reply> {
        setTarget(paramWord(request.params, 0));
        // This runs after setTarget, so the ramp step inside setTarget uses the old current code,
        // and this value then replaces it.
        current_ = paramWord(request.params, 2);
        return std::nullopt;
    });
    onData(IO5309_7307_GET_DATA, [this] {
        const uint16_t current = currentCode();
        // The control converter reads the output back exactly here.
        const auto bytes = words({current, target_, current});
        // Bytes 0-5 are current, target, current; byte 6 is the range; any later bytes stay zero.
        DataBytes data{};
        std::copy(bytes.begin(), bytes.end(), data.begin());
        data[6] = range_;
        return data;
    });
}

uint16_t AnalogOutputModule::currentCode() const {
    const auto guard = lock();
    followRamp();
    return static_cast<uint16_t>(std::lround(current_));
}

uint16_t AnalogOutputModule::targetCode() const {
    const auto guard = lock();
    return target_;
}

uint8_t AnalogOutputModule::range() const {
    const auto guard = lock();
    return range_;
}

void AnalogOutputModule::setTarget(uint16_t target) {
    followRamp();
    target_ = target;
}

void AnalogOutputModule::followRamp() const {
    const auto t = now();
    const double elapsedMs = std::chrono::duration<double, std::milli>(t - lastMove_).count();
    lastMove_ = t;
    const bool rising = target_ > current_;
    const uint16_t rampMs = rising ? riseMs_ : fallMs_;
    // The step in codes is the full span times the share of the ramp time that has passed: riseMs_
    // 1000 and 250 ms give 16383.75. A ramp time of 0 gives a whole span, so the output jumps to
    // the target.
    const double step = rampMs == 0 ? kFullSpan : kFullSpan * elapsedMs / rampMs;
    // Clamped at the target, so the output never overshoots it; an equal target takes the falling
    // branch and stays put.
    current_ = rising ? std::min<double>(target_, current_ + step) : std::max<double>(target_, current_ - step);
}

}  // namespace devsim
