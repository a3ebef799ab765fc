/*
 * Keeps the working canal: the canal menu state loaded from the settings, opening through
 * comOpenDevice with the time-out rule, reopening from the settings and menu state, closing, and
 * status panel 1 or an error message for the result. reopen is the main path: it stops and empties
 * polling, closes, opens either the server's pipe in client mode or the configured COM port,
 * stores the handle, may start the server, then calls showCanalState. The errno of a failed open
 * is kept in lastErrno_, and showCanalState turns it into a message number and reason. The handle
 * is atomic; the rest of the state is not.
 */
#include "shell/services/working_canal.h"

#include <cerrno>

#include "pwportio.h"
#include "shell/services/messages.h"
#include "shell/services/settings.h"
#include "shell/services/text.h"
#include "shell/services/ui.h"

namespace pw {

WorkingCanal::WorkingCanal(Ui &ui, ShellView *view, PollingControl &polling, NetworkService *network)
    : ui_(ui), view_(view), polling_(polling), network_(network) {}

WorkingCanal::~WorkingCanal() = default;

void WorkingCanal::setNetwork(NetworkService *network) { network_ = network; }

void WorkingCanal::loadMenuFromSettings() {
    const int32_t type = Settings::canalType();
    // Any stored type other than radio, modem or virtual becomes direct.
    menu_.canalType = (type == CANAL_RADIO || type == CANAL_MODEM || type == CANAL_VIRTUAL)
                          ? static_cast<uint32_t>(type)
                          : static_cast<uint32_t>(CANAL_DIRECT);
    const int32_t rts = Settings::modeRTS();
    // An RTS mode outside RTS_SYSTEM..RTS_NONE becomes RTS_NONE.
    menu_.modeRTS =
        (rts >= RTS_SYSTEM && rts <= RTS_NONE) ? static_cast<uint32_t>(rts) : static_cast<uint32_t>(RTS_NONE);
    menu_.client = Settings::netClient();
    menu_.server = Settings::netServer();
}

bool WorkingCanal::requireCanal() {
    if (isOpen()) return true;
    ui_.showError(msg::noActiveCanal());
    return false;
}

PortHandle WorkingCanal::openCanal(uint32_t port, uint32_t speed, uint32_t canalType, uint32_t modeRTS,
                                   const char *pipePath) {
    // errno is cleared first so a failure that sets none is recorded as EIO rather than as a stale
    // value.
    errno = 0;
    const PortHandle h = openDevice(port, speed, canalType, modeRTS, pipePath);
    if (h == IO5309_INVALID_HANDLE) lastErrno_ = errno ? errno : EIO;
    return h;
}

PortHandle WorkingCanal::openDevice(uint32_t port, uint32_t speed, uint32_t canalType, uint32_t modeRTS,
                                    const char *pipePath) {
    errno = 0;
    const PortHandle h = comOpenDevice(port, speed, canalType, modeRTS, pipePath);
    if (h == IO5309_INVALID_HANDLE) return h;  // errno is the failed open's
    const int32_t timeOut = Settings::timeOutConstant();
    // Example: TimeOutConstant 40 sets 100, 250 sets 250, 0 sets nothing; a network canal is never
    // set.
    if (timeOut != 0 && canalType != CANAL_NETWORK)
        comSetTimeOutConstant(h, static_cast<uint32_t>(std::max(timeOut, 100)));
    return h;
}

void WorkingCanal::adopt(PortHandle handle) {
    // Adopting the current handle does nothing; otherwise close() would close the very handle
    // being adopted.
    if (handle == this->handle()) return;
    close();
    handle_ = handle;
}

QString WorkingCanal::pipePath(const QString &serverName) { return serverPipePath(serverName); }

bool WorkingCanal::reopen() {
    // 1. Polling stopped, display cleared, sensor list emptied.
    polling_.stopPolling(true);
    polling_.clearSensors();
    // 2.
    close();
    // 3.
    PortHandle h = IO5309_INVALID_HANDLE;
    // Client mode opens the server's pipe as a network canal on port 1 at speed 10000.
    if (menu_.client) {
        const QString server = Settings::serverName();
        if (!server.isEmpty()) {
            const QByteArray path = pipePath(server).toUtf8();
            h = openCanal(1, 10000, CANAL_NETWORK, RTS_NONE, path.constData());
            if (h == IO5309_INVALID_HANDLE && network_) {
                // The pipe's errno is kept so that an alternative connect that sets no errno still
                // reports a cause.
                const int firstErrno = lastErrno_;
                errno = 0;
                h = network_->connectAlternative(server);
                if (h == IO5309_INVALID_HANDLE) lastErrno_ = errno ? errno : firstErrno;
            }
        } else {
            // ENOENT becomes message number 2, "Рабочий порт не обнаружен".
            lastErrno_ = ENOENT;  // no server to reach
        }
    } else {
        h = openCanal(static_cast<uint32_t>(Settings::comPortA()), static_cast<uint32_t>(Settings::comPortSpeedA()),
                      static_cast<uint32_t>(Settings::canalType()), static_cast<uint32_t>(Settings::modeRTS()),
                      nullptr);
    }
    // The handle is stored even when invalid, so a failed reopen leaves the canal closed.
    handle_.store(h);
    // 4.
    if (h != IO5309_INVALID_HANDLE && menu_.server && comGetCanalMode(h) != CANAL_NETWORK && network_)
        network_->startServer();
    // 5.
    showCanalState(h, false);
    return h != IO5309_INVALID_HANDLE;
}

bool WorkingCanal::close() {
    const PortHandle h = handle();
    // comCloseDevice must return 1; on any other result the handle stays stored and panel 1 is not
    // touched.
    if (h == IO5309_INVALID_HANDLE || comCloseDevice(h) != 1) return false;
    if (view_) view_->setStatusText(1, QString(), navyColor());
    handle_.store(IO5309_INVALID_HANDLE);
    return true;
}

QString WorkingCanal::stateText(const QString &tag, const QString &name, uint32_t speed, bool network,
                                bool serverRunning) {
    return canalStateText(tag, name, speed, network, serverRunning);
}

QString WorkingCanal::accessHint(uint32_t port) {
    const char *path = comGetPortPath(port);
    char group[64] = {};
    // Empty when the port has no path or its group cannot be read.
    if (!path || pwportioAccessGroup(path, group, sizeof group) != 1) return {};
    return QStringLiteral("\n") + msg::portAccessHint(QString::fromLocal8Bit(path), QString::fromLocal8Bit(group));
}

QString WorkingCanal::failureReason(int e) {
    // The numbers are those of systemErrorNumber: 2 for a missing port, 5 for refused access.
    if (e == 2) return QStringLiteral("Рабочий порт не обнаружен");
    if (e == 5) return QStringLiteral("Нет доступа (порт блокирован)");
    return QStringLiteral("Порт открыть невозможно");
}

void WorkingCanal::showCanalState(PortHandle h, bool clear) {
    if (clear) {
        if (view_) view_->setStatusText(1, QString(), navyColor());
        return;
    }
    const uint32_t mode = comGetCanalMode(h);
    const char *name = comGetPortName(h);
    // Without a port name the failure path below runs and reports lastErrno_.
    if (name) {
        const bool running = network_ && network_->serverRunning();
        const QString text =
            stateText(canalTypeTag(mode), QString::fromUtf8(name), comGetSpeed(h), mode == CANAL_NETWORK, running);
        if (view_) view_->setStatusText(1, text, navyColor());
        return;
    }
    const int e = systemErrorNumber(lastErrno_);
    const QString port =
        menu_.client ? Settings::serverName() : QStringLiteral("COM") + QString::number(Settings::comPortA());
    QString text = msg::openFailed(e, port, failureReason(e));
    // The access hint is added only for COM ports.
    if (!menu_.client) text += accessHint(static_cast<uint32_t>(Settings::comPortA()));
    ui_.showError(text);
    if (view_) view_->setStatusText(1, QStringLiteral("Порт не открыт"), redColor());
}

}  // namespace pw
