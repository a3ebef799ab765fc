/*
 * Serial line transfer under a canal's lock. canalSend clears input buffered and not yet read,
 * waits for a free carrier on radio modems, and raises RTS in driver mode. It then writes within a
 * bounded time, drains, waits for the transmitter to empty and drops RTS. canalRead waits for
 * exactly count bytes within the in-force read constant plus a per-byte allowance. Both read the
 * canal's slot fields atomically and record every outcome in its statistics counters.
 */
#include "canal_io.h"

#include <sys/ioctl.h>

#include <chrono>
#include <thread>

#include "errors.h"
#include "pwportio.h"
#include "serial_port.h"

namespace io5309 {
namespace {

// Each poll pauses at least 1 ms, so a limit of n bounds a wait to roughly n ms or more.
constexpr int kLineStatusPollLimitMs = 200;  // transmitter empties within a byte time
constexpr int kCtsWaitLimitMs = 1000;

void pollPause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// RTS mode 2: wait (bounded) until the UART reports the transmitter empty.
void waitTransmitterEmpty(Canal &canal) {
    const uint8_t mask = canal.transmitterEmptyMask.load();
    DirectAccessRead read = canal.directRead.load();
    // With no direct-access function there is nothing to poll, so the send goes on at once.
    if (!read) return;
    for (int i = 0; i < kLineStatusPollLimitMs; ++i) {
        if ((read(canal.statusLineAddress.load()) & mask) == mask) return;
        pollPause();
    }
}

// Radio modem: wait (bounded) for CTS to change after RTS went up. A line
// without modem status goes on at once.
void waitCtsChange(Canal &canal) {
    const int before = serial::modemLines(canal.fd);
    if (before < 0) return;
    for (int i = 0; i < kCtsWaitLimitMs; ++i) {
        const int now = serial::modemLines(canal.fd);
        // A change of CTS in either direction ends the wait. A failed modem-line query ends it at
        // once.
        if (now < 0 || ((now ^ before) & TIOCM_CTS)) return;
        pollPause();
    }
}

}  // namespace

bool waitCarrierFree(Canal &canal) {
    const uint32_t count = canal.waitDcdCount.load();
    const uint32_t msr = canal.statusLineAddress.load() + 1;
    for (uint32_t i = 0; i < count; ++i) {
        // Reads the port directly rather than through directRead. A count of 0 returns false at
        // once; by default it polls up to 1500 times.
        if ((pwportioReadByte(msr) & PWPORTIO_MSR_DCD) == 0) return true;
        pollPause();
    }
    return false;
}

bool canalSend(Canal &canal, const uint8_t *bytes, uint32_t count) {
    auto fail = [&canal] {
        statAdd(canal.stats.SendErrors);
        return false;
    };
    canal.rx.clear();
    if (!serial::purgeInput(canal.fd)) return fail();
    if (canal.radioModem && !waitCarrierFree(canal)) return fail();

    const bool driverRts = canal.modeRTS.load() == RTS_DRIVER;
    bool rtsHandled = true;
    if (driverRts) rtsHandled = serial::setRts(canal.fd, true);
    if (rtsHandled && canal.radioModem) waitCtsChange(canal);

    uint32_t limit = canal.osWriteConstant.load();
    if (limit == 0) limit = kWriteTimeout;  // never an unbounded write
    const size_t written = serial::writeUntil(canal.fd, bytes, count, limit);
    // Nothing written means RTS is dropped and the send fails at once. A partial write still
    // drains and releases the line before failing below.
    if (written == 0 && count > 0) {
        if (driverRts) serial::setRts(canal.fd, false);
        return fail();
    }
    serial::drain(canal.fd);

    if (driverRts) {
        waitTransmitterEmpty(canal);
        serial::setRts(canal.fd, false);
        if (canal.radioModem) waitCarrierFree(canal);
    }
    if (written != count) return fail();
    statAdd(canal.stats.BytesSent, count);
    return true;
}

ReadOutcome canalRead(Canal &canal, uint8_t *buffer, uint32_t count, uint32_t *got) {
    const uint32_t timeout =
        canal.osReadConstant.load() + canal.osReadPerByte.load() * count;
    bool callFailed = false;
    const size_t n = serial::readUntil(canal.fd, canal.rx, buffer, count, timeout, &callFailed);
    if (got) *got = static_cast<uint32_t>(n);
    if (n == count && !callFailed) {
        statAdd(canal.stats.BytesReceived, count);
        return ReadOutcome::Complete;
    }
    statAdd(canal.stats.ReadErrors);
    // A failed call with no bytes counts only as a read error and leaves the last error alone. If
    // all bytes came but the call also failed, it counts as Short.
    if (callFailed && n == 0) return ReadOutcome::CallFailed;
    if (n == 0) {
        statAdd(canal.stats.ZeroReads);
    } else {
        statAdd(canal.stats.ShortReads);
    }
    setLastError(errShortRead);
    return n == 0 ? ReadOutcome::None : ReadOutcome::Short;
}

}  // namespace io5309
