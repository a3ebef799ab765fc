// The curve memory: the waveform of the three phase voltages and currents,
// recorded into ring buffers; a buffer stops (freezes) when one of the
// events of the stop mask occurs, and recording resumes on command.
#include <algorithm>
#include <cmath>

#include "devsim/transducer.h"
#include "io5309_protocol.h"

namespace devsim {

namespace {

constexpr uint8_t kFirstCurveModel = 0x17;
constexpr uint8_t kModel18 = 0x18;

constexpr uint32_t kCurveMemory = 0x80000;
constexpr uint32_t kSampleBytes = 12;  // six i16
constexpr uint32_t kSamplesPerBlock = 20;
constexpr double kSampleRate = 1600;  // 32 samples a period at 50 Hz
constexpr double kHertz = 50;

constexpr uint8_t kStateStopped = 0x80;  // sensor state byte 1
constexpr uint8_t kStateReadByOther = 0x40;

// The "-17" from software version 10 stores some voltage A codes of a
// frozen curve with bit 14 flipped (the program puts it back): one every
// kGlitchEvery samples, the first kGlitchFromEnd samples before the end.
constexpr uint8_t kGlitchSoft = 10;
constexpr uint32_t kGlitchEvery = 250;
constexpr uint32_t kGlitchFromEnd = 30;

bool validBufferCount(uint8_t count) { return count == 1 || count == 2 || count == 4 || count == 8; }

int16_t clampI16(double value) { return static_cast<int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0))); }

}  // namespace

void Transducer::initialiseCurves() {
    if (identity_.model < kFirstCurveModel) return;
    // Four buffers. On the "-17" buffers 0 and 1 hold the curves of two
    // emergencies and buffer 2 is being written; the "-18" has had four
    // emergencies, so every buffer is frozen and the recording has stopped.
    curveBuffers_ = 4;
    recordsAfterStop_ = 1000;
    if (identity_.model == kModel18) {
        writingBuffer_ = 3;
        stoppedBuffers_ = 0x0F;
    } else {
        writingBuffer_ = 2;
        stoppedBuffers_ = 0x03;
    }
    recordingStopped_ = allBuffersFrozen();
    stopMask_ = {0x07, 0x00};  // maximum current, maximum and minimum voltage

    on(IO5309_CMD_CURVE_BUFFERS, [this](const Request &) {
        Reply reply{0, std::vector<uint8_t>(10, 0)};
        reply.data[0] = curveBuffers_;
        reply.data[1] = static_cast<uint8_t>(recordsAfterStop_);
        reply.data[2] = static_cast<uint8_t>(recordsAfterStop_ >> 8);
        return reply;
    });
    onWrite(IO5309_CMD_SET_CURVE_BUFFERS, [this](const Request &r) { return setCurveBuffers(r); });
    on(IO5309_CMD_READ_CURVE, [this](const Request &r) { return readCurveBlock(r); });
    on(IO5309_CMD_RESTORE_CURVE, [this](const Request &) -> std::optional<Reply> {
        if (resumeIgnored_) return std::nullopt;
        stoppedBuffers_ = 0;
        recordingStopped_ = false;
        return std::nullopt;
    });
    on(IO5309_CMD_SENSOR_STATE, [this](const Request &) { return sensorState(); });
    onWrite(IO5309_CMD_SET_STOP_MASK, [this](const Request &r) -> std::optional<Reply> {
        stopMask_ = {r.params[0], r.params[1]};
        return std::nullopt;
    });
    on(IO5309_CMD_GET_STOP_MASK, [this](const Request &) { return Reply{0, {stopMask_.begin(), stopMask_.end()}}; });
}

uint32_t Transducer::samplesPerBuffer() const { return kCurveMemory / curveBuffers_ / kSampleBytes; }

bool Transducer::allBuffersFrozen() const {
    const uint32_t all = (1u << curveBuffers_) - 1;
    return (stoppedBuffers_ & all) == all;
}

void Transducer::setCurveReadByOther(bool on) {
    std::lock_guard lock(mutex_);
    curveReadByOther_ = on;
}

void Transducer::ignoreCurveResume(bool on) {
    std::lock_guard lock(mutex_);
    resumeIgnored_ = on;
}

void Transducer::setFrozenBuffers(uint8_t buffers) {
    std::lock_guard lock(mutex_);
    stoppedBuffers_ = static_cast<uint8_t>(buffers & ((1u << curveBuffers_) - 1));
    recordingStopped_ = allBuffersFrozen();
}

