// The transducer's measurements by data mask, its counters, the fixed-data
// snapshot and the telecontrol outputs.
#include <algorithm>
#include <cmath>

#include "devsim/transducer.h"
#include "io5309_protocol.h"

namespace devsim {

namespace {

constexpr uint8_t kModel3 = 0x03;
constexpr uint8_t kModel18 = 0x18;

// Data mask bits with a meaning of their own here.
constexpr int kStatusBit = 12;
constexpr uint16_t kStatusMask = 1u << kStatusBit;
constexpr int kLastBit = 14;

// Byte 8 of the read: registers cleared once the reply is made.
constexpr uint8_t kClearLatch = 0x01;
constexpr uint8_t kClearErrors = 0x02;

void putU16(std::vector<uint8_t> &out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void putU32(std::vector<uint8_t> &out, uint32_t value) {
    putU16(out, static_cast<uint16_t>(value));
    putU16(out, static_cast<uint16_t>(value >> 16));
}

void putPhase(std::vector<uint8_t> &out, const PhaseCodes &phase) {
    putU16(out, phase.current);
    putU16(out, phase.voltage);
    putU16(out, static_cast<uint16_t>(phase.active));
    putU16(out, static_cast<uint16_t>(phase.reactive));
}

// A counter that started at `base` and has grown at `perHour` since `since`.
uint32_t grown(uint32_t base, double perHour, double since, double now) {
    const double added = std::max(0.0, now - since) / 3600 * perHour;
    return static_cast<uint32_t>(base + static_cast<uint64_t>(added));
}

int16_t clampI16(long value) { return static_cast<int16_t>(std::clamp(value, -32768L, 32767L)); }

}  // namespace

std::optional<Reply> Transducer::readData(const Request &request) {
    const uint16_t mask = paramWord(request.params, 0);
    const double now = secondsSincePowerOn();
    Reply reply;
    if (mask == kStatusMask) {
        reply.data = status_;
    } else {
        for (int bit = 0; bit <= kLastBit; ++bit)
            if (bit != kStatusBit && (mask >> bit & 1)) appendGroup(reply.data, bit, now);
    }
    if (request.params[8] & kClearLatch) outputsLatch_ = 0;
    if (request.params[8] & kClearErrors) {
        errorByte_ = 0;
        processorErrors_ = {};
    }
    return reply;
}

void Transducer::appendGroup(std::vector<uint8_t> &out, int bit, double now) const {
    switch (bit) {
        case 0:
        case 1:
        case 2:  // phases A, B, C now
            putPhase(out, scaled(bit, measurement_.phase(bit, now)));
            break;
        case 3:
        case 4:
        case 5:  // phases A, B, C integrated
            putPhase(out, scaled(bit - 3, measurement_.integratedPhase(bit - 3, now)));
            break;
        case 6:
            for (uint32_t counter : energyCounters(now)) putU32(out, counter);
            for (uint32_t counter : pulseCounters(now)) putU32(out, counter);
            break;
        case 7:  // frequency, TU, TC, active setpoints (2), TU latch, analog 1, errors
            putU16(out, measurement_.frequencyCode(now));
            out.push_back(outputsOn_);
            out.push_back(telesignalInputs(now));
            putU16(out, 0);
            out.push_back(outputsLatch_);
            putU16(out, measurement_.analogCode(now));
            out.push_back(errorByte_);
            break;
        case 8:
            out.insert(out.end(), fixed_.begin(), fixed_.end());
            break;
        case 9:
            putU16(out, measurement_.analog2Code(now));
            break;
        case 10:
            putU32(out, static_cast<uint32_t>(deviceSeconds()));
            break;
        case 11:
            out.insert(out.end(), processorErrors_.begin(), processorErrors_.end());
            break;
        case 13: {  // active and reactive power of all phases
            long active = 0, reactive = 0;
            for (int phase = 0; phase < 3; ++phase) {
                const PhaseCodes codes = scaled(phase, measurement_.phase(phase, now));
                active += codes.active;
                reactive += codes.reactive;
            }
            putU16(out, static_cast<uint16_t>(clampI16(active)));
            putU16(out, static_cast<uint16_t>(clampI16(reactive)));
            break;
        }
        case 14:  // frequency, TU, TC
            putU16(out, measurement_.frequencyCode(now));
            out.push_back(outputsOn_);
            out.push_back(telesignalInputs(now));
            break;
    }
}

std::array<uint32_t, 4> Transducer::energyCounters(double now) const {
    const auto rates = measurement_.energyPerHour();
    std::array<uint32_t, 4> counters{};
    for (size_t i = 0; i < counters.size(); ++i) counters[i] = grown(energyBase_[i], rates[i], energySince_, now);
    return counters;
}

std::array<uint32_t, 2> Transducer::pulseCounters(double now) const {
    const auto rates = measurement_.pulsesPerHour();
    return {grown(pulseBase_[0], rates[0], pulsesSince_, now), grown(pulseBase_[1], rates[1], pulsesSince_, now)};
}

// Input 1 follows a contact that changes every 10 s, input 3 is closed.
// The "-18" has eight inputs from bit 0; the others six from bit 2.
uint8_t Transducer::telesignalInputs(double now) const {
    const uint8_t inputs = static_cast<uint8_t>((static_cast<long>(now / 10) % 2) | 0x04);
    return identity_.model == kModel18 ? inputs : static_cast<uint8_t>(inputs << 2);
}

// The snapshot: the stamp, phases A, B, C now, the four energy counters.
void Transducer::fixNow(uint32_t stamp) {
    const double now = secondsSincePowerOn();
    fixed_.clear();
    putU32(fixed_, stamp);
    for (int phase = 0; phase < 3; ++phase) putPhase(fixed_, scaled(phase, measurement_.phase(phase, now)));
    for (uint32_t counter : energyCounters(now)) putU32(fixed_, counter);
}

std::optional<Reply> Transducer::resetEnergy(const Request &request) {
    if (paramLong(request.params, 0) == dropPassword_) {
        energyBase_ = {};
        energySince_ = secondsSincePowerOn();
    }
    return std::nullopt;
}

std::optional<Reply> Transducer::resetPulses(const Request &request) {
    if (paramLong(request.params, 0) == dropPassword_) {
        pulseBase_ = {};
        pulsesSince_ = secondsSincePowerOn();
    }
    return std::nullopt;
}

// The fixing period in minutes is configuration byte 3; 0 stops it.
std::optional<Reply> Transducer::setFixPeriod(const Request &request) {
    config_[3] = request.params[0];
    scheduleAutomaticFixing();
    return std::nullopt;
}

void Transducer::scheduleAutomaticFixing() {
    const double period = config_[3] * 60.0;
    nextAutomaticFix_ = period > 0 ? (std::floor(deviceSeconds() / period) + 1) * period : 0;
}

// Byte 0: outputs to switch on (others of the group go off), bytes 1-4
// their hold times in seconds (0: until the next command), bytes 5-6 the
// confirmation word, byte 7 on the "-18" the group (outputs 1-4 or 5-8).
std::optional<Reply> Transducer::telecontrol(const Request &request) {
    if (paramWord(request.params, 5) != IO5309_TU_CONFIRM_WORD) return std::nullopt;
    const bool eightOutputs = identity_.model == kModel18;
    const int outputs = eightOutputs ? 8 : identity_.model == kModel3 ? 3 : 4;
    const uint8_t group = eightOutputs ? request.params[7] : 0;
    if (group > 1) return std::nullopt;
    const double now = secondsSincePowerOn();
    for (int i = 0; i < 4; ++i) {
        const int output = group * 4 + i;
        if (output >= outputs) break;
        const auto bit = static_cast<uint8_t>(1u << output);
        if (request.params[0] >> i & 1) {
            const uint8_t hold = request.params[1 + i];
            outputsOn_ |= bit;
            outputsLatch_ |= bit;
            outputOffAt_[output] = hold ? now + hold : -1;
        } else {
            outputsOn_ &= static_cast<uint8_t>(~bit);
        }
    }
    return std::nullopt;
}

}  // namespace devsim
