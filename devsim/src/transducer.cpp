#include "devsim/transducer.h"

#include <cmath>

#include "devsim/transducer_clock.h"
#include "io5309_protocol.h"
#include "speed_codes.h"

namespace devsim {

namespace {

// Byte 0 of the clock read: which time.
constexpr uint8_t kCurrentTime = 0;
constexpr uint8_t kPowerOnTime = 1;
constexpr uint8_t kPowerOffTime = 2;

// The last outage before this power-on, for the power-off time.
constexpr double kOutageSeconds = 2 * 3600 + 17 * 60 + 5;

// Summer time from the last Sunday of March, 2:00; winter time from the
// last Sunday of October, 3:00.
constexpr std::array<uint8_t, 6> kFactorySeasons = {3, 5, 2, 10, 5, 3};

bool startsWithClearCode(const ParameterBlock &params) {
    return params[0] == IO5309_PWCLEAR_0 && params[1] == IO5309_PWCLEAR_1;
}

bool isClearCode(const ParameterBlock &params) {
    return startsWithClearCode(params) && params[2] == IO5309_PWCLEAR_2 && params[3] == IO5309_PWCLEAR_3;
}

Reply clockReply(double secondsSince2000) {
    const SensorTimeBytes time = sensorTimeOf(secondsSince2000);
    Reply reply;
    reply.data.assign(time.begin(), time.end());
    reply.data.push_back(0);
    return reply;
}

}  // namespace

Transducer::Transducer(uint8_t address, uint32_t baud, const TransducerConfig &identity)
    : Device(address, baud), identity_(identity), measurement_(identity), poweredOn_(std::chrono::steady_clock::now()) {
    clockAtPowerOn_ = localSecondsSince2000Now() + identity.clockOffset;
    powerOnStamp_ = clockAtPowerOn_;
    powerOffStamp_ = clockAtPowerOn_ - kOutageSeconds;
    season_ = kFactorySeasons;
    // Counters as a device in service has them.
    energyBase_ = {1'234'560u + identity.serial * 10u, 4'321u, 456'789u, 1'234u};
    pulseBase_ = {12'345u, 678u};
    // The processors report the restart until someone clears it.
    processorErrors_ = {0x01, 0x01};
    errorByte_ = 0x01;
    // A fixing period of 15 minutes, power excess period 30, one tariff.
    config_ = {0, 0x1F, 0x00, 15, 30, 1, 0, 0, 0};
    initialiseStatus();
    initialiseTariffs();  // the journals' energies are split by its tariffs
    initialiseJournals();
    initialiseCurves();
    initialiseFactory();  // before the first snapshot, which scales by the block
    fixNow(static_cast<uint32_t>(clockAtPowerOn_));
    scheduleAutomaticFixing();

    on(IO5309_CMD_GET_IDENTITY, [this](const Request &) { return Reply{0, identityBytes()}; });
    onWrite(IO5309_CMD_SET_SPEED, [this](const Request &r) { return setSpeed(r); });
    on(IO5309_CMD_GET_DATA, [this](const Request &r) { return readData(r); });
    on(IO5309_CMD_FIX_DATA, [this](const Request &r) -> std::optional<Reply> {
        fixNow(paramLong(r.params, 0));
        return std::nullopt;
    });
    on(IO5309_CMD_FIX_TIME, [this](const Request &r) { return setFixPeriod(r); });
    on(IO5309_CMD_RESET_ENERGY, [this](const Request &r) { return resetEnergy(r); });
    on(IO5309_CMD_RESET_PULSES, [this](const Request &r) { return resetPulses(r); });
    on(IO5309_CMD_TELECONTROL, [this](const Request &r) { return telecontrol(r); });
    onWrite(IO5309_CMD_SET_PASSWORD, [this](const Request &r) { return setPassword(r); });
    onWrite(IO5309_CMD_WRITE_STATUS, [this](const Request &r) { return writeStatusOrSetting(r); });
    on(IO5309_CMD_GET_TARIFF_ZONES, [this](const Request &r) { return readTariffValuesOrSetting(r); });
    onWrite(IO5309_CMD_SET_CONFIG, [this](const Request &r) { return setConfig(r); });
    on(IO5309_CMD_GET_CONFIG, [this](const Request &) { return Reply{0, {config_.begin(), config_.end()}}; });
    on(IO5309_CMD_SET_TIME, [this](const Request &r) { return setTimeOrReadInside(r); });
    on(IO5309_CMD_GET_TIME, [this](const Request &r) { return readTimeOrClearPasswords(r); });
    onWrite(IO5309_CMD_SET_SEASON, [this](const Request &r) { return setSeason(r); });
    on(IO5309_CMD_GET_SEASON, [this](const Request &) { return Reply{0, {season_.begin(), season_.end()}}; });
}

std::vector<uint8_t> Transducer::identityBytes() const {
    const TransducerConfig &id = identity_;
    return {
        static_cast<uint8_t>(IO5309_TRANSDUCER_TYPE >> 8),  // type code goes high byte first
        static_cast<uint8_t>(IO5309_TRANSDUCER_TYPE & 0xFF),
        id.model,
        static_cast<uint8_t>((id.version & 0xF) << 4 | (id.revision & 0xF)),
        static_cast<uint8_t>((id.modification & 0xF) << 4 | (id.curve ? 0x08 : 0) | (id.analog & 0x7)),
        id.soft,
        0,
        0,
        static_cast<uint8_t>(id.serial & 0xFF),
        static_cast<uint8_t>(id.serial >> 8),
    };
}

void Transducer::advance(double seconds) {
    std::lock_guard lock(mutex_);
    skew_ += seconds;
}

std::optional<Reply> Transducer::handle(const Request &request) {
    std::lock_guard lock(mutex_);
    catchUp();
    return Device::handle(request);
}

double Transducer::secondsSincePowerOn() const {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - poweredOn_;
    return elapsed.count() + skew_;
}

double Transducer::deviceSeconds() const {
    // The device counts its clock in a 32-bit register of seconds since
    // 2000: a time set beyond 2136 wraps, as it would in the device.
    constexpr double kRegister = 4294967296.0;
    const double seconds = std::fmod(clockAtPowerOn_ + secondsSincePowerOn(), kRegister);
    return seconds < 0 ? seconds + kRegister : seconds;
}

void Transducer::catchUp() {
    const double now = secondsSincePowerOn();
    for (size_t i = 0; i < outputOffAt_.size(); ++i)
        if ((outputsOn_ >> i & 1) && outputOffAt_[i] >= 0 && now >= outputOffAt_[i])
            outputsOn_ &= static_cast<uint8_t>(~(1u << i));
    if (nextAutomaticFix_ > 0 && deviceSeconds() >= nextAutomaticFix_) {
        fixNow(static_cast<uint32_t>(nextAutomaticFix_));
        scheduleAutomaticFixing();
    }
}

// The device switches at once and answers nothing; an unknown code is ignored.
std::optional<Reply> Transducer::setSpeed(const Request &request) {
    if (const auto baud = baudOfSpeedCode(request.params[0])) setBaud(*baud);
    return std::nullopt;
}

// Bytes 0-7 a clock form sets the clock; an invalid one is ignored. The
// first two bytes of the password-clear code make it an inside-data read.
std::optional<Reply> Transducer::setTimeOrReadInside(const Request &request) {
    if (startsWithClearCode(request.params)) return readInsideData(request);
    if (const auto seconds = secondsOfSensorTime(request.params.data())) {
        clockAtPowerOn_ = *seconds - secondsSincePowerOn();
        scheduleAutomaticFixing();
    }
    return std::nullopt;
}

// Byte 0 chooses the time read; the whole password-clear code, behind the
// access opening, clears both passwords instead.
std::optional<Reply> Transducer::readTimeOrClearPasswords(const Request &request) {
    if (isClearCode(request.params)) {
        if (takeAccess()) statusPassword_ = dropPassword_ = 0;
        return std::nullopt;
    }
    switch (request.params[0]) {
        case kCurrentTime:
            return clockReply(deviceSeconds());
        case kPowerOnTime:
            return clockReply(powerOnStamp_);
        case kPowerOffTime:
            return clockReply(powerOffStamp_);
        default:
            return std::nullopt;
    }
}

// Month 0 (no switching) to 12, week 1 to 5 (5 = the last), hour 0 to 23.
std::optional<Reply> Transducer::setSeason(const Request &request) {
    const auto valid = [&](size_t at) {
        const uint8_t month = request.params[at], week = request.params[at + 1], hour = request.params[at + 2];
        return month <= 12 && (month == 0 || (week >= 1 && week <= 5)) && hour <= 23;
    };
    if (valid(0) && valid(3)) std::copy_n(request.params.begin(), season_.size(), season_.begin());
    return std::nullopt;
}

}  // namespace devsim
