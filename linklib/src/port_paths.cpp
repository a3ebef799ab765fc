// COM1..COM10 map to device paths: a path set by comSetPortPath, else the
// environment variable IO5309_COM<n>, else /dev/ttyS<n-1>.
#include "port_paths.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "io5309.h"

namespace io5309 {
namespace {

constexpr size_t kPathMax = 4096;
std::mutex gMutex;
// Returned by comGetPortPath: stays valid until that port is set again.
std::array<std::array<char, kPathMax>, 10> gPaths{};
std::array<bool, 10> gSet{};

void defaultPath(uint32_t port, char *out) {
    const std::string var = "IO5309_COM" + std::to_string(port);
    const char *env = std::getenv(var.c_str());
    if (env && *env && std::strlen(env) < kPathMax)
        std::strcpy(out, env);
    else
        std::snprintf(out, kPathMax, "/dev/ttyS%u", port - 1);
}

}  // namespace

std::string portPath(uint32_t port) {
    if (port < 1 || port > 10) return {};
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gSet[port - 1]) defaultPath(port, gPaths[port - 1].data());
    return gPaths[port - 1].data();
}

}  // namespace io5309

using namespace io5309;

extern "C" int comSetPortPath(uint32_t port, const char *path) {
    if (port < 1 || port > 10) return 0;
    std::lock_guard<std::mutex> lock(gMutex);
    if (!path || !*path) {  // back to the default
        gSet[port - 1] = false;
        return 1;
    }
    if (std::strlen(path) >= kPathMax) return 0;
    std::strcpy(gPaths[port - 1].data(), path);
    gSet[port - 1] = true;
    return 1;
}

extern "C" const char *comGetPortPath(uint32_t port) {
    if (port < 1 || port > 10) return nullptr;
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gSet[port - 1]) defaultPath(port, gPaths[port - 1].data());
    return gPaths[port - 1].data();
}
