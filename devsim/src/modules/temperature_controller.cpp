/*
 * Simulates a temperature controller module holding a list of sensors, each with a 7-byte id, a
 * base temperature and a validity flag. Its commands re-initialise the found count and offsets,
 * report that count with the maker-calibration flag, return readings in an addressed or compact
 * layout, calibrate offsets to a reference, and set or read a heater level. Every reading is built
 * in sixteenths of a degree from the base temperature, the calibration offset, the heater level
 * and, on a live module, a sinusoidal drift. Its phase is taken from the live time that advance
 * records before each request is handled.
 */
#include "devsim/modules/temperature_controller.h"

#include <cmath>

#include "io5309_protocol.h"

namespace devsim {

namespace {
constexpr uint8_t kCompactFormat = 1;
constexpr uint8_t kHeaterOn = 1;
constexpr double kDegreesPerHeaterLevel = 0.01;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDriftDegrees = 0.3;
constexpr double kDriftPeriodSeconds = 30;

// The sensor set used when the sensors count is 0.
const std::vector<TemperatureController::Sensor> kFactorySensors = {
    {{0x28, 0xFF, 0x4C, 0x60, 0x91, 0x16, 0x04}, 25.0, true},
    {{0x28, 0xFF, 0x1A, 0x33, 0x90, 0x16, 0x05}, 24.5, true},
    {{0x28, 0xFF, 0x77, 0x02, 0x92, 0x16, 0x03}, 23.75, true},
};

// sensors=N: N sensors of the same family, 20 degrees and a quarter apart.
std::vector<TemperatureController::Sensor> sensorLine(uint8_t count) {
    if (count == 0) return kFactorySensors;
    std::vector<TemperatureController::Sensor> sensors;
    // Sensor i differs from the others only in id byte 3, which holds i, and starts at 20 + 0.25·i
    // degrees; the fourth sensor (i = 3) starts at 20.75.
    for (uint8_t i = 0; i < count; ++i)
        sensors.push_back({{0x28, 0xFF, 0x10, static_cast<uint8_t>(i), 0x90, 0x16, 0x01}, 20.0 + 0.25 * i, true});
    return sensors;
}
}  // namespace

TemperatureController::TemperatureController(uint8_t address, uint32_t baud, const ModuleConfig &identity)
    : Module(address, baud, identity),
      sensors_(sensorLine(identity.sensors)),
      offsets_(sensors_.size(), 0),
      found_(sensors_.size()) {
    onWrite(IO5309_7318_INIT, [this](const Request &request) -> std::optional<Reply> {
        // Init finds every sensor again and drops all calibration offsets. A nonzero byte 0 sets
        // the maker flag, but a zero one leaves the flag as it was.
        found_ = sensors_.size();
        offsets_.assign(found_, 0);
        if (request.params[0]) calibratedByMaker_ = 1;
        return std::nullopt;
    });
    on(IO5309_7318_GET_COUNT, [this](const Request &) {
        return Reply{0, {static_cast<uint8_t>(found_), calibratedByMaker_}};
    });
    on(IO5309_7318_GET_TEMPERATURES, [this](const Request &request) {
        // Byte 0 equal to 1 selects the compact layout; any other value selects the addressed one.
        return Reply{0, request.params[0] == kCompactFormat ? compactRecords() : addressedRecords()};
    });
    onWrite(IO5309_7318_CALIBRATE, [this](const Request &request) -> std::optional<Reply> {
        calibrate(request);
        return std::nullopt;
    });
    on(IO5309_7318_HEATER, [this](const Request &request) -> std::optional<Reply> {
        // Byte 0 equal to 1 switches the heater on at the level in bytes 1-2; any other value
        // turns it off, with level 0.
        heaterLevel_ = request.params[0] == kHeaterOn ? paramWord(request.params, 1) : 0;
        return std::nullopt;
    });
    on(IO5309_7318_GET_HEATER, [this](const Request &) {
        // The level is returned low byte first.
        return Reply{0, {static_cast<uint8_t>(heaterLevel_), static_cast<uint8_t>(heaterLevel_ >> 8)}};
    });
}

void TemperatureController::setSensors(std::vector<Sensor> sensors) {
    const auto guard = lock();
    sensors_ = std::move(sensors);
    // Clamps the found count to the length of the new list; a longer list leaves found_ as it was.
    found_ = std::min(found_, sensors_.size());
}

void TemperatureController::setTemperature(size_t sensor, double celsius) {
    const auto guard = lock();
    // at() throws std::out_of_range for an index past the list instead of writing out of bounds.
    sensors_.at(sensor).celsius = celsius;
}

uint16_t TemperatureController::heaterLevel() const {
    const auto guard = lock();
    return heaterLevel_;
}

bool TemperatureController::calibratedByMaker() const {
    const auto guard = lock();
    return calibratedByMaker_ == 1;
}

// Runs once per request, so every sensor read in one reply uses the same instant of drift.
void TemperatureController::advance() { liveAt_ = liveSeconds(); }

int16_t TemperatureController::sixteenths(size_t sensor) const {
    // Gives up to ±0.3 degrees over a 30 s period, with the phase shifted by one radian per sensor
    // index, and zero on a module that is not live.
    const double drift =
        identity().live
            ? kDriftDegrees * std::sin(2 * kPi * liveAt_ / kDriftPeriodSeconds + static_cast<double>(sensor))
            : 0.0;
    const double celsius = sensors_[sensor].celsius + offsets_[sensor] + heaterLevel_ * kDegreesPerHeaterLevel + drift;
    // Rounds to the nearest sixteenth. 25.0 degrees with heater level 50 (0.5 degrees) and no
    // offset gives 25.5 × 16 = 408.
    return static_cast<int16_t>(std::lround(celsius * 16));
}

std::vector<uint8_t> TemperatureController::addressedRecords() const {
    std::vector<uint8_t> bytes;
    // Each record is 10 bytes: the temperature low byte first, the 7 id bytes, then a validity
    // byte of 1 or 0.
    for (size_t i = 0; i < readable(); ++i) {
        const auto t = static_cast<uint16_t>(sixteenths(i));
        bytes.push_back(static_cast<uint8_t>(t));
        bytes.push_back(static_cast<uint8_t>(t >> 8));
        bytes.insert(bytes.end(), sensors_[i].id.begin(), sensors_[i].id.end());
        bytes.push_back(sensors_[i].valid ? 1 : 0);
    }
    return bytes;
}

std::vector<uint8_t> TemperatureController::compactRecords() const {
    std::vector<uint8_t> bytes;
    uint8_t validity = 0;
    for (size_t i = 0; i < readable(); ++i) {
        const auto t = static_cast<uint16_t>(sixteenths(i));
        bytes.push_back(static_cast<uint8_t>(t));
        bytes.push_back(static_cast<uint8_t>(t >> 8));
        // Bit i of the trailing byte marks sensor i as valid.
        if (sensors_[i].valid) validity |= static_cast<uint8_t>(1u << i);
    }
    bytes.push_back(validity);
    return bytes;
}

// Every good sensor is corrected to read the reference (in 1/16 degree).
void TemperatureController::calibrate(const Request &request) {
    // Bytes 0-1 are a signed count of sixteenths. 0x0190 (400) is 25.0 degrees, so a sensor at
    // 24.5 gets an offset of +0.5. Only found sensors are corrected, and invalid ones keep their
    // offsets.
    const double reference = static_cast<int16_t>(paramWord(request.params, 0)) / 16.0;
    for (size_t i = 0; i < found_; ++i)
        if (sensors_[i].valid) offsets_[i] = reference - sensors_[i].celsius;
    // Unlike init, byte 2 here both sets and clears the maker flag.
    calibratedByMaker_ = request.params[2] ? 1 : 0;
}

}  // namespace devsim
