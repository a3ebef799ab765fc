// The table of open canals (ten slots) and the raw ports of __comOpenDevice.
#include <map>
#include <mutex>

#include "canal.h"
#include "serial_port.h"
#include "pwportio.h"

namespace io5309 {
namespace {

std::mutex gTableMutex;
std::array<CanalPtr, kMaxCanals> gSlots;
std::map<PortHandle, int> gRawPorts;
int32_t gNextHandle = 0x100;

bool handleInUse(PortHandle h) {
    if (gRawPorts.count(h)) return true;
    for (const auto &slot : gSlots)
        if (slot && slot->handle == h) return true;
    return false;
}

}  // namespace

Canal::~Canal() {
    pwportioUnbindPort(fd);
    serial::closePort(fd);
}

std::mutex &openCloseMutex() {
    static std::mutex m;
    return m;
}

CanalPtr findCanal(PortHandle handle) {
    if (handle == IO5309_INVALID_HANDLE) return nullptr;
    std::lock_guard<std::mutex> lock(gTableMutex);
    for (const auto &slot : gSlots)
        if (slot && slot->handle == handle) return slot;
    return nullptr;
}

CanalPtr findCanalByPort(uint32_t port) {
    std::lock_guard<std::mutex> lock(gTableMutex);
    for (const auto &slot : gSlots)
        if (slot && slot->port == port) return slot;
    return nullptr;
}

bool registerCanal(const CanalPtr &canal) {
    std::lock_guard<std::mutex> lock(gTableMutex);
    for (auto &slot : gSlots) {
        if (!slot) {
            slot = canal;
            return true;
        }
    }
    return false;
}

CanalPtr unregisterCanal(PortHandle handle) {
    std::lock_guard<std::mutex> lock(gTableMutex);
    for (auto &slot : gSlots) {
        if (slot && slot->handle == handle) {
            CanalPtr canal = std::move(slot);
            slot.reset();
            return canal;
        }
    }
    return nullptr;
}

uint32_t openCanalCount() {
    std::lock_guard<std::mutex> lock(gTableMutex);
    uint32_t n = 0;
    for (const auto &slot : gSlots)
        if (slot) ++n;
    return n;
}

PortHandle newHandle() {
    std::lock_guard<std::mutex> lock(gTableMutex);
    for (;;) {
        const PortHandle h = gNextHandle;
        gNextHandle = (gNextHandle == INT32_MAX) ? 0x100 : gNextHandle + 1;
        if (!handleInUse(h)) return h;
    }
}

PortHandle addRawPort(int fd) {
    const PortHandle h = newHandle();
    std::lock_guard<std::mutex> lock(gTableMutex);
    gRawPorts[h] = fd;
    return h;
}

int rawPortFd(PortHandle handle) {
    std::lock_guard<std::mutex> lock(gTableMutex);
    auto it = gRawPorts.find(handle);
    return it == gRawPorts.end() ? -1 : it->second;
}

bool removeRawPort(PortHandle handle, int *fd) {
    std::lock_guard<std::mutex> lock(gTableMutex);
    auto it = gRawPorts.find(handle);
    if (it == gRawPorts.end()) return false;
    *fd = it->second;
    gRawPorts.erase(it);
    return true;
}

int anyDescriptor(PortHandle handle) {
    if (CanalPtr canal = findCanal(handle)) return canal->fd;
    return rawPortFd(handle);
}

}  // namespace io5309
