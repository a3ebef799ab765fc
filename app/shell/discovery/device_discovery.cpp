#include "shell/discovery/device_discovery.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "io5309_protocol.h"
#include "shell/services/text.h"

namespace pw {
namespace {

constexpr uint32_t kNetworkPort = 255;
constexpr uint32_t kNetworkSpeed = 19200;

QString portNameOf(PortHandle canal) {
    const char *name = comGetPortName(canal);
    return name ? QString::fromLocal8Bit(name) : QString();
}

}  // namespace

QString FoundDevice::line() const {
    return u' ' + name + QStringLiteral("; ") + QString::number(serial) + QStringLiteral("; 0x") + hex4(address) +
           QStringLiteral("; ") + canalText + QStringLiteral("; ") + deviceTypeName(typeCode);
}

FoundDevice foundDevice(uint32_t kind, const SensorType &identity, uint16_t address) {
    FoundDevice d;
    d.identity = identity;
    d.kind = kind;
    d.address = address;
    uint8_t b[32];
    std::memcpy(b, &identity, sizeof b);
    if (kind == IO5309_KIND_MODULE) {
        d.typeCode = static_cast<uint16_t>(b[0] | b[1] << 8);
        d.serial = static_cast<uint16_t>(b[4] | b[5] << 8);
        d.name = QString::asprintf("VX %X-%X.%X", d.typeCode, b[2], b[3]);
    } else {
        d.typeCode = identity.Model;
        d.serial = identity.SerialNumber;
        d.name = QStringLiteral("ИПЦ ") + QString::asprintf("%X-%X-%d.%d", identity.Model, identity.ModelNumber,
                                                            identity.Version, identity.Revision);
    }
    return d;
}

std::vector<DiscoveryCanal> DeviceDiscovery::scanOrder(const std::vector<DiscoveryCanal> &canals,
                                                       const DiscoveryOptions &options) {
    if (!options.hadWorkingCanal) return canals;
    std::vector<DiscoveryCanal> order;
    for (const DiscoveryCanal &c : canals)
        if (c.mode != CANAL_NETWORK && c.port == options.workingPort) order.push_back(c);
    for (const DiscoveryCanal &c : canals)
        if (c.mode == CANAL_NETWORK || c.port != options.workingPort) order.push_back(c);
    return order;
}

void DeviceDiscovery::listCanals(const DiscoveryOptions &options, DiscoveryObserver &observer) {
    canals_.clear();
    observer.pushProgress(QStringLiteral("Сканирование каналов RS232..."), false);
    if (options.serial) {
        std::vector<uint32_t> ports = options.ports;
        if (ports.empty()) {
            uint32_t free[kMaxCanals] = {};
            ports.assign(free, free + comGetFree(free, kMaxCanals));
        }
        for (uint32_t i = 0; i < ports.size() && canals_.size() < kMaxCanals; ++i)
            canals_.push_back({QStringLiteral("COM%1").arg(ports[i]), ports[i], CANAL_DIRECT});
    }
    if (options.network) {
        observer.pushProgress(QStringLiteral("Сканирование сети..."), true);
        for (const QString &host : options.netHosts) {
            if (cancelled_ || canals_.size() >= kMaxCanals) break;
            const QByteArray path = serverPipePath(host).toUtf8();
            const PortHandle h = comOpenDevice(kNetworkPort, kNetworkSpeed, CANAL_NETWORK, RTS_NONE, path.constData());
            if (h == IO5309_INVALID_HANDLE) continue;
            comCloseDevice(h);
            canals_.push_back({host.left(32), kNetworkPort, CANAL_NETWORK});
        }
    }
    observer.popProgress();
    observer.canalsListed(static_cast<int>(canals_.size()));
}

int DeviceDiscovery::runCycle(const DiscoveryOptions &options, DiscoveryObserver &observer) {
    if (!options.serial && !options.network) {
        observer.error(QStringLiteral("Нет выбранных каналов связи"));
        return 0;
    }
    found_.clear();
    listCanals(options, observer);
    const std::vector<DiscoveryCanal> order = scanOrder(canals_, options);
    if (options.fast)
        runParallel(order, options, observer);
    else
        runSequential(order, options, observer);
    return static_cast<int>(found_.size());
}

PortHandle DeviceDiscovery::openEntry(const DiscoveryCanal &entry, const DiscoveryOptions &options,
                                      DiscoveryObserver &observer) {
    PortHandle h;
    errno = 0;
    if (entry.mode == CANAL_NETWORK) {
        const QByteArray path = serverPipePath(entry.name).toUtf8();
        h = comOpenDevice(kNetworkPort, kNetworkSpeed, CANAL_NETWORK, RTS_NONE, path.constData());
    } else {
        h = comOpenDevice(entry.port, 1200, CANAL_DIRECT, options.modeRTS, nullptr);
        if (h != IO5309_INVALID_HANDLE && options.timeOutConstant != 0)
            comSetTimeOutConstant(h, static_cast<uint32_t>(std::max(options.timeOutConstant, 100)));
    }
    if (h == IO5309_INVALID_HANDLE) {
        const int e = errno ? errno : EIO;
        observer.error(QStringLiteral("%1: Порт %2: открыть невозможно").arg(systemErrorNumber(e)).arg(entry.name));
    }
    return h;
}

void DeviceDiscovery::runSequential(const std::vector<DiscoveryCanal> &order, const DiscoveryOptions &options,
                                    DiscoveryObserver &observer) {
    for (const DiscoveryCanal &entry : order) {
        if (cancelled_) break;
        const PortHandle h = openEntry(entry, options, observer);
        if (h == IO5309_INVALID_HANDLE) continue;
        Sink sink{found_};
        scanCanal(h, entry, options, observer, sink);
        comCloseDevice(h);
        if (!found_.empty() && options.stopAtFirstCanal) break;
    }
}

namespace {

// Lets the ports' threads share one observer: one call at a time. A
// port's errors wait for the merge, so that they come in scan order and
// not at all for a port the port-by-port search would not have reached.
class PortObserver : public DiscoveryObserver {
public:
    PortObserver(DiscoveryObserver &inner, std::mutex &mutex) : inner_(inner), mutex_(mutex) {}
    void pushProgress(const QString &text, bool replace) override {
        std::lock_guard lock(mutex_);
        inner_.pushProgress(text, replace);
    }
    void popProgress() override {
        std::lock_guard lock(mutex_);
        inner_.popProgress();
    }
    void canalSpeed(const QString &panelText) override {
        std::lock_guard lock(mutex_);
        inner_.canalSpeed(panelText);
    }
    void addressProbed(const QString &canal, uint16_t address, uint32_t speed, bool answered) override {
        std::lock_guard lock(mutex_);
        inner_.addressProbed(canal, address, speed, answered);
    }
    void scanEnded() override {
        std::lock_guard lock(mutex_);
        inner_.scanEnded();
    }
    void slowAnswer(const QString &canal, uint16_t address, uint32_t speed) override {
        std::lock_guard lock(mutex_);
        inner_.slowAnswer(canal, address, speed);
    }
    void error(const QString &text) override { errors << text; }

