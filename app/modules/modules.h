// The modules subsystem: creates its windows once and brings their menu
// items to life: the phase averages window, and the module windows of the
// discrete input (VX7302), analog input (VX7310), output (VX7301, VX7307),
// indicator (VX7311), temperature controller (VX7318) and position
// indicator (VX7320) modules, which the device search and the factory tools
// open through openModuleWindow(), the converter (VX7304) and the
// adjustment window of the outside transducers.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "io5309.h"

namespace pw {

struct Services;
class MenuHost;
class AveragesWindow;
class DiscreteInputWindow;
class AnalogInputWindow;
class TemperatureWindow;
class PositionWindow;
class AdjustmentWindow;
class ConverterWindow;
class DiscreteOutputWindow;
class AnalogOutputWindow;
class IndicatorWindow;

class Modules {
public:
    Modules(Services &services, MenuHost &host);
    ~Modules();

    // "Средние значения": the address, then the averages window, modal.
    void openAverages();
    AveragesWindow *averagesWindow() const { return averages_.get(); }

    // Opens the window of a module type for a canal and an address (the
    // module check runs first and shows its own message); false for a type
    // that has no window yet, or while that window is open or opening.
    bool openModuleWindow(uint16_t type, PortHandle canal, uint16_t address);
    // A module menu item: the address, then the window on the working canal.
    void openFromMenu(uint16_t type);

    DiscreteInputWindow *discreteInputWindow() const { return discreteInput_.get(); }
    AnalogInputWindow *analogInputWindow() const { return analogInput_.get(); }
    TemperatureWindow *temperatureWindow() const { return temperature_.get(); }
    PositionWindow *positionWindow() const { return position_.get(); }
    AdjustmentWindow *adjustmentWindow() const { return adjustment_.get(); }
    // "Подстройка" / "Внешние преобразователи": the address, then the
    // adjustment window of that kind (1 frequency, 2 current, 3 voltage).
    void openAdjustment(int kind);
    // "VX7304": the working canal, then the converter window (user variant).
    void openConverter();
    // The factory variant of the converter window (module preparation).
    void openConverterFactory(PortHandle canal);
    ConverterWindow *converterWindow() const { return converter_.get(); }
    DiscreteOutputWindow *discreteOutputWindow() const { return discreteOutput_.get(); }
    AnalogOutputWindow *analogOutputWindow() const { return analogOutput_.get(); }
    IndicatorWindow *indicatorWindow() const { return indicator_.get(); }

private:
    Services &s_;
    std::unique_ptr<AveragesWindow> averages_;
    std::unique_ptr<DiscreteInputWindow> discreteInput_;
    std::unique_ptr<AnalogInputWindow> analogInput_;
    std::unique_ptr<TemperatureWindow> temperature_;
    std::unique_ptr<PositionWindow> position_;
    std::unique_ptr<AdjustmentWindow> adjustment_;
    std::unique_ptr<ConverterWindow> converter_;
    std::unique_ptr<DiscreteOutputWindow> discreteOutput_;
    std::unique_ptr<AnalogOutputWindow> analogOutput_;
    std::unique_ptr<IndicatorWindow> indicator_;
};

}  // namespace pw
