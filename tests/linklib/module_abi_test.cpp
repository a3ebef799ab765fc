// The shared library exports every module function by its name.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// RTLD_NOW resolves every undefined symbol at load time, so a library with a missing dependency
// fails here instead of at a later call. RTLD_LOCAL keeps its symbols out of the global namespace.
// On a failed load, dlerror's text is printed.
TEST(ModuleAbi, EveryModuleFunctionIsExported) {
    void *lib = dlopen(IO5309_SHARED_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // Names are looked up by their exact plain spelling, so each export needs an unmangled name. A
    // module function added to the library must also be added to this list.
    const char *exported[] = {
        "kvGetInfo",
        "kvGetType",
        "kvGetAddress",
        "kvSetAddress",
        "kvChangeAddress",
        "kvSetPassword",
        "usoResetStatus",
        "vxGetType",
        "vxGetStatus",
        "vxSetAddress",
        "vxGetAddress",
        "vxResetStatus",
        "vxGetInfo",
        "vxGetDOut",
        "vxSetDOut",
        "vxSetDOutCfg",
        "vxGetDOutCfg",
        "vxSetDOutTime",
        "vxGetDOutTime",
        "vx7302GetDIn",
        "vx7302GetICount",
        "vx7302GetData",
        "vx7302ClearICount",
        "vx7302SetModeSense",
        "vx7302SetContactNoise",
        "vx7302GetContactNoise",
        "vx7302GetTimeNoise",
        "vxNew7302GetTimeNoise",
        "vx7302FixData",
        "vx7302GetFixedData",
        "vxGetConfig7307",
        "vxSetConfig7307",
        "vxGet7307Data",
        "vx7307Activate",
        "vxGetDACValue",
        "vxGetRealValue",
        "vxGet7310Data",
        "vxGet7310Config",
        "vxSet7310Config",
        "vx7310ResetStatus",
        "vx7310CalibratorRun",
        "vx7310CalibratorStop",
        "vx7310WriteTableBlock",
        "vx7310ReadTableBlock",
        "vx7310WriteTableInfo",
        "vx7310ReadTableInfo",
        "vx7310WriteTableEnd",
        "vxGetConfig7311",
        "vxSetConfig7311",
        "vxSet7311Text",
        "vxDisplayClear7311",
        "vxDisplayBlink7311",
        "vx7318Init",
        "vx7318GetSensorCount",
        "vx7318GetTemperature",
        "vx7318GetTemperature2",
        "vx7318TCalibrator",
        "vx7318TCalibrator2Run",
        "vx7318TCalibrator2Stop",
        "vx7318GetSIM",
        "vxGet7320Data",
        "vxGetCountPosition",
        "vxSetCountPosition",
        "vx7351Start",
        "vx7351GetData",
        "vx7354SetDiapason",
        "vx7354SetShiftZero",
        "vx7354GetData",
    };
    // Each missing symbol fails on its own and prints its name, so one run reports every absent
    // export before the handle is closed.
    for (const char *name : exported) EXPECT_NE(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

}  // namespace
