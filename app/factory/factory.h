// The factory subsystem: creates its windows once and brings the factory
// items of the main window to life ("Коэффициенты", "Калибровка RTC
// 0x17-x", "Модулей серии VX", "ПЦ серии 5309"); it also serves the identity window as the
// converter's serial-number editor.
//
// Main thread only.
#pragma once

#include <memory>

#include "shell/services/interfaces.h"

namespace pw {

struct Services;
class MenuHost;
class CoefficientsWindow;
class ClockCalibrationWindow;
class ModulePreparationWindow;
class SerialNumberWindow;
class SensorBuildWindow;

class Factory : public SerialNumberEditor {
public:
    Factory(Services &services, MenuHost &host);
    ~Factory() override;

    // "Коэффициенты": the address, the block read, then the window, modal.
    void openCoefficients();
    // "Калибровка RTC  0x17-x": the address, the preparation, then the window.
    void openClockCalibration();
    // "Модулей серии VX".
    void openModulePreparation();
    // "ПЦ серии 5309": the adjustment station, modal, polling paused while open.
    void openSensorBuild();

    bool editSerialNumber(uint16_t &serial, uint32_t &version, uint32_t &revision) override;

    CoefficientsWindow *coefficientsWindow() const { return coefficients_.get(); }
    ClockCalibrationWindow *clockCalibrationWindow() const { return clock_.get(); }
    ModulePreparationWindow *modulePreparationWindow() const { return build_.get(); }
    SerialNumberWindow *serialNumberWindow() const { return serialNumber_.get(); }
    SensorBuildWindow *sensorBuildWindow() const { return sensorBuild_.get(); }

private:
    Services &s_;
    std::unique_ptr<CoefficientsWindow> coefficients_;
    std::unique_ptr<ClockCalibrationWindow> clock_;
    std::unique_ptr<ModulePreparationWindow> build_;
    std::unique_ptr<SerialNumberWindow> serialNumber_;
    std::unique_ptr<SensorBuildWindow> sensorBuild_;
};

}  // namespace pw
