// The shared library exports exactly its C interface.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(Abi, ExportsByNameAndHidesTheRest) {
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here with dlerror's
    // text, and RTLD_LOCAL keeps the library's symbols out of the global scope.
    void *lib = dlopen(IO5309_SHARED_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // Each C entry point must resolve under its plain, unmangled name, the underscore-prefixed
    // ones included; a missing one is reported by name.
    const char *exported[] = {
        "comOpenDevice",
        "__comOpenDevice",
        "comCloseDevice",
        "comFindPortFree",
        "comGetFirstFree",
        "comGetFree",
        "_IsComUsed",
        "comGetSpeed",
        "comSetSpeed",
        "comSetSpeed2",
        "comSetModeRTS",
        "comGetModeRTS",
        "comGetCanalMode",
        "comGetRadioModem",
        "comGetPortNumber",
        "comGetWaitDCD",
        "comGetRetryRead",
        "comGetClientCount",
        "comSetWaitDCD",
        "comSetRetryRead",
        "comSetCanalMode",
        "comSetMaskRTS",
        "comSetStatLine",
        "comSetFuncDirectAccess",
        "comSetTimeOutConstant",
        "comSetTimeOut2",
        "comGetPortName",
        "comGetNameEvent",
        "comGetStatIO",
        "comSetZeroStatIO",
        "portGetCount",
        "comWaitEvent",
        "comSetEvent",
        "comResetEvent",
        "portDirectRead",
        "portDirectWrite",
        "comGetModemStatus",
        "_comSendData",
        "_comReadData",
        "mdOutString",
        "mdOutStringCR",
        "comSetPortPath",
        "comGetPortPath",
        "ipcCmdRun",
        "cmdRunDevice",
        "_MakeParametrs",
        "errGetLastError",
        "errClear",
        "errGetTextError",
        "errGetTextErrorOEM",
        "errGetTextErrorUtf8",
        "xSetDLLConfig",
        "xSetSleepHook",
        "xSetTraceHook",
        "sysCheckNT",
        "sysCheckNetwork",
        "sysGetMemSize",
        "comCheckDevice",
        "comCheckDeviceSpeed",
        "comCheckDeviceAllSpeed",
        "comCheckDeviceAllSpeedSingle",
        "comSetNetworkPort",
        "comSetNetworkKey",
        "comGetStatIOCopy",
    };
    for (const char *name : exported) EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // Two internal C++ functions, looked up by their mangled names, must not resolve, so symbols
    // outside the C interface stay out of the dynamic table.
    for (const char *hidden : {"_ZN6io53098frameCrcEPKhm", "_ZN6io530912setLastErrorEj"})
        EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;
    dlclose(lib);
}

}  // namespace
