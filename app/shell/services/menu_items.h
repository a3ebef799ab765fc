// The object names of the main window's menu items and command buttons
// that the subsystems attach to (menu_host.h). One name, one constant, so
// a misspelt item fails to compile instead of staying dead.
//
// Any thread (constants only).
#pragma once

namespace pw::item {

// The canal menu.
inline constexpr char CanalTest[] = "CanalTest";
inline constexpr char CanalFixData[] = "CanalFixData";
inline constexpr char CanalPing[] = "CanalPing";
inline constexpr char CanalExchangeMonitor[] = "CanalExchangeMonitor";
// Addresses and passwords.
inline constexpr char AddressSet[] = "AddressSet";
inline constexpr char AddressChange[] = "AddressChange";
inline constexpr char AddressQuery[] = "AddressQuery";
inline constexpr char PasswordSetpoints[] = "PasswordSetpoints";
inline constexpr char PasswordCounters[] = "PasswordCounters";
// The modules menu.
inline constexpr char UsoVX7301[] = "UsoVX7301";
inline constexpr char UsoVX7302[] = "UsoVX7302";
inline constexpr char UsoVX7304[] = "UsoVX7304";
inline constexpr char UsoVX7307[] = "UsoVX7307";
inline constexpr char UsoVX7310[] = "UsoVX7310";
inline constexpr char UsoVX7311[] = "UsoVX7311";
inline constexpr char UsoVX7318[] = "UsoVX7318";
inline constexpr char UsoVX7320[] = "UsoVX7320";
// The settings menu (the shell's own windows).
inline constexpr char DllConfig[] = "MenuDllConfig";
inline constexpr char UsedPorts[] = "MenuUsedPorts";
// The network subsystem's setup window.
inline constexpr char NetworkSetup[] = "MenuNetworkSetup";
// The operations menu.
inline constexpr char Averages[] = "OpAverages";
inline constexpr char StartValues[] = "OpStartValues";
inline constexpr char SpeedTest[] = "OpSpeedTest";
inline constexpr char Build5309[] = "OpBuild5309";
inline constexpr char BuildVX[] = "OpBuildVX";
inline constexpr char BuildCurrent[] = "OpBuildCurrent";
inline constexpr char BuildFrequency[] = "OpBuildFrequency";
inline constexpr char BuildVoltage[] = "OpBuildVoltage";
inline constexpr char CalibratorRTC[] = "OpCalibratorRTC";
inline constexpr char FlashTest[] = "OpFlashTest";
inline constexpr char Verify[] = "OpVerify";
inline constexpr char ClearPasswords[] = "OpClearPasswords";
inline constexpr char Coefficients[] = "OpCoefficients";
inline constexpr char Compare[] = "OpCompare";
inline constexpr char TestOperations[] = "OpTestOperations";
// The model 17 menu.
inline constexpr char Journals[] = "M17Journals";
inline constexpr char ClockCorrection[] = "M17ClockCorrection";
inline constexpr char Tariffs[] = "M17Tariffs";
inline constexpr char CurveConfig[] = "M17CurveConfig";
inline constexpr char SensorConfig[] = "M17SensorConfig";
inline constexpr char CurveView[] = "M17CurveView";
inline constexpr char SyncTime[] = "M17SyncTime";
inline constexpr char SyncTimeBroadcast[] = "M17SyncTimeBroadcast";
// The reset menu.
inline constexpr char DropEnergy[] = "DropEnergy";
inline constexpr char DropImpulses[] = "DropImpulses";
inline constexpr char DropLatchTU[] = "DropLatchTU";
inline constexpr char DropProcessor[] = "DropProcessor";
// Command buttons.
inline constexpr char TelecontrolButton[] = "MOpTele";
inline constexpr char SetpointsButton[] = "MOpStatus";
inline constexpr char MonitorButton[] = "MOpMonitor";

}  // namespace pw::item
