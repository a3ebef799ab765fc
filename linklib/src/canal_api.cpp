// Exported canal operations: open and close, line settings, slot fields,
// the lock event, raw transfer and modem text.
#include <errno.h>

#include <cstdio>
#include <cstring>

#include "canal.h"
#include "errors.h"
#include "io5309.h"
#include "io5309_protocol.h"
#include "net/net_canal.h"
#include "pwportio.h"
#include "serial_canal.h"
#include "settings.h"
#include "sleep.h"

namespace io5309 {
namespace {

// Accepted rates for comSetSpeed; comSetSpeed2 does not check against this list.
constexpr uint32_t kAcceptedSpeeds[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 76600, 115200};
constexpr uint32_t kSpeedChangePauseMs = 50;

// Linear scan of kAcceptedSpeeds; any rate not listed exactly, such as 14400, gives false.
bool acceptedSpeed(uint32_t speed) {
    for (uint32_t s : kAcceptedSpeeds)
        if (s == speed) return true;
    return false;
}

// Line status register address of a port's UART (base + 5); the modem
// status register follows it.
uint32_t lineStatusAddress(uint32_t port) {
    // Ports other than 2, 3 and 4, including 1 and any unknown number, get the port 1 address.
    // Port 3, for example, gives 0x3ED, and openRegistered then stores 0x3EE as its modem status
    // address.
    switch (port) {
        case 2:
            return 0x2FD;
        case 3:
            return 0x3ED;
        case 4:
            return 0x2ED;
        default:
            return 0x3FD;
    }
}

// A network canal: no line, RTS mode 3, its port number only stored.
PortHandle openNetwork(uint32_t port, uint32_t speed, const PipePath &path, const char *pipePath) {
    // This check runs before a backend is opened, so a full table touches no pipe. registerCanal
    // is still checked below.
    if (openCanalCount() >= kMaxCanals) {
        errno = EMFILE;
        return IO5309_INVALID_HANDLE;
    }
    // The handle is taken before the backend opens, so a failed open uses up that handle number.
    // The Canal is then freed with its backend when this function returns.
    auto canal = std::make_shared<Canal>(newHandle());
    canal->speed = speed;
    canal->port = port;
    canal->modeRTS = RTS_NONE;
    canal->canalType = CANAL_NETWORK;
    canal->pipePath = pipePath;
    std::snprintf(canal->portName, sizeof canal->portName, "%s", networkPortName(path).c_str());
    canal->backend = openNetworkCanal(*canal, path);
    if (!canal->backend) return IO5309_INVALID_HANDLE;
    if (!registerCanal(canal)) {
        errno = EMFILE;
        return IO5309_INVALID_HANDLE;
    }
    return canal->handle;
}

// Runs under openCloseMutex, from comOpenDevice, once no open canal already uses the port.
PortHandle openRegistered(uint32_t port, uint32_t speed, uint32_t canalType, uint32_t modeRTS) {
    if (!portAvailable(port)) {
        errno = EACCES;
        return IO5309_INVALID_HANDLE;
    }
    // modeRTS must lie in RTS_SYSTEM..RTS_NONE; comSetModeRTS applies the same range.
    if (modeRTS < RTS_SYSTEM || modeRTS > RTS_NONE) {
        setLastError(errBadParameter);
        errno = EINVAL;
        return IO5309_INVALID_HANDLE;
    }
    if (openCanalCount() >= kMaxCanals) {  // no free slot: leave the line alone
        errno = EMFILE;
        return IO5309_INVALID_HANDLE;
    }
    auto canal = std::make_shared<Canal>(newHandle());
    canal->speed = speed;
    canal->port = port;
    canal->modeRTS = modeRTS;
    canal->statusLineAddress = lineStatusAddress(port);
    canal->modemStatusAddress = lineStatusAddress(port) + 1;
    canal->canalType = canalType;
    // A radio canal gets the longer 1500 ms read constant; every other type gets 600 ms.
    canal->radioModem = canalType == CANAL_RADIO ? 1 : 0;
    canal->readTimeoutConstant = canal->radioModem ? kRadioReadTimeout : kDefaultReadTimeout;
    canal->directRead = portDirectRead;
    std::snprintf(canal->portName, sizeof canal->portName, "COM%u", port);

    // Opened and configured before the canal becomes visible: a failure
    // releases the line with the canal, and no slot is left behind.
    canal->backend = openSerialCanal(*canal);
    if (!canal->backend) return IO5309_INVALID_HANDLE;
    if (!registerCanal(canal)) {
        errno = EMFILE;
        return IO5309_INVALID_HANDLE;
    }
    return canal->handle;
}

// Probes by opening the port as a raw direct port and closing it at once. comCloseDevice returns 0
// for a raw port, so its result is not checked. Not called under openCloseMutex, which
// comCloseDevice takes itself.
bool canOpen(uint32_t port) {
    const PortHandle h = __comOpenDevice(port, CANAL_DIRECT);
    if (h == IO5309_INVALID_HANDLE) return false;
    comCloseDevice(h);
    return true;
}

}  // namespace
}  // namespace io5309

