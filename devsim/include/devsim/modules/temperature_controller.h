// Temperature controller 0x7318: up to eight sensors on its sensor line,
// each with a 7-byte address, a temperature and a checksum state; a
// calibration against a reference temperature; a heater whose level (0 to
// 1000) warms every sensor by up to 10 degrees. The count reply reports
// every sensor found; a reading carries at most eight. Live, the
// temperatures drift by up to 0.3 degrees.
#pragma once

#include <algorithm>
#include <vector>

#include "devsim/modules/module.h"

namespace devsim {

class TemperatureController : public Module {
public:
    static constexpr size_t kMaxSensors = 8;

    struct Sensor {
        std::array<uint8_t, 7> id{};
        double celsius = 20;
        bool valid = true;
    };

    TemperatureController(uint8_t address, uint32_t baud, const ModuleConfig &identity);

    // Sensors put on the line are found at the next initialisation.
    void setSensors(std::vector<Sensor> sensors);
    void setTemperature(size_t sensor, double celsius);
    uint16_t heaterLevel() const;
    bool calibratedByMaker() const;

private:
    int16_t sixteenths(size_t sensor) const;
    std::vector<uint8_t> addressedRecords() const;
    std::vector<uint8_t> compactRecords() const;
    void calibrate(const Request &request);
    void advance() override;
    size_t readable() const { return std::min(found_, kMaxSensors); }

    std::vector<Sensor> sensors_;
    std::vector<double> offsets_;  // calibration, per sensor found
    size_t found_ = 0;
    uint8_t calibratedByMaker_ = 1;
    uint16_t heaterLevel_ = 0;
    double liveAt_ = 0;  // seconds of the module clock at the last request
};

}  // namespace devsim
