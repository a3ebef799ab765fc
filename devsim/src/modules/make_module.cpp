// The module kind of each type code a profile can name.
#include "devsim/modules/adjustment.h"
#include "devsim/modules/analog_input.h"
#include "devsim/modules/analog_output.h"
#include "devsim/modules/clock_calibration.h"
#include "devsim/modules/discrete_input.h"
#include "devsim/modules/discrete_output.h"
#include "devsim/modules/indicator.h"
#include "devsim/modules/interface_converter.h"
#include "devsim/modules/position_indicator.h"
#include "devsim/modules/temperature_controller.h"

namespace devsim {

// Builds the device for config.type and passes it the address, baud and configuration; ownership
// goes to the caller.
std::unique_ptr<Device> makeModule(uint8_t address, uint32_t baud, const ModuleConfig &config) {
    switch (config.type) {
        case 0x7301:
            return std::make_unique<DiscreteOutputModule>(address, baud, config);
        case 0x7302:
            return std::make_unique<DiscreteInputModule>(address, baud, config);
        case 0x7304:
            // The only kind here that is not a Module: it answers just its own commands.
            return std::make_unique<InterfaceConverter>(address, baud, config);
        case 0x7307:
            return std::make_unique<AnalogOutputModule>(address, baud, config);
        case 0x7310:
            return std::make_unique<AnalogInputModule>(address, baud, config);
        case 0x7311:
            return std::make_unique<IndicatorModule>(address, baud, config);
        case 0x7318:
            return std::make_unique<TemperatureController>(address, baud, config);
        case 0x7320:
            return std::make_unique<PositionIndicator>(address, baud, config);
        case 0x7351:
            return std::make_unique<ClockCalibrationModule>(address, baud, config);
        // Both type codes build the same AdjustmentModule, which tells them apart through config.
        case 0x7354:
        case 0x7355:
            return std::make_unique<AdjustmentModule>(address, baud, config);
        default:
            // Any type not listed still gets a plain Module rather than a null pointer.
            return std::make_unique<Module>(address, baud, config);  // identity and status only
    }
}

}  // namespace devsim
