#include "shell/discovery/device_discovery.h"

#include <cerrno>
#include <cstring>

#include "shell/services/settings.h"
#include "shell/services/text.h"
#include "shell/services/working_canal.h"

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
        uint32_t ports[kMaxCanals] = {};
        const uint32_t n = comGetFree(ports, kMaxCanals);
        for (uint32_t i = 0; i < n && canals_.size() < kMaxCanals; ++i)
            canals_.push_back({QStringLiteral("COM%1").arg(ports[i]), ports[i], CANAL_DIRECT});
    }
    if (options.network) {
        observer.pushProgress(QStringLiteral("Сканирование сети..."), true);
        for (const QString &host : options.netHosts) {
            if (cancelled_ || canals_.size() >= kMaxCanals) break;
            const QByteArray path = WorkingCanal::pipePath(host).toUtf8();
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
    for (const DiscoveryCanal &entry : scanOrder(canals_, options)) {
        if (cancelled_) break;
        PortHandle h;
        errno = 0;
        if (entry.mode == CANAL_NETWORK) {
            const QByteArray path = WorkingCanal::pipePath(entry.name).toUtf8();
            h = comOpenDevice(kNetworkPort, kNetworkSpeed, CANAL_NETWORK, RTS_NONE, path.constData());
        } else {
            h = WorkingCanal::openDevice(entry.port, 1200, CANAL_DIRECT, options.modeRTS, nullptr);
        }
        if (h == IO5309_INVALID_HANDLE) {
            const int e = errno ? errno : EIO;
            observer.error(QStringLiteral("%1: Порт %2: открыть невозможно").arg(systemErrorNumber(e)).arg(entry.name));
            continue;
        }
        scanCanal(h, entry, options, observer);
        comCloseDevice(h);
        if (!found_.empty() && options.stopAtFirstCanal) break;
    }
    return static_cast<int>(found_.size());
}

void DeviceDiscovery::scanCanal(PortHandle canal, const DiscoveryCanal &entry, const DiscoveryOptions &options,
                                DiscoveryObserver &observer) {
    if (entry.mode == CANAL_NETWORK) {
        scanAddresses(canal, entry, 0, options, observer);
        return;
    }
    observer.pushProgress(QStringLiteral("Сканирование диапазона скоростей порта ") + entry.name, false);
    for (uint32_t speed : options.speeds) {
        if (cancelled_) break;
        if (comCheckDeviceSpeed(canal, speed, 0) != 1) continue;
        comSetSpeed(canal, speed);
        observer.canalSpeed(WorkingCanal::stateText(canalTypeTag(comGetCanalMode(canal)), portNameOf(canal),
                                                    comGetSpeed(canal), false, false));
        scanAddresses(canal, entry, speed, options, observer);
    }
    observer.popProgress();
    observer.scanEnded();
}

void DeviceDiscovery::scanAddresses(PortHandle canal, const DiscoveryCanal &entry, uint32_t speed,
                                    const DiscoveryOptions &options, DiscoveryObserver &observer) {
    observer.pushProgress(QStringLiteral("Сканирование диапазона адресов порта ") + entry.name, false);
    const uint16_t last = std::min<uint16_t>(options.maxAddress, 0xFE);
    for (uint32_t address = options.minAddress; address <= last; ++address) {
        if (cancelled_) break;
        SensorType identity{};
        const uint32_t kind = kvGetType(canal, static_cast<uint16_t>(address), &identity);
        observer.addressProbed(entry.name, static_cast<uint16_t>(address), speed, kind != 0);
        if (kind == 0 || kind == IO5309_KIND_FOREIGN) continue;
        if (found_.size() >= kMaxDevices) continue;  // the list is full; the rest are not kept
        FoundDevice d = foundDevice(kind, identity, static_cast<uint16_t>(address));
        d.port = comGetPortNumber(canal);
        d.speed = speed;
        d.canalMode = comGetCanalMode(canal);
        if (entry.mode == CANAL_NETWORK) {
            d.pipeTarget = entry.name;
            d.canalText = QStringLiteral("NET:") + WorkingCanal::pipePath(entry.name);
        } else {
            d.canalText = QStringLiteral("%1:%2").arg(portNameOf(canal)).arg(speed);
        }
        found_.push_back(d);
        observer.deviceFound(d, static_cast<int>(found_.size()));
    }
    observer.popProgress();
    observer.scanEnded();
}

}  // namespace pw