using namespace io5309;

extern "C" PortHandle comOpenDevice(uint32_t port, uint32_t speed, uint32_t canalType, uint32_t modeRTS,
                                    const char *pipePath) {
    // The pipe path is parsed before the mutex is taken. A malformed path fails with EINVAL and
    // never touches the table.
    const bool network = canalType == CANAL_NETWORK;
    PipePath path;
    if (network && !parsePipePath(pipePath, &path)) {
        errno = EINVAL;
        return IO5309_INVALID_HANDLE;
    }
    std::lock_guard<std::mutex> lock(openCloseMutex());
    // A second open of the same port returns the first canal's handle and adds one to clientCount.
    // For network canals, the pipe path must match as well.
    if (CanalPtr existing = findCanalByPort(port, network, network ? pipePath : "")) {
        existing->clientCount.fetch_add(1);
        return existing->handle;
    }
    if (network) return openNetwork(port, speed, path, pipePath);
    return openRegistered(port, speed, canalType, modeRTS);
}

// Returns 1 on success; on failure returns 0 and sets errBadParameter.
extern "C" int comSetNetworkPort(const char *pipeName, uint32_t port) {
    if (!setNetworkPort(pipeName, port)) {
        setLastError(errBadParameter);
        return 0;
    }
    return 1;
}

extern "C" int comSetNetworkKey(const char *identity, const uint8_t *key, uint32_t length) {
    if (!setNetworkKey(identity, key, length)) {
        setLastError(errBadParameter);
        return 0;
    }
    return 1;
}

// Raw ports stay out of the canal table, so they do not count against kMaxCanals and findCanal
// never sees them. Network canals cannot be opened this way.
extern "C" PortHandle __comOpenDevice(uint32_t port, uint32_t canalType) {
    if (canalType == CANAL_NETWORK) {
        errno = ENOSYS;
        return IO5309_INVALID_HANDLE;
    }
    if (!portAvailable(port)) {
        errno = EACCES;
        return IO5309_INVALID_HANDLE;
    }
    std::unique_ptr<CanalBackend> line = openSerialPort(port, canalType);
    if (!line) return IO5309_INVALID_HANDLE;
    return addRawPort(std::move(line));
}

extern "C" int comCloseDevice(PortHandle handle) {
    // Unregistering happens first, under the table mutex, so no new findCanal returns this canal.
    // Exchanges already holding the shared_ptr keep it alive.
    std::lock_guard<std::mutex> lock(openCloseMutex());
    if (CanalPtr canal = unregisterCanal(handle)) {
        // Waiters on the lock wake up and find the canal closed; the
        // line closes when the last exchange lets go of the canal.
        canal->closed.store(true);
        canal->lock.set();
        return 1;
    }
    // A handle that is neither a canal nor a raw port falls through here harmlessly.
    removeRawPort(handle);
    return 0;  // only ports this library opened are ever closed
}

