/*
 * Simulates an eight-bit discrete output module whose outputs can drop back after a hold time.
 * setOutputs applies a bitwise operation and starts a hold timer for each bit it turns on that has
 * a hold time. endHolds clears the bits whose timer has run out. It runs before every read or
 * change, so expired holds are applied late but never missed.
 */
#include "devsim/modules/discrete_output.h"

#include "io5309_protocol.h"

namespace devsim {

namespace {
constexpr uint8_t kHoldActive = 0x80;
constexpr uint8_t kUnitSeconds = 1;

enum Operation : uint8_t { kSet = 0, kOr = 1, kXor = 2, kAnd = 3, kNot = 4 };
}  // namespace

DiscreteOutputModule::DiscreteOutputModule(uint8_t address, uint32_t baud, const ModuleConfig &identity)
    : Module(address, baud, identity) {
    // A step of 1 scales the hold times until a configuration write replaces it.
    config_[1] = 1;
    onData(IO5309_7301_GET_OUTPUTS, [this] {
        endHolds();
        return DataBytes{outputs_};
    });
    on(IO5309_7301_SET_OUTPUTS, [this](const Request &request) -> std::optional<Reply> {
        setOutputs(request);
        return std::nullopt;
    });
    onWrite(IO5309_7301_SET_CONFIG, [this](const Request &request) -> std::optional<Reply> {
        // The config block is copied whole from the request parameters.
        std::copy(request.params.begin(), request.params.end(), config_.begin());
        return std::nullopt;
    });
    on(IO5309_7301_GET_CONFIG, [this](const Request &) { return Reply{0, {config_.begin(), config_.end()}}; });
    onWrite(IO5309_7301_SET_HOLD_TIMES, [this](const Request &request) -> std::optional<Reply> {
        std::copy_n(request.params.begin(), holdTimes_.size(), holdTimes_.begin());
        return std::nullopt;
    });
    on(IO5309_7301_GET_HOLD_TIMES, [this](const Request &) {
        return Reply{0, {holdTimes_.begin(), holdTimes_.end()}};
    });
}

uint8_t DiscreteOutputModule::outputs() const {
    const auto guard = lock();
    endHolds();
    return outputs_;
}

uint8_t DiscreteOutputModule::liveStatus() const {
    endHolds();
    for (const auto &end : holdEnds_)
        if (end) return kHoldActive;
    return 0;
}

// Without the guard word in bytes 2-3 the outputs stay as they are; so
// does an operation the module does not know.
void DiscreteOutputModule::setOutputs(const Request &request) {
    if (paramWord(request.params, 2) != IO5309_OUTPUT_GUARD_WORD) return;
    endHolds();
    const uint8_t bits = request.params[1];
    uint8_t next = 0;
    switch (request.params[0]) {
        case kSet:
            next = bits;
            break;
        case kOr:
            next = outputs_ | bits;
            break;
        case kXor:
            next = outputs_ ^ bits;
            break;
        case kAnd:
            next = outputs_ & bits;
            break;
        case kNot:
            // Ignores the current outputs: bits 0x0F give 0xF0.
            next = static_cast<uint8_t>(~bits);
            break;
        default:
            return;
    }
    for (int n = 0; n < 8; ++n) {
        const uint8_t bit = static_cast<uint8_t>(1u << n);
        // A bit going off cancels its hold. A bit that was already on keeps its running timer and
        // is not restarted.
        if (!(next & bit))
            holdEnds_[n].reset();
        else if (!(outputs_ & bit) && holdTimes_[n] != 0)
            holdEnds_[n] = now() + holdDuration(n);
    }
    outputs_ = next;
}

std::chrono::milliseconds DiscreteOutputModule::holdDuration(int output) const {
    // Step 0 counts as 1.
    const int step = config_[1] ? config_[1] : 1;
    const std::chrono::milliseconds unit =
        config_[0] == kUnitSeconds ? std::chrono::seconds(1) : std::chrono::milliseconds(1);
    // For example, hold 5, step 2 and seconds give 10 s; with any other unit it is 10 ms.
    return holdTimes_[output] * step * unit;
}

void DiscreteOutputModule::endHolds() const {
    const auto t = now();
    for (int n = 0; n < 8; ++n) {
        if (holdEnds_[n] && t >= *holdEnds_[n]) {
            outputs_ &= static_cast<uint8_t>(~(1u << n));
            holdEnds_[n].reset();
        }
    }
}

}  // namespace devsim
