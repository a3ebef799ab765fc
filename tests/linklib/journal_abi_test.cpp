// The shared library exports every journal, curve and tariff call by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(JournalAbi, ExportsEveryCallByName) {
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather than
    // at a later call.
    void *lib = dlopen(IO5309_SHARED_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const char *exported[] = {
        "ipcMGetInfo",
        "ipcMGetInfo2",
        "ipcMGetInfoSize",
        "ipcMGetClearLevel",
        "_ipcMClear",
        "ipcMClear",
        "ipcMClearAll",
        "ipcMRead",
        "ipcMReadEx",
        "ipcMReadWork",
        "ipcMFreeBuffer",
        "ipcMWrite",
        "ipcMWriteSized",
        "ipcMGetFrames",
        "ipcMGetCrash",
        "ipcMGetAccessFlesh",
        "ipcSetConfigFrames",
        "ipcGetConfigFrames",
        "ipcSetStopWriteCurveMask",
        "ipcGetStopWriteCurveMask",
        "ipcGetFormCurve",
        "ipcRestoreCrashCurve",
        "ipcGetSensorState",
        "ipcGetExtendCurveParam",
        "ipcReadTariff",
        "ipcFreeTariff",
        "ipcWriteTariff",
        "ipcSetOneTariff",
        "_ipcMTClear",
        "ipcMTClear",
        "ipcMTSetDayException",
        "ipcMTGetDayException",
        "ipcSetTaxZone",
        "ipcGetTaxZone",
        "ipcGetTaxCount",
    };
    // Each name is looked up unmangled, as plain C functions are exported.
    for (const char *name : exported) EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // The helpers behind them stay inside.
    EXPECT_EQ(dlsym(lib, "_ZN6io53097journal13recordsToReadEPKh"), nullptr);
    // Releases the handle from dlopen once all lookups are done.
    dlclose(lib);
}

}  // namespace