extern "C" uint32_t comFindPortFree(void) {
    // Tries ports 1 to 10 in order and returns the first that opens, or 0 when none does.
    for (uint32_t port = 1; port <= kMaxCanals; ++port)
        if (canOpen(port)) return port;
    return 0;
}

extern "C" uint32_t comGetFirstFree(void) { return comFindPortFree(); }

// ports may be null, which only counts. Otherwise it needs room for up to count entries. Example:
// count 3 with ports 1 and 3 free writes ports[0]=1 and ports[1]=3, and returns 2. Ports above 10
// are never tried.
extern "C" uint32_t comGetFree(uint32_t *ports, uint32_t count) {
    uint32_t found = 0;
    for (uint32_t port = 1; port <= count && port <= kMaxCanals; ++port) {
        if (!canOpen(port)) continue;
        if (ports) ports[found] = port;
        ++found;
    }
    return found;
}

// Returns 1 exactly when portAvailable(port) is true.
extern "C" int _IsComUsed(uint32_t port) { return portAvailable(port) ? 1 : 0; }

extern "C" uint32_t comGetSpeed(PortHandle handle) {
    // Asks the line for its speed instead of reading the stored slot value. It tries a registered
    // canal first, then a raw port, and gives 0 for an unknown handle.
    if (CanalPtr canal = findCanal(handle)) return canal->backend->speed();
    const std::shared_ptr<CanalBackend> line = rawPort(handle);
    return line ? line->speed() : 0;
}

extern "C" int comSetSpeed(PortHandle handle, uint32_t speed) {
    CanalPtr canal = findCanal(handle);
    if (!canal) return 0;
    if (!acceptedSpeed(speed)) {
        setLastError(errBadParameter);
        return 0;
    }
    // The slot speed is updated only after the line accepted the new rate. The time-outs are then
    // reapplied for it. The 50 ms pause follows whether or not that succeeded.
    if (!canal->backend->setSpeed(speed)) return 0;
    canal->speed = speed;
    const bool ok = canal->backend->applyTimeouts(*canal);
    sleepMs(kSpeedChangePauseMs);
    return ok ? 1 : 0;
}

// Unlike comSetSpeed, this takes any rate the backend accepts. It neither reapplies the time-outs
// nor pauses.
extern "C" int comSetSpeed2(PortHandle handle, uint32_t speed) {
    CanalPtr canal = findCanal(handle);
    if (!canal || !canal->backend->setSpeed(speed)) return 0;
    canal->speed = speed;
    return 1;
}

extern "C" int comSetModeRTS(PortHandle handle, uint32_t mode) {
    CanalPtr canal = findCanal(handle);
    if (!canal) return 0;
    if (mode < RTS_SYSTEM || mode > RTS_NONE) {
        setLastError(errBadParameter);
        return 0;
    }
    // The slot is updated before the backend call, and the backend's result is not checked, so
    // this returns 1 even if the line refused the mode.
    canal->modeRTS = mode;
    canal->backend->applyModeRts(*canal, mode);
    return 1;
}

// Each getter returns 0 for an unknown handle, which cannot be told apart from a stored 0.
#define SLOT_GETTER(name, field)                                \
    extern "C" uint32_t name(PortHandle handle) {               \
        CanalPtr canal = findCanal(handle);                     \
        return canal ? static_cast<uint32_t>(canal->field) : 0; \
    }
SLOT_GETTER(comGetModeRTS, modeRTS)
SLOT_GETTER(comGetCanalMode, canalType)
SLOT_GETTER(comGetRadioModem, radioModem)
SLOT_GETTER(comGetPortNumber, port)
SLOT_GETTER(comGetWaitDCD, waitDcdCount)
SLOT_GETTER(comGetRetryRead, retryRead)
SLOT_GETTER(comGetClientCount, clientCount)
#undef SLOT_GETTER

