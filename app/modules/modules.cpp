/*
 * Builds one window of each kind up front, all parented to the menu host's dialog parent, and
 * hands each menu item to attach() with its window and a lambda that runs the matching open
 * routine. Module items go through openFromMenu, which asks for an address and passes a type code
 * to openModuleWindow, where a switch picks the window. The three build items share one adjustment
 * window and differ only in the kind number. Every open path reads the working canal from the
 * services when it runs, not when the item is attached. The windows are owned through unique
 * pointers and live as long as this object.
 */
#include "modules/modules.h"

#include "modules/analog_input/analog_input_window.h"
#include "modules/averages_window.h"
#include "modules/converter/converter_window.h"
#include "modules/discrete_input/discrete_input_window.h"
#include "modules/position/adjustment_window.h"
#include "modules/position/position_window.h"
#include "modules/temperature/temperature_texts.h"
#include "modules/temperature/temperature_window.h"
#include "modules/indicator/indicator_window.h"
#include "modules/outputs/outputs_window.h"
#include "shell/services/menu_host.h"
#include "shell/services/menu_items.h"
#include "shell/services/services.h"

namespace pw {

// Every window exists before any item is attached, so a lambda can never fire while its member
// pointer is still empty.
Modules::Modules(Services &s, MenuHost &host)
    : s_(s),
      averages_(std::make_unique<AveragesWindow>(s, host.dialogParent())),
      discreteInput_(std::make_unique<DiscreteInputWindow>(s, host.dialogParent())),
      analogInput_(std::make_unique<AnalogInputWindow>(s, host.dialogParent())),
      temperature_(std::make_unique<TemperatureWindow>(s, host.dialogParent())),
      position_(std::make_unique<PositionWindow>(s, host.dialogParent())),
      adjustment_(std::make_unique<AdjustmentWindow>(s, host.dialogParent())),
      converter_(std::make_unique<ConverterWindow>(s, host.dialogParent())),
      discreteOutput_(std::make_unique<DiscreteOutputWindow>(s, host.dialogParent())),
      analogOutput_(std::make_unique<AnalogOutputWindow>(s, host.dialogParent())),
      indicator_(std::make_unique<IndicatorWindow>(s, host.dialogParent())) {
    attach(host, item::Averages, averages_.get(), [this] { openAverages(); });
    // Each module item passes its type code unchanged to openModuleWindow, so a code used here
    // needs a case in that switch; otherwise the call returns false and nothing opens.
    attach(host, item::UsoVX7302, discreteInput_.get(), [this] { openFromMenu(di::TypeCode); });
    attach(host, item::UsoVX7310, analogInput_.get(), [this] { openFromMenu(ai::TypeCode); });
    attach(host, item::UsoVX7301, discreteOutput_.get(), [this] { openFromMenu(out::DiscreteTypeCode); });
    attach(host, item::UsoVX7307, analogOutput_.get(), [this] { openFromMenu(out::AnalogTypeCode); });
    attach(host, item::UsoVX7311, indicator_.get(), [this] { openFromMenu(ind::TypeCode); });
    attach(host, item::UsoVX7318, temperature_.get(), [this] { openFromMenu(t7318::TypeCode); });
    attach(host, item::UsoVX7320, position_.get(), [this] { openFromMenu(pir::TypeCode); });
    // The three build items share adjustment_ and differ only in the kind: 2 current, 1 frequency,
    // 3 voltage.
    attach(host, item::BuildCurrent, adjustment_.get(), [this] { openAdjustment(2); });
    attach(host, item::BuildFrequency, adjustment_.get(), [this] { openAdjustment(1); });
    attach(host, item::BuildVoltage, adjustment_.get(), [this] { openAdjustment(3); });
    // The converter item asks for no address; openConverter only needs a working canal.
    attach(host, item::UsoVX7304, converter_.get(), [this] { openConverter(); });
}

// Defaulted here, where the window types are complete, because the header only forward-declares
// them and unique_ptr needs the full type to delete them.
Modules::~Modules() = default;

void Modules::openAverages() {
    uint16_t address = 0;
    // If askAddress returns false, nothing opens.
    if (!s_.ui.askAddress(address)) return;
    averages_->openFor(s_.canal.handle(), address);
    s_.ui.place(averages_.get(), Placement::Standard);
    // place() runs before exec(); exec() blocks until the averages window closes.
    averages_->exec();
}

// Any type code without a case returns false and touches no window; otherwise the result is
// whatever that window's open call reports.
bool Modules::openModuleWindow(uint16_t type, PortHandle canal, uint16_t address) {
    switch (type) {
        case di::TypeCode:
            return discreteInput_->openModule(canal, address);
        case ai::TypeCode:
            return analogInput_->openModule(canal, address);
        case t7318::TypeCode:
            // The temperature window opens through openTemperature rather than openModule.
            return temperature_->openTemperature(canal, address);
        case pir::TypeCode:
            return position_->openModule(canal, address);
        case out::DiscreteTypeCode:
            return discreteOutput_->openModule(canal, address);
        case out::AnalogTypeCode:
            return analogOutput_->openModule(canal, address);
        case ind::TypeCode:
            return indicator_->openModule(canal, address);
        default:
            return false;
    }
}

void Modules::openConverter() {
    if (!s_.canal.requireCanal()) return;
    converter_->openUser(s_.canal.handle());
}

void Modules::openConverterFactory(PortHandle canal) { converter_->openFactory(canal); }

void Modules::openFromMenu(uint16_t type) {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    // The bool is dropped here: the open call shows its own messages.
    openModuleWindow(type, s_.canal.handle(), address);
}

void Modules::openAdjustment(int kind) {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    // The int is cast to adj::Kind unchecked; the items in this file pass only 1, 2 or 3.
    adjustment_->openKind(s_.canal.handle(), address, static_cast<adj::Kind>(kind));
}

}  // namespace pw
