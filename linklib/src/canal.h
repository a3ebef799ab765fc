// An open canal and the table of open canals.
//
// Handles are opaque numbers handed out by the library, never raw
// descriptors: Linux reuses a descriptor number as soon as it is closed, and
// a stale handle must never reach a canal opened later. A canal lives in a
// shared_ptr, so closing it while another thread is inside an exchange only
// unregisters it; its line is closed when that exchange lets go.
//
// A canal is the slot the exports read and set (speed, modes, time-outs,
// statistics, the lock) and a backend that does the work on its line
// (canal_backend.h).
// Any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "canal_backend.h"
#include "io5309.h"
#include "lock_event.h"

namespace io5309 {

constexpr uint32_t kMaxCanals = 10;
constexpr uint32_t kDefaultReadTimeout = 600;
constexpr uint32_t kRadioReadTimeout = 1500;
constexpr uint32_t kWriteTimeout = 5000;
constexpr uint32_t kReadPerByteMs = 50;

// Statistics counters are updated inside the canal's exclusion but may be
// read by any thread at any time: every access is atomic on the plain
// 32-bit fields, so the public layout stays 29 x u32.
inline void statAdd(uint32_t &counter, uint32_t n = 1) { __atomic_fetch_add(&counter, n, __ATOMIC_RELAXED); }
inline void statSet(uint32_t &counter, uint32_t value) { __atomic_store_n(&counter, value, __ATOMIC_RELAXED); }

struct Canal {
    explicit Canal(PortHandle h) : handle(h) {}

    const PortHandle handle;
    // Set once at open, before the canal is registered.
    std::unique_ptr<CanalBackend> backend;
    LockEvent lock{true};
    std::atomic<bool> closed{false};

    std::atomic<uint32_t> speed{0};
    std::atomic<uint32_t> port{0};
    std::atomic<uint32_t> modeRTS{RTS_NONE};
    std::atomic<uint32_t> statusLineAddress{0x3FD};
    std::atomic<uint32_t> modemStatusAddress{0x3FE};
    std::atomic<uint8_t> transmitterEmptyMask{0x40};
    uint32_t canalType = CANAL_DIRECT;
    std::atomic<uint32_t> retryRead{0};
    uint8_t radioModem = 0;
    char portName[16] = {};
    // A network canal's pipe path: two canals of one port number are one
    // canal only when they also go to the same pipe.
    std::string pipePath;
    char eventName[16] = {};
    std::atomic<uint32_t> readTimeoutConstant{kDefaultReadTimeout};
    std::atomic<uint32_t> writeTimeoutConstant{kWriteTimeout};
    std::atomic<uint32_t> waitDcdCount{1500};
    std::atomic<uint32_t> clientCount{1};
    std::atomic<DirectAccessRead> directRead{nullptr};

    // The time-outs in force on the line (what "applying the time-outs"
    // or comSetTimeOut2 set last).
    std::atomic<uint32_t> osReadConstant{kDefaultReadTimeout};
    std::atomic<uint32_t> osReadPerByte{kReadPerByteMs};
    std::atomic<uint32_t> osWriteConstant{kWriteTimeout};

    PortStatistics stats{};

    // The request last sent, so an echo of it is never taken for a reply.
    std::array<uint8_t, 18> lastRequest{};
    bool hasLastRequest = false;
};

using CanalPtr = std::shared_ptr<Canal>;

// Registered canal of a handle, or null.
CanalPtr findCanal(PortHandle handle);
// The open canal that an open of this port number (and, for a network
// canal, pipe path) re-uses, or null. Serial and network canals never
// share a slot.
CanalPtr findCanalByPort(uint32_t port, bool network = false, const std::string &pipePath = {});
// Registers in the lowest free slot; false when all ten are taken.
bool registerCanal(const CanalPtr &canal);
// Removes from the table; returns the canal that was registered, or null.
CanalPtr unregisterCanal(PortHandle handle);
uint32_t openCanalCount();

// A fresh handle that no open canal or raw port uses.
PortHandle newHandle();

// Raw ports from __comOpenDevice: not in the table, but closable.
PortHandle addRawPort(std::unique_ptr<CanalBackend> line);
std::shared_ptr<CanalBackend> rawPort(PortHandle handle);  // null when unknown
// Forgets a raw port (its line closes when the last user lets go); false
// when the handle is not one.
bool removeRawPort(PortHandle handle);

// Serialises table changes made by open and close.
std::mutex &openCloseMutex();

}  // namespace io5309