extern "C" int comSetWaitDCD(PortHandle handle, uint32_t count) {
    CanalPtr canal = findCanal(handle);
    if (!canal) return 0;
    canal->waitDcdCount = count;
    return 1;
}

extern "C" int comSetRetryRead(PortHandle handle, uint32_t count) {
    CanalPtr canal = findCanal(handle);
    if (!canal) return 0;
    canal->retryRead = count;
    return 1;
}

// Changing the canal type after open is not supported; this always returns 0.
extern "C" int comSetCanalMode(PortHandle, uint32_t) { return 0; }

extern "C" int comSetMaskRTS(PortHandle handle, uint32_t mask) {
    CanalPtr canal = findCanal(handle);
    if (!canal) return 0;
    // Only the low byte is kept. waitTransmitterEmpty treats the transmitter as empty when every
    // bit of this mask is set in the status byte.
    canal->transmitterEmptyMask = static_cast<uint8_t>(mask & 0xFF);
    return 1;
}

extern "C" int comSetStatLine(PortHandle handle, uint32_t address) {
    CanalPtr canal = findCanal(handle);
    if (!canal) return 0;
    // Only the low 16 bits are kept. waitCarrierFree reads the modem status at this address + 1.
    canal->statusLineAddress = address & 0xFFFF;
    return 1;
}

extern "C" int comSetFuncDirectAccess(PortHandle handle, DirectAccessRead function) {
    CanalPtr canal = findCanal(handle);
    if (!canal) return 0;
    canal->directRead = function;
    return 1;
}

extern "C" uint32_t comSetTimeOutConstant(PortHandle handle, uint32_t milliseconds) {
    CanalPtr canal = findCanal(handle);
    if (!canal) return 0;
    // The new constant stays stored even if applying it fails. Success returns the previous
    // constant, so a previous value of 0 looks like failure.
    const uint32_t previous = canal->readTimeoutConstant.exchange(milliseconds);
    return canal->backend->applyTimeouts(*canal) ? previous : 0;
}

extern "C" int comSetTimeOut2(PortHandle handle, uint32_t milliseconds) {
    CanalPtr canal = findCanal(handle);
    if (!canal) return 0;
    // These fields are written directly, with no backend call. A zero per-byte part makes
    // canalRead's time-out flat: with 800, an 18-byte read waits 800 ms rather than 800 + 18 × 50.
    canal->osReadConstant = milliseconds;
    canal->osReadPerByte = 0;
    canal->osWriteConstant = milliseconds;
    return 1;
}

extern "C" const char *comGetPortName(PortHandle handle) {
    CanalPtr canal = findCanal(handle);
    return canal ? canal->portName : nullptr;
}

extern "C" const char *comGetNameEvent(PortHandle handle) {
    CanalPtr canal = findCanal(handle);
    return canal ? canal->eventName : nullptr;
}

extern "C" PortStatistics *comGetStatIO(PortHandle handle) {
    CanalPtr canal = findCanal(handle);
    // Points into the canal's live counters, which other threads keep updating. comGetStatIOCopy
    // gives a copy.
    return canal ? &canal->stats : nullptr;
}

extern "C" int comGetStatIOCopy(PortHandle handle, PortStatistics *out) {
    CanalPtr canal = findCanal(handle);
    if (!canal || !out) return 0;
    // Copies word by word with atomic loads, so each counter is whole. The set as a whole is not
    // one instant, since counters may move between loads.
    const auto *from = reinterpret_cast<const uint32_t *>(&canal->stats);
    auto *to = reinterpret_cast<uint32_t *>(out);
    for (size_t i = 0; i < sizeof(PortStatistics) / sizeof(uint32_t); ++i)
        to[i] = __atomic_load_n(&from[i], __ATOMIC_RELAXED);
    return 1;
}