    QStringList errors;

private:
    DiscoveryObserver &inner_;
    std::mutex &mutex_;
};

}  // namespace

// Serial ports side by side, each on its own thread into a list of its
// own; the lists are then taken in scan order, so the result is the one a
// port-by-port search gives ("Break" included: a port stops early once a
// port before it in the order has found something). Network canals follow
// one after another.
void DeviceDiscovery::runParallel(const std::vector<DiscoveryCanal> &order, const DiscoveryOptions &options,
                                  DiscoveryObserver &observer) {
    std::vector<DiscoveryCanal> ports, network;
    for (const DiscoveryCanal &entry : order) (entry.mode == CANAL_NETWORK ? network : ports).push_back(entry);

    std::mutex observerMutex;
    std::vector<std::unique_ptr<PortObserver>> observers;
    for (size_t i = 0; i < ports.size(); ++i)
        observers.push_back(std::make_unique<PortObserver>(observer, observerMutex));
    std::vector<std::vector<FoundDevice>> lists(ports.size());
    std::atomic<size_t> firstWithDevices{ports.size()};
    std::vector<std::thread> threads;
    threads.reserve(ports.size());
    for (size_t i = 0; i < ports.size(); ++i) {
        threads.emplace_back([&, i] {
            const PortHandle h = openEntry(ports[i], options, *observers[i]);
            if (h == IO5309_INVALID_HANDLE) return;
            Sink sink{lists[i], false, [&, i] { return options.stopAtFirstCanal && firstWithDevices.load() < i; }};
            scanCanal(h, ports[i], options, *observers[i], sink);
            comCloseDevice(h);
            if (!lists[i].empty()) {
                size_t first = firstWithDevices.load();
                while (i < first && !firstWithDevices.compare_exchange_weak(first, i)) {
                }
            }
        });
    }
    for (std::thread &t : threads) t.join();

    for (size_t i = 0; i < ports.size(); ++i) {
        if (!found_.empty() && options.stopAtFirstCanal) return;
        for (const QString &text : observers[i]->errors) observer.error(text);
        for (const FoundDevice &d : lists[i]) {
            if (found_.size() >= kMaxDevices) break;
            found_.push_back(d);
            observer.deviceFound(d, static_cast<int>(found_.size()));
        }
    }
    if (!found_.empty() && options.stopAtFirstCanal) return;
    runSequential(network, options, observer);
}

void DeviceDiscovery::scanCanal(PortHandle canal, const DiscoveryCanal &entry, const DiscoveryOptions &options,
                                DiscoveryObserver &observer, Sink &sink) {
    if (entry.mode == CANAL_NETWORK) {
        scanAddresses(canal, entry, 0, options, observer, sink);
        return;
    }
    observer.pushProgress(QStringLiteral("Сканирование диапазона скоростей порта ") + entry.name, false);
    for (uint32_t speed : options.speeds) {
        if (cancelled_ || sink.stop()) break;
        if (!speedAnswers(canal, speed, options)) continue;
        comSetSpeed(canal, speed);
        observer.canalSpeed(
            canalStateText(canalTypeTag(comGetCanalMode(canal)), portNameOf(canal), comGetSpeed(canal), false, false));
        scanAddresses(canal, entry, speed, options, observer, sink);
    }
    observer.popProgress();
    observer.scanEnded();
}

namespace {

// How many fast bounds the search listens behind the last address, and
// for the answer to a speed probe.
constexpr uint32_t kTailBounds = 4;
constexpr uint32_t kProbeBounds = 4;

uint32_t bytesReceived(PortHandle canal) {
    PortStatistics stats{};
    comGetStatIOCopy(canal, &stats);
    return stats.BytesReceived;
}

// After a miss of the fast search: whether a reply begins within the
// margin after all. Whatever comes is read off the line, so that the next
// address never takes it for its own reply.
bool lateBytesCame(PortHandle canal, uint32_t marginMs, uint32_t boundMs) {
    constexpr int kMostLateBytes = 512;  // a stream that never ends is cut short
    comSetTimeOut2(canal, std::max<uint32_t>(marginMs, 1));
    uint8_t byte = 0;
    const bool came = _comReadData(canal, &byte, 1) == 1;
    for (int i = 0; came && i < kMostLateBytes && _comReadData(canal, &byte, 1) == 1; ++i) {
    }
    comSetTimeOut2(canal, boundMs);
    return came;
}

}  // namespace

uint32_t fastReplyBound(uint32_t speed, uint32_t marginMs) {
    if (speed == 0) return marginMs;
    const uint64_t bits = uint64_t(IO5309_REQUEST_SIZE + 2 + IO5309_HEADER_SIZE) * 10;
    return static_cast<uint32_t>((bits * 1000 + speed - 1) / speed) + marginMs;
}

QString slowAnswerText(const QString &canalName, uint16_t address, uint32_t speed) {
    return QStringLiteral("%1:%2: адрес %3 отвечает медленно, нужен полный поиск")
        .arg(canalName)
        .arg(speed)
        .arg(hex2(address));
}

// The speed probe: the identity request to the broadcast address; any byte
// that comes back counts. A fast search waits for it kProbeBounds fast
// bounds: a speed it takes for silent skips every device on it unseen, so
// the probe, made once a speed, is given room for a loaded machine.
bool DeviceDiscovery::speedAnswers(PortHandle canal, uint32_t speed, const DiscoveryOptions &options) {
    if (!options.fast) return comCheckDeviceSpeed(canal, speed, 0) == 1;
    comSetSpeed(canal, speed);
    comSetTimeOut2(canal, kProbeBounds * fastReplyBound(speed, options.fastMargin));
    const uint32_t before = bytesReceived(canal);
    uint8_t parameters[9] = {};
    uint8_t reply[IO5309_HEADER_DATA] = {};
    ipcCmdRun(canal, IO5309_BROADCAST, IO5309_CMD_GET_IDENTITY, parameters, reply, sizeof reply, 0, 0);
    return bytesReceived(canal) != before;
}

// kvGetType; in a fast search under the fast bound, a miss listened to for
// the margin longer, and a hit asked once more: a reply that began after
// the bound for an earlier address would otherwise be taken for this
// one's. `lateAt`: the address whose reply came after the bound (the one
// before, when a hit does not repeat), or -1.
uint32_t DeviceDiscovery::askIdentity(PortHandle canal, uint16_t address, uint32_t speed,
                                      const DiscoveryOptions &options, SensorType &identity, int &lateAt) {
    lateAt = -1;
    identity = SensorType{};
    if (!options.fast || speed == 0) return kvGetType(canal, address, &identity);
    const uint32_t bound = fastReplyBound(speed, options.fastMargin);
    comSetTimeOut2(canal, bound);
    const uint32_t kind = kvGetType(canal, address, &identity);
    if (kind == 0) {
        if (lateBytesCame(canal, options.fastMargin, bound)) lateAt = address;
        return 0;
    }
    SensorType again{};
    if (kvGetType(canal, address, &again) == kind && std::memcmp(&again, &identity, sizeof again) == 0) return kind;
    lateAt = address > options.minAddress ? address - 1 : address;
    identity = SensorType{};
    return 0;
}

void DeviceDiscovery::scanAddresses(PortHandle canal, const DiscoveryCanal &entry, uint32_t speed,
                                    const DiscoveryOptions &options, DiscoveryObserver &observer, Sink &sink) {
    observer.pushProgress(QStringLiteral("Сканирование диапазона адресов порта ") + entry.name, false);
    const uint16_t last = std::min<uint16_t>(options.maxAddress, 0xFE);
    int lastMiss = -1;  // the last address that stayed silent, when it was the last asked
    for (uint32_t address = options.minAddress; address <= last; ++address) {
        if (cancelled_ || sink.stop()) {
            lastMiss = -1;
            break;
        }
        SensorType identity{};
        int lateAt = -1;
        const uint32_t kind = askIdentity(canal, static_cast<uint16_t>(address), speed, options, identity, lateAt);
        observer.addressProbed(entry.name, static_cast<uint16_t>(address), speed, kind != 0);
        if (lateAt >= 0) observer.slowAnswer(entry.name, static_cast<uint16_t>(lateAt), speed);
        lastMiss = kind == 0 && lateAt < 0 ? static_cast<int>(address) : -1;
        if (kind == 0 || kind == IO5309_KIND_FOREIGN) continue;
        if (sink.found.size() >= kMaxDevices) continue;  // the list is full; the rest are not kept
        FoundDevice d = foundDevice(kind, identity, static_cast<uint16_t>(address));
        d.port = comGetPortNumber(canal);
        d.speed = speed;
        d.canalMode = comGetCanalMode(canal);
        if (entry.mode == CANAL_NETWORK) {
            d.pipeTarget = entry.name;
            d.canalText = QStringLiteral("NET:") + serverPipePath(entry.name);
        } else {
            d.canalText = QStringLiteral("%1:%2").arg(portNameOf(canal)).arg(speed);
        }
        sink.found.push_back(d);
        if (sink.live) observer.deviceFound(d, static_cast<int>(sink.found.size()));
    }
    if (options.fast && speed != 0) {
        // Behind the last address no next question hears a late reply:
        // listen a while longer once (a reply later still goes unheard).
        const uint32_t bound = fastReplyBound(speed, options.fastMargin);
        if (lastMiss >= 0 && lateBytesCame(canal, kTailBounds * bound, bound))
            observer.slowAnswer(entry.name, static_cast<uint16_t>(lastMiss), speed);
        comSetSpeed(canal, speed);  // the canal's own time-outs again
    }
    observer.popProgress();
    observer.scanEnded();
}

}  // namespace pw
