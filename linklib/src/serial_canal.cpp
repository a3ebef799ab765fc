// The serial canal behind the canal interface: the send sequence with its
// RTS and radio carrier handling, the deadline-bounded read, the line
// settings. Both transfers count into the canal's statistics.
#include "serial_canal.h"

#include <errno.h>
#include <sys/ioctl.h>

#include <chrono>
#include <thread>

#include "canal.h"
#include "command_core.h"
#include "errors.h"
#include "port_paths.h"
#include "pwportio.h"
#include "serial_port.h"

namespace io5309 {
namespace {

constexpr int kLineStatusPollLimitMs = 200;  // transmitter empties within a byte time
constexpr int kCtsWaitLimitMs = 1000;
constexpr uint32_t kHighestSpeed = 115200;

void pollPause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

class SerialLine : public CanalBackend {
public:
    explicit SerialLine(int fd) : fd_(fd) {}
    ~SerialLine() override {
        pwportioUnbindPort(fd_);
        serial::closePort(fd_);
    }
    SerialLine(const SerialLine &) = delete;
    SerialLine &operator=(const SerialLine &) = delete;

    int exchange(Canal &canal, const CommandCall &call) override { return frameExchange(canal, call); }
    bool send(Canal &canal, const uint8_t *bytes, uint32_t count) override;
    ReadOutcome read(Canal &canal, uint8_t *buffer, uint32_t count, uint32_t *got) override;
    bool purge(Canal &) override {
        rx_.clear();
        return serial::purgeInput(fd_);
    }

    uint32_t speed() override { return serial::getBaud(fd_); }
    bool setSpeed(uint32_t baud) override { return serial::setBaud(fd_, baud); }
    bool applyTimeouts(Canal &canal) override;
    bool applyModeRts(Canal &canal, uint32_t mode) override;

private:
    bool waitCarrierFree(Canal &canal);
    void waitTransmitterEmpty(Canal &canal);
    void waitCtsChange();