extern "C" int comSetZeroStatIO(PortHandle handle) {
    CanalPtr canal = findCanal(handle);
    if (!canal) return 0;
    auto *counters = reinterpret_cast<uint32_t *>(&canal->stats);
    for (size_t i = 0; i < sizeof(PortStatistics) / sizeof(uint32_t); ++i) statSet(counters[i], 0);
    return 1;
}

extern "C" uint32_t portGetCount(void) { return openCanalCount(); }

extern "C" uint32_t comWaitEvent(PortHandle handle, uint32_t milliseconds) {
    CanalPtr canal = findCanal(handle);
    if (!canal) return IO5309_WAIT_FAILED;
    // 0xFFFFFFFF means wait with no bound. comCloseDevice sets the lock, so such a waiter also
    // wakes when the canal closes.
    if (milliseconds == 0xFFFFFFFFu) {  // wait forever
        canal->lock.waitForever();
        return IO5309_WAIT_SIGNALLED;
    }
    return canal->lock.wait(std::chrono::milliseconds(milliseconds)) ? IO5309_WAIT_SIGNALLED : IO5309_WAIT_TIMEOUT;
}

extern "C" int comSetEvent(PortHandle handle) {
    CanalPtr canal = findCanal(handle);
    if (!canal) return 0;
    canal->lock.set();
    return 1;
}

extern "C" int comResetEvent(PortHandle handle) {
    CanalPtr canal = findCanal(handle);
    if (!canal) return 0;
    canal->lock.reset();
    return 1;
}

extern "C" uint8_t portDirectRead(uint32_t address) { return pwportioReadByte(address); }

extern "C" void portDirectWrite(uint32_t address, uint32_t value) {
    pwportioWriteByte(address, static_cast<uint8_t>(value & 0xFF));
}

extern "C" int comGetModemStatus(PortHandle handle, uint8_t *out) {
    CanalPtr canal = findCanal(handle);
    if (!canal || !out) return 0;
    // out must hold two bytes. out[0] is the modem status register; out[1] is read from one below
    // the stored line status address.
    out[0] = pwportioReadByte(canal->modemStatusAddress);
    out[1] = pwportioReadByte(canal->statusLineAddress - 1);
    return 1;
}

extern "C" int _comSendData(PortHandle handle, const uint8_t *bytes, uint32_t count) {
    CanalPtr canal = findCanal(handle);
    // A null buffer is accepted only with count 0. A short read or a read that got nothing gives
    // 0, like a failure.
    if (!canal || (!bytes && count)) return 0;
    return canal->backend->send(*canal, bytes, count) ? 1 : 0;
}

extern "C" int _comReadData(PortHandle handle, uint8_t *buffer, uint32_t count) {
    CanalPtr canal = findCanal(handle);
    if (!canal || (!buffer && count)) return 0;
    return canal->backend->read(*canal, buffer, count, nullptr) == ReadOutcome::Complete ? 1 : 0;
}

namespace {
// Sends the text without its terminator, plus a CR when withCR is set. If reply is given, it then
// reads exactly 10 bytes into it without adding a terminator. The outcome of that read is ignored,
// so only a failed send returns 0.
int outText(PortHandle handle, const char *text, char *reply, bool withCR) {
    CanalPtr canal = findCanal(handle);
    if (!canal || !text) return 0;
    std::string bytes(text);
    if (withCR) bytes += '\r';
    if (!canal->backend->send(*canal, reinterpret_cast<const uint8_t *>(bytes.data()),
                              static_cast<uint32_t>(bytes.size())))
        return 0;
    if (reply) canal->backend->read(*canal, reinterpret_cast<uint8_t *>(reply), 10, nullptr);
    return 1;
}
}  // namespace

extern "C" int mdOutString(PortHandle handle, const char *text, char *reply) {
    return outText(handle, text, reply, false);
}

extern "C" int mdOutStringCR(PortHandle handle, const char *text, char *reply) {
    return outText(handle, text, reply, true);
}
