// The table of open canals (ten slots) and the raw ports of __comOpenDevice.
#include <map>
#include <mutex>

#include "canal.h"

namespace io5309 {
namespace {

// Keeps the process-wide registry of open canals: a fixed array of kMaxCanals slots plus a map of
// raw ports keyed by handle, all guarded by gTableMutex. Handles come from one counter shared by
// slots and raw ports, so a handle never names both a canal and a raw port. Lookups hand out
// shared pointers, so a caller keeps a canal or port alive after it has been removed from the
// table. openCloseMutex is a separate lock that nothing in this file takes.
std::mutex gTableMutex;
std::array<CanalPtr, kMaxCanals> gSlots;
std::map<PortHandle, std::shared_ptr<CanalBackend>> gRawPorts;
// Handles start at 0x100 and wrap back to 0x100, so values below 0x100 are never issued.
int32_t gNextHandle = 0x100;

// The caller must already hold gTableMutex. Both tables are checked, so a handle stays unique
// across canals and raw ports.
bool handleInUse(PortHandle h) {
    if (gRawPorts.count(h)) return true;
    for (const auto &slot : gSlots)
        if (slot && slot->handle == h) return true;
    return false;
}

}  // namespace

// This is a function-local static, built on first use and distinct from gTableMutex.
std::mutex &openCloseMutex() {
    static std::mutex m;
    return m;
}

CanalPtr findCanal(PortHandle handle) {
    // An invalid handle returns before the lock is taken.
    if (handle == IO5309_INVALID_HANDLE) return nullptr;
    std::lock_guard<std::mutex> lock(gTableMutex);
    for (const auto &slot : gSlots)
        if (slot && slot->handle == handle) return slot;
    return nullptr;
}

// A slot matches when its port and its network-ness agree. Only network canals also compare
// pipePath, so a serial canal ignores the path argument.
CanalPtr findCanalByPort(uint32_t port, bool network, const std::string &pipePath) {
    std::lock_guard<std::mutex> lock(gTableMutex);
    for (const auto &slot : gSlots) {
        if (!slot || slot->port != port) continue;
        const bool slotNetwork = slot->canalType == CANAL_NETWORK;
        if (slotNetwork == network && (!network || slot->pipePath == pipePath)) return slot;
    }
    return nullptr;
}

// The canal goes into the first empty slot, and the call returns false when every slot is taken.
// Duplicate handles are not checked.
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

// After INT32_MAX is handed out, the counter resets to 0x100. Any value still held is skipped and
// the loop tries the next.
PortHandle newHandle() {
    std::lock_guard<std::mutex> lock(gTableMutex);
    for (;;) {
        const PortHandle h = gNextHandle;
        gNextHandle = (gNextHandle == INT32_MAX) ? 0x100 : gNextHandle + 1;
        if (!handleInUse(h)) return h;
    }
}

// The handle is chosen under one hold of the lock and stored under a second.
PortHandle addRawPort(std::unique_ptr<CanalBackend> line) {
    const PortHandle h = newHandle();
    std::lock_guard<std::mutex> lock(gTableMutex);
    gRawPorts[h] = std::move(line);
    return h;
}

std::shared_ptr<CanalBackend> rawPort(PortHandle handle) {
    std::lock_guard<std::mutex> lock(gTableMutex);
    auto it = gRawPorts.find(handle);
    return it == gRawPorts.end() ? nullptr : it->second;
}

bool removeRawPort(PortHandle handle) {
    // This is declared before lock_guard so that it is destroyed after the lock is released. The
    // backend's destructor therefore runs outside the table lock.
    std::shared_ptr<CanalBackend> line;  // closes outside the table's lock
    std::lock_guard<std::mutex> lock(gTableMutex);
    auto it = gRawPorts.find(handle);
    if (it == gRawPorts.end()) return false;
    line = std::move(it->second);
    gRawPorts.erase(it);
    return true;
}

}  // namespace io5309