// Byte 0 the number of buffers (1, 2, 4 or 8), bytes 1-2 the records kept
// after a stop, at most what one buffer holds. The buffers start afresh.
std::optional<Reply> Transducer::setCurveBuffers(const Request &request) {
    const uint8_t count = request.params[0];
    const uint16_t after = paramWord(request.params, 1);
    if (!validBufferCount(count) || after == 0 || after > kCurveMemory / count / kSampleBytes) return std::nullopt;
    curveBuffers_ = count;
    recordsAfterStop_ = after;
    writingBuffer_ = 0;
    stoppedBuffers_ = 0;
    recordingStopped_ = false;
    return std::nullopt;
}

// Bytes 0-1 the block (from 1), byte 2 set on the first request of a read
// of the buffer being written (the device takes a snapshot), byte 3 the
// buffer.
std::optional<Reply> Transducer::readCurveBlock(const Request &request) {
    const uint16_t block = paramWord(request.params, 0);
    const uint8_t buffer = request.params[3];
    if (buffer >= curveBuffers_ || block == 0 || block * kSamplesPerBlock > samplesPerBuffer()) return std::nullopt;
    if (request.params[2] && buffer == writingBuffer_) curveSnapshot_ = secondsSincePowerOn();
    return Reply{0, curveBlock(buffer, block)};
}

// Samples of the live inputs: 50 Hz with a little of the 3rd harmonic in
// the currents and of the 5th in the voltages, the currents lagging by the
// load's angle. Block 1 holds the newest 20 samples, block b the 20 that
// end (b - 1) x 20 samples before the newest, so reading from the highest
// block down to 1 gives the samples in the order they were taken. A
// frozen buffer holds a short circuit on phase A from the moment it
// stopped, the records kept after a stop before its end: the current
// three times up, the voltage down to 60 %.
std::vector<uint8_t> Transducer::curveBlock(uint8_t buffer, uint16_t block) const {
    const bool frozen = stoppedBuffers_ >> buffer & 1;
    const double end = frozen ? 3600.0 * (buffer + 1) : curveSnapshot_;  // time of the newest sample
    const bool model18 = identity_.model == kModel18;
    const bool glitches = frozen && !model18 && identity_.soft >= kGlitchSoft;
    const double volts = measurement_.nominalVolts();
    const double amperes = measurement_.nominalAmperes();
    // Codes per volt and per ampere of an instantaneous value.
    const double voltCode = model18 ? 1 : 512 / (std::sqrt(2) * 1.22 * volts);
    const double ampereCode = model18 ? 1 : 32768 / (std::sqrt(2) * 2 * amperes);
    const uint32_t samples = samplesPerBuffer();
    const uint32_t faultFrom = samples - std::min<uint32_t>(recordsAfterStop_, samples);
    std::vector<uint8_t> out;
    const uint32_t firstSample = samples - block * kSamplesPerBlock;  // in the order taken
    for (uint32_t s = firstSample; s < firstSample + kSamplesPerBlock; ++s) {
        const double t = (double(s) - (samples - 1)) / kSampleRate;  // 0 for the newest
        for (int phase = 0; phase < 3; ++phase) {
            const PhaseCodes rms = measurement_.phase(phase, end + t);
            const double angle = 2 * M_PI * kHertz * t - phase * 2 * M_PI / 3;
            const double lag = std::atan2(rms.reactive, std::max<int>(rms.active, 1));
            double u = rms.voltage / 10.0 * std::sqrt(2) * (std::sin(angle) + 0.03 * std::sin(5 * angle));
            double i =
                rms.current / 1000.0 * std::sqrt(2) * (std::sin(angle - lag) + 0.05 * std::sin(3 * (angle - lag)));
            if (frozen && phase == 0 && s >= faultFrom) {
                u *= 0.6;
                i *= 3;
            }
            int16_t codes[2] = {clampI16(u * voltCode), clampI16(i * ampereCode)};
            if (glitches && phase == 0 && (samples - 1 - s) % kGlitchEvery == kGlitchFromEnd - 1)
                codes[0] = static_cast<int16_t>(static_cast<uint16_t>(codes[0]) ^ 0x4000);
            for (int16_t code : codes) {
                out.push_back(static_cast<uint8_t>(code));
                out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(code) >> 8));
            }
        }
    }
    return out;
}

// Byte 1: bit 7 the recording has stopped, bit 6 another controller reads
// (only when a test says so). Bytes 2-4: the buffer being written, 0, the
// stopped buffers.
std::optional<Reply> Transducer::sensorState() const {
    const uint8_t state =
        static_cast<uint8_t>((recordingStopped_ ? kStateStopped : 0) | (curveReadByOther_ ? kStateReadByOther : 0));
    return Reply{0, {0, state, writingBuffer_, 0, stoppedBuffers_}};
}

}  // namespace devsim
