/*
 * Simulates a position indicator module. Its data reply carries the position (0 when out of
 * range), the configured count, the raw position and its Gray code. A count write is kept only
 * within 1 to kMaxPositions. On a live module, each request first runs advance, which steps the
 * position through 1 to count every five seconds. liveStatus raises the position error bit
 * whenever the position lies outside 1 to count.
 */
#include "devsim/modules/position_indicator.h"

#include "io5309_protocol.h"

namespace devsim {

namespace {
constexpr uint8_t kPositionError = 0x40;
constexpr double kStepSeconds = 5;
}  // namespace

PositionIndicator::PositionIndicator(uint8_t address, uint32_t baud, const ModuleConfig &identity)
    : Module(address, baud, identity) {
    onData(IO5309_7320_GET_DATA, [this] {
        // Binary-reflected Gray code of the raw position: 5 (101) gives 5 ^ 2 = 7 (111).
        const auto gray = static_cast<uint8_t>(absolute_ ^ (absolute_ >> 1));
        return DataBytes{static_cast<uint8_t>(positionValid() ? absolute_ : 0), count_, absolute_, gray};
    });
    // A count the module cannot serve is refused; the read-back shows it.
    onWrite(IO5309_7320_SET_COUNT, [this](const Request &request) -> std::optional<Reply> {
        const uint8_t count = request.params[0];
        if (count >= 1 && count <= kMaxPositions) count_ = count;
        return std::nullopt;
    });
}

void PositionIndicator::setAbsolutePosition(uint8_t position) {
    const auto guard = lock();
    absolute_ = position;
}

uint8_t PositionIndicator::positionCount() const {
    const auto guard = lock();
    return count_;
}

void PositionIndicator::advance() {
    // Counts whole five-second steps of live time and wraps them into 1 to count. At 12 s with a
    // count of 4, step 2 gives position 3.
    const auto step = static_cast<uint64_t>(liveSeconds() / kStepSeconds);
    absolute_ = static_cast<uint8_t>(1 + step % count_);
}

bool PositionIndicator::positionValid() const { return absolute_ >= 1 && absolute_ <= count_; }

uint8_t PositionIndicator::liveStatus() const { return positionValid() ? 0 : kPositionError; }

}  // namespace devsim
