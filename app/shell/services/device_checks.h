// The device checks that every command runs before it talks to
// a transducer or a module, and the two device operations of the shell that
// need the transducer and module command sets of the library.
// Each check returns true to go on; on false its one message is shown.
// Over ipcGetType, ipcCheckPresent, ipcSetCanalSpeed and kvGetType.
//
// Main thread only (they report through Ui).
#pragma once

#include <cstdint>
#include <functional>

#include "io5309.h"

namespace pw {

class Ui;
struct DeviceInfoView;

// ipcGetType; no answer -> the no-answer message; a ModelNumber other than
// 0x17 and 0x18 -> "Устройство модели %X-%02X данную функцию не
// поддерживает". The record is copied out when asked.
bool CheckModel(PortHandle canal, uint16_t address, SensorType *out = nullptr);
// CurveIsYes 1 -> true; else "Данная модификация модели %X-%02X не имеет
// поддержки кривой".
bool CheckCurveSupport(const SensorType &type);
// ipcCheckPresent; false -> the no-answer message.
bool CheckPresent(PortHandle canal, uint16_t address);
// kvGetType; no answer -> the no-answer message; first word equal to the
// expected code -> callback(record), true; else the wrong-module message.
using ModuleTypeCallback = std::function<void(const SensorType &)>;
bool CheckModuleType(PortHandle canal, uint16_t address, uint16_t expected, const ModuleTypeCallback &callback = {});

// The same check in its two halves, for windows that run the exchange on a
// job: probeModuleType is the exchange (any thread), judgeModuleType shows
// the one message of a failed check (main thread) and returns whether the
// module is of the expected type.
struct ModuleProbe {
    bool answered = false;
    uint16_t found = 0;  // the record's type code
    SensorType type{};
};
ModuleProbe probeModuleType(PortHandle canal, uint16_t address);
bool judgeModuleType(const ModuleProbe &probe, uint16_t address, uint16_t expected);

// ipcSetCanalSpeed (broadcast speed change, then the canal's own speed).
bool setCanalSpeed(PortHandle canal, uint32_t speed);
// The device information window (TfmDeviceType) for a canal and an address.
void showDeviceType(PortHandle canal, uint16_t address);

// The device information window's content from kvGetType's result:
// kind 0x5309 (transducer branch of SensorType) or 0x7300 (module branch).
DeviceInfoView deviceInfoView(uint32_t kind, const uint8_t record[32]);

// The Ui these report through: the services install theirs once at start;
// a test may install another.
void setDeviceChecksUi(Ui *ui);

}  // namespace pw
