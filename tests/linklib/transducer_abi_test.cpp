// The shared library exports every transducer command by its name.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(TransducerAbi, ExportsEveryCommandByName) {
    // RTLD_NOW resolves every symbol while loading, so a library with an unresolved reference
    // fails here and dlerror() gives the reason. RTLD_LOCAL keeps its symbols out of the global
    // scope for later loads.
    void *lib = dlopen(IO5309_SHARED_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // Each entry must resolve through dlsym by its plain name, so the command functions and the
    // conversion helpers have to be exported under unmangled names.
    const char *exported[] = {
        "ipcGetType", "ipcGetVersion", "ipcCheckPresent", "Is5309Model17Ver10", "Is5309Model18",
        "Is5309Model20", "ipcGetKpp1", "ipcGetAddress", "ipcSetAddress", "ipcChangeAddress",
        "ipcSetPasswordStatus", "ipcSetPasswordDrop", "ipcXClearPassword", "ipcXGetInsideData",
        "ipcSetSpeed", "ipcSetSpeedForAll", "ipcSetCanalSpeed", "ipcGetData", "ipcGetRealData",
        "ipcGetEnergy", "ipcGetFixData", "ipcGetFixDataTM", "ipcGetError", "ipcGetTU",
        "ipcClearError", "ipcClearRegTU", "ipcFixData", "ipcFixDataTM", "ipcSetTimeForFixData",
        "ipcBreakTimeForFixData", "ipcDropCountEnergy", "ipcDropCountImpuls", "ipcSetTU",
        "ipcSetTU18", "ipcGetStatus", "ipcSetStatus", "ipcSetSetting", "ipcSetConfig",
        "ipcGetConfig", "ipcSetPowerPeriod", "ipcGetPowerPeriod", "ipcSetTime",
        "ipcGetTimeCurrent", "ipcGetTimePowerON", "ipcGetTimePowerOFF", "ipcSetSeason",
        "ipcGetSeason",
        // Decoding and conversions, used with the commands.
        "datCheckDataMask", "datGetDataSize", "datGetRealDataSize", "datGetTrueData",
        "datGetTrueCurrent", "datGetTrueVoltage", "datGetTruePowerActive",
        "datGetTruePowerReactive", "datGetTrueMagazinePower", "datGetTrueFreq",
        "datGetTrueAnalogCurrent", "datGetUnRealAnalogCurrent", "datGetUnRealCurrent",
        "datGetUnRealVoltage", "datGetUnRealPower", "datGetCosFi", "datGetCosFi2",
        "datGetTrueCurrentForCurve", "datGetTrueVoltageForCurve", "datGetRangeForCurveValue",
        "xSensorTimeSysTime", "xSysTimeSensorTime", "xTime1970SysTime", "xSensorTimeTime1970",
        "xSysSeasonSensorSeason", "xSensorSeasonSysSeason", "xSensorCurveRealCurve",
        "xSensorCrashCurveRealCrashCurve", "xCOMSpeedSensorSpeed", "xStatusTypeFromSensorModel",
        "xStatusCountFromType", "xStatusSizeFromNumber", "xStatusSizeFromType",
        "xDataSizeFromFramesType", "xFramesTypeFromDataSize", "xCheckClearMagazine",
    };
    // EXPECT rather than ASSERT, so one run reports every missing name, each tagged with the name
    // that failed.
    for (const char *name : exported) EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // The helpers behind them stay inside.
    EXPECT_EQ(dlsym(lib, "_ZN6io530924decodeTransducerIdentityEPKhP10SensorType"), nullptr);
    // The mangled helper checked just above must not resolve, so the export list is the whole
    // public surface. The handle is closed only after all lookups.
    dlclose(lib);
}

}  // namespace
