/*
 * Simulates an adjustment module. Its data reply packs the range selector, a reading, the
 * adjustment state and a 32-bit data word. The adjust command records which adjustment was chosen,
 * and the new zero shift for that kind, then answers with the data padded to a fixed size.
 * advance() makes the reading drift in a sine of at most 20 counts with a 20-second period.
 */
#include "devsim/modules/adjustment.h"

#include <cmath>

#include "io5309_protocol.h"

namespace devsim {

namespace {
enum Adjustment : uint8_t { kRangeStart = 0, kRangeEnd = 1, kZeroShift = 2 };
constexpr size_t kAdjustReplySize = 10;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDriftCounts = 20;
constexpr double kDriftPeriodSeconds = 20;
}  // namespace

AdjustmentModule::AdjustmentModule(uint8_t address, uint32_t baud, const ModuleConfig &identity)
    : Module(address, baud, identity) {
    // Each adjustment answers with the data as they then stand.
    on(IO5309_7354_ADJUST, [this](const Request &request) -> std::optional<Reply> {
        switch (request.params[0]) {
            case kRangeStart:
            case kRangeEnd:
                // Choosing range start or end keeps the zero shift set earlier.
                state_ = request.params[0];
                break;
            case kZeroShift:
                shift_ = paramWord(request.params, 1);
                state_ = kZeroShift;
                break;
            // An unknown adjustment leaves the state alone and gives no reply.
            default:
                return std::nullopt;
        }
        auto bytes = data();
        bytes.resize(kAdjustReplySize, 0);
        return Reply{0, bytes};
    });
    on(IO5309_7354_GET_DATA, [this](const Request &) { return Reply{0, data()}; });
}

void AdjustmentModule::setReading(uint16_t raw) {
    const auto guard = lock();
    raw_ = raw;
}

void AdjustmentModule::setRangeSelector(uint8_t selector) {
    const auto guard = lock();
    rangeSelector_ = selector;
}

uint8_t AdjustmentModule::adjustmentState() const {
    const auto guard = lock();
    return state_;
}

uint16_t AdjustmentModule::zeroShift() const {
    const auto guard = lock();
    return shift_;
}

void AdjustmentModule::advance() {
    drift_ = static_cast<int>(std::lround(kDriftCounts * std::sin(2 * kPi * liveSeconds() / kDriftPeriodSeconds)));
}

std::vector<uint8_t> AdjustmentModule::data() const {
    // The sum wraps modulo 65536: raw 65530 with shift 10 gives 4, and raw 0 with drift -5 gives
    // 65531.
    const auto reading = static_cast<uint16_t>(raw_ + shift_ + drift_);
    // Multi-byte values are sent low byte first.
    return {rangeSelector_,
            static_cast<uint8_t>(reading),
            static_cast<uint8_t>(reading >> 8),
            state_,
            static_cast<uint8_t>(dataWord_),
            static_cast<uint8_t>(dataWord_ >> 8),
            static_cast<uint8_t>(dataWord_ >> 16),
            static_cast<uint8_t>(dataWord_ >> 24)};
}

}  // namespace devsim
