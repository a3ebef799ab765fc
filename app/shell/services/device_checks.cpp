// The device checks over the transducer and module exports of the library.
#include "shell/services/device_checks.h"

#include <cstring>

#include "shell/services/messages.h"
#include "shell/services/services.h"
#include "shell/services/ui.h"

namespace pw {
namespace {
Ui *gUi = nullptr;
Ui &ui() { return gUi ? *gUi : services().ui; }
}  // namespace

void setDeviceChecksUi(Ui *u) { gUi = u; }

bool CheckModel(PortHandle canal, uint16_t address, SensorType *out) {
    SensorType type;
    std::memset(&type, 0, sizeof type);
    if (ipcGetType(canal, address, &type) != 1) return ui().noAnswer(address);
    if (type.ModelNumber != 0x17 && type.ModelNumber != 0x18)
        return ui().showError(msg::modelNotSupported(type.Model, type.ModelNumber));
    if (out) *out = type;
    return true;
}

bool CheckCurveSupport(const SensorType &type) {
    if (type.CurveIsYes == 1) return true;
    return ui().showError(msg::curveNotSupported(type.Model, type.ModelNumber));
}

bool CheckPresent(PortHandle canal, uint16_t address) {
    if (ipcCheckPresent(canal, address) == 1) return true;
    return ui().noAnswer(address);
}

bool CheckModuleType(PortHandle canal, uint16_t address, uint16_t expected, const ModuleTypeCallback &callback) {
    SensorType type;
    std::memset(&type, 0, sizeof type);
    if (kvGetType(canal, address, &type) == 0) return ui().noAnswer(address);
    uint8_t bytes[32];
    std::memcpy(bytes, &type, sizeof bytes);
    const uint16_t found = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);  // native order
    if (found != expected) return ui().wrongModuleModel(address, found, expected);
    if (callback) callback(type);
    return true;
}

bool setCanalSpeed(PortHandle canal, uint32_t speed) { return ipcSetCanalSpeed(canal, speed) == 1; }

void showDeviceType(PortHandle canal, uint16_t address) {
    SensorType type;
    std::memset(&type, 0, sizeof type);
    const uint32_t kind = kvGetType(canal, address, &type);
    uint8_t bytes[32];
    std::memcpy(bytes, &type, sizeof bytes);
    if (kind == 0) {
        ui().noAnswer(address);
        return;
    }
    if (kind == 0xFFFF) {
        ui().showError(msg::unknownDeviceType(static_cast<uint32_t>(bytes[0] | bytes[1] << 8)));
        return;
    }
    if (kind != 0x5309 && kind != 0x7300) return;
    ui().showDeviceInfo(deviceInfoView(kind, bytes));
}

}  // namespace pw