    const int fd_;
    serial::RxBuffer rx_;  // bytes read ahead within the reply being read
};

// Read constant plus 50 ms per byte, write constant. Fails when the line
// speed is unreadable or too high.
bool SerialLine::applyTimeouts(Canal &canal) {
    const uint32_t baud = speed();
    if (baud == 0 || baud > kHighestSpeed) return false;
    canal.osReadConstant.store(canal.readTimeoutConstant.load());
    canal.osReadPerByte.store(kReadPerByteMs);
    canal.osWriteConstant.store(canal.writeTimeoutConstant.load());
    if (canal.radioModem) {
        serial::setDtr(fd_, true);
        serial::setRts(fd_, false);
    }
    return true;
}

// The driver toggles RTS (mode 1), the library drives it (mode 2, idle
// low), or nobody touches it (mode 3).
bool SerialLine::applyModeRts(Canal &, uint32_t mode) {
    if (mode == RTS_SYSTEM) return serial::setRs485(fd_, true);
    bool ok = serial::setRs485(fd_, false);
    if (mode == RTS_DRIVER) ok = serial::setRts(fd_, false) && ok;
    return ok;
}

// Radio modem: up to waitDcdCount polls 1 ms apart until the carrier drops.
bool SerialLine::waitCarrierFree(Canal &canal) {
    const uint32_t count = canal.waitDcdCount.load();
    const uint32_t msr = canal.statusLineAddress.load() + 1;
    for (uint32_t i = 0; i < count; ++i) {
        if ((pwportioReadByte(msr) & PWPORTIO_MSR_DCD) == 0) return true;
        pollPause();
    }
    return false;
}

// RTS mode 2: wait (bounded) until the UART reports the transmitter empty.
void SerialLine::waitTransmitterEmpty(Canal &canal) {
    const uint8_t mask = canal.transmitterEmptyMask.load();
    DirectAccessRead read = canal.directRead.load();
    if (!read) return;
    for (int i = 0; i < kLineStatusPollLimitMs; ++i) {
        if ((read(canal.statusLineAddress.load()) & mask) == mask) return;
        pollPause();
    }
}

// Radio modem: wait (bounded) for CTS to change after RTS went up. A line
// without modem status goes on at once.
void SerialLine::waitCtsChange() {
    const int before = serial::modemLines(fd_);
    if (before < 0) return;
    for (int i = 0; i < kCtsWaitLimitMs; ++i) {
        const int now = serial::modemLines(fd_);
        if (now < 0 || ((now ^ before) & TIOCM_CTS)) return;
        pollPause();
    }
}

bool SerialLine::send(Canal &canal, const uint8_t *bytes, uint32_t count) {
    auto fail = [&canal] {
        statAdd(canal.stats.SendErrors);
        return false;
    };
    if (!purge(canal)) return fail();
    if (canal.radioModem && !waitCarrierFree(canal)) return fail();

    const bool driverRts = canal.modeRTS.load() == RTS_DRIVER;
    bool rtsHandled = true;
    if (driverRts) rtsHandled = serial::setRts(fd_, true);
    if (rtsHandled && canal.radioModem) waitCtsChange();

    uint32_t limit = canal.osWriteConstant.load();
    if (limit == 0) limit = kWriteTimeout;  // never an unbounded write
    const size_t written = serial::writeUntil(fd_, bytes, count, limit);
    if (written == 0 && count > 0) {
        if (driverRts) serial::setRts(fd_, false);
        return fail();
    }
    serial::drain(fd_);

    if (driverRts) {
        waitTransmitterEmpty(canal);
        serial::setRts(fd_, false);
        if (canal.radioModem) waitCarrierFree(canal);
    }
    if (written != count) return fail();
    statAdd(canal.stats.BytesSent, count);
    return true;
}

ReadOutcome SerialLine::read(Canal &canal, uint8_t *buffer, uint32_t count, uint32_t *got) {
    const uint32_t timeout = canal.osReadConstant.load() + canal.osReadPerByte.load() * count;
    bool callFailed = false;
    const size_t n = serial::readUntil(fd_, rx_, buffer, count, timeout, &callFailed);
    if (got) *got = static_cast<uint32_t>(n);
    if (n == count && !callFailed) {
        statAdd(canal.stats.BytesReceived, count);
        return ReadOutcome::Complete;
    }
    statAdd(canal.stats.ReadErrors);
    if (callFailed && n == 0) return ReadOutcome::CallFailed;
    if (n == 0) {
        statAdd(canal.stats.ZeroReads);
    } else {
        statAdd(canal.stats.ShortReads);
    }
    setLastError(errShortRead);
    return n == 0 ? ReadOutcome::None : ReadOutcome::Short;
}

// Closes what was opened, then reports the configuration failure.
std::unique_ptr<CanalBackend> configurationFailed(std::unique_ptr<SerialLine> line) {
    line.reset();
    errno = EIO;
    return nullptr;
}

}  // namespace

std::unique_ptr<CanalBackend> openSerialCanal(Canal &canal) {
    const int fd = serial::openExclusive(portPath(canal.port));
    if (fd < 0) return nullptr;
    auto line = std::make_unique<SerialLine>(fd);
    pwportioBindPort(canal.statusLineAddress, canal.modemStatusAddress, fd);

    if (!serial::configureRaw(fd, canal.speed) || !line->purge(canal) || !line->applyTimeouts(canal) ||
        !line->applyModeRts(canal, canal.modeRTS))
        return configurationFailed(std::move(line));
    if (canal.canalType == CANAL_MODEM) {
        serial::setDtr(fd, true);  // its failure still leaves a usable canal
        if (!serial::setRts(fd, true)) return configurationFailed(std::move(line));
    }
    return line;
}

std::unique_ptr<CanalBackend> openSerialPort(uint32_t port, uint32_t canalType) {
    const int fd = serial::openExclusive(portPath(port));
    if (fd < 0) return nullptr;
    if (canalType == CANAL_RADIO) {
        serial::setDtr(fd, true);
        serial::setRts(fd, false);
    }
    return std::make_unique<SerialLine>(fd);
}

}  // namespace io5309
