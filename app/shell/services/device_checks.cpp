// The device checks over the transducer and module exports of the library.
#include "shell/services/device_checks.h"

#include <QString>
#include <cstring>

#include "shell/services/messages.h"
#include "shell/services/text.h"
#include "shell/services/ui.h"

namespace pw {
namespace {
// Installed once by the services (setDeviceChecksUi).
Ui *gUi = nullptr;
// Every check reports through here, so setDeviceChecksUi must have installed a Ui before the first
// message.
Ui &ui() { return *gUi; }
}  // namespace

// Kind 0x5309 reads the 32 bytes as a SensorType. Any other kind reads them as raw bytes: words at
// bytes 0–1 (type) and 4–5 (serial), low byte first, and single bytes elsewhere. For example,
// bytes 0x01,0x73 give type 0x7301, shown through hex4 in both the caption and vxModel.
DeviceInfoView deviceInfoView(uint32_t kind, const uint8_t record[32]) {
    DeviceInfoView v;
    auto dec = [](uint32_t x) { return QString::number(x); };
    if (kind == 0x5309) {
        SensorType t;
        static_assert(sizeof(SensorType) == 32, "SensorType is 32 bytes");
        // The bytes are copied into a typed object rather than cast; the static_assert keeps the
        // record size and the struct size equal.
        std::memcpy(&t, record, sizeof t);
        v.transducer = true;
        v.caption = QStringLiteral("Измерительный цифровой преобразователь серии 5309");
        v.fields = {
            {"Model", hex4(t.Model)},
            {"ModelNumber", hex2(t.ModelNumber)},
            {"ModelRevision", QString("%1.%2").arg(t.Version).arg(t.Revision)},
            {"CurveIsYes", t.CurveIsYes == 1 ? QStringLiteral("Да") : QStringLiteral("Нет")},
            {"SoftVersion", dec(t.SoftVersion)},
            {"SerialNumber", dec(t.SerialNumber)},
            {"PowerVoltage", dec(t.PowerVoltage)},
            {"InputVoltage", dec(t.InputVoltage)},
            {"InputCurrent", dec(t.InputCurrent)},
            {"AnalogCurrent", dec(t.AnalogCurrent)},
            {"StatusCount", dec(t.StatusCount)},
            {"CountPhase", dec(t.CountPhase)},
            {"CountProc", dec(t.CountProc)},
            {"CountTC", dec(t.CountTC)},
            {"CountTU", dec(t.CountTU)},
            {"CountAI", dec(t.CountAI)},
            {"ImpKWh", dec(t.ImpKWh)},
            {"SubModType", dec(t.SubModType)},
        };
    } else {
        const uint32_t type = static_cast<uint32_t>(record[0] | record[1] << 8);
        v.transducer = false;
        v.caption = QStringLiteral("Устройство сопряжения с объектом модели VX") + hex4(type);
        v.fields = {
            {"vxModel", hex4(type)},
            {"vxHardVersion", dec(record[2])},
            {"vxSoftVersion", dec(record[3])},
            {"vxSerialNumber", dec(static_cast<uint32_t>(record[4] | record[5] << 8))},
            {"vxAmountDIn", dec(record[6])},
            {"vxAmountAIn", dec(record[7])},
            {"vxAmountDOut", dec(record[8])},
            {"vxAmountAOut", dec(record[9])},
            {"vxAmountDCount", dec(record[10])},
            {"vxPort", QString("%1/%2").arg(record[11]).arg(record[12])},
        };
    }
    return v;
}

void setDeviceChecksUi(Ui *u) { gUi = u; }

// The record is zeroed first so unfilled fields are 0. It is written to out only after both tests
// pass, so on failure out is left untouched. The failure paths return the Ui call's own result.
bool CheckModel(PortHandle canal, uint16_t address, SensorType *out) {
    SensorType type;
    std::memset(&type, 0, sizeof type);
    if (ipcGetType(canal, address, &type) != 1) return ui().noAnswer(address);
    // Only ModelNumber 0x17 or 0x18 passes; the message names both Model and ModelNumber.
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

// Makes no Ui call, so it can run off the main thread. kvGetType returning 0 means no answer, and
// the probe stays unanswered. Otherwise the type code is the first two bytes, low byte first.
ModuleProbe probeModuleType(PortHandle canal, uint16_t address) {
    ModuleProbe probe;
    SensorType type;
    std::memset(&type, 0, sizeof type);
    if (kvGetType(canal, address, &type) == 0) return probe;
    uint8_t bytes[32];
    std::memcpy(bytes, &type, sizeof bytes);
    probe.answered = true;
    probe.found = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);  // native order
    probe.type = type;
    return probe;
}

// No answer is judged before a wrong type, so each failure shows exactly one message.
bool judgeModuleType(const ModuleProbe &probe, uint16_t address, uint16_t expected) {
    if (!probe.answered) return ui().noAnswer(address);
    if (probe.found != expected) return ui().wrongModuleModel(address, probe.found, expected);
    return true;
}

// The callback runs only after both tests pass; an empty callback is skipped.
bool CheckModuleType(PortHandle canal, uint16_t address, uint16_t expected, const ModuleTypeCallback &callback) {
    const ModuleProbe probe = probeModuleType(canal, address);
    if (!judgeModuleType(probe, address, expected)) return false;
    if (callback) callback(probe.type);
    return true;
}

// Only a library result of 1 counts as success.
bool setCanalSpeed(PortHandle canal, uint32_t speed) { return ipcSetCanalSpeed(canal, speed) == 1; }

// The bytes are copied before the kind is tested so that the 0xFFFF case can report the code in
// bytes 0–1. Kinds other than 0, 0xFFFF, 0x5309 and 0x7300 show nothing at all.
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
