/*
 * Handles the canal menu commands. Each one updates the menu state held by WorkingCanal and the
 * matching setting, reopens the canal when the type, RTS mode or port changed, and calls the menu
 * callback so the window mirrors the state. Commands that talk to the transducer stop or pause the
 * polling first, and the server is refused while the canal is in network mode.
 */
#include "shell/services/canal_commands.h"

#include "io5309.h"
#include "shell/services/device_checks.h"
#include "shell/services/messages.h"
#include "shell/services/settings.h"
#include "shell/services/ui.h"
#include "shell/services/working_canal.h"

namespace pw {

CanalCommands::CanalCommands(Ui &ui, WorkingCanal &canal, PollingControl &polling)
    : ui_(ui), canal_(canal), polling_(polling) {}

void CanalCommands::changed() {
    if (menuChanged_) menuChanged_();
}

void CanalCommands::selectCanalType(uint32_t clicked) {
    CanalMenuState &m = canal_.menu();
    // 1. The clicked item is checked first; the new type is the checked one.
    const bool known = clicked == CANAL_VIRTUAL || clicked == CANAL_RADIO || clicked == CANAL_MODEM;
    // Any value other than virtual, radio or modem falls back to the direct canal type.
    m.canalType = known ? clicked : static_cast<uint32_t>(CANAL_DIRECT);
    const uint32_t newType = m.canalType;
    bool forced = false;
    // 2. A virtual canal cannot drive RTS: switch RTS to "Нет" first.
    if (newType == CANAL_VIRTUAL && m.modeRTS != RTS_NONE) {
        // selectModeRTS already reopens the canal. forced makes the next step save the type and
        // reopen again even when the stored type was unchanged.
        selectModeRTS(RTS_NONE);
        forced = true;
    }
    // 3.
    if (forced || static_cast<int32_t>(newType) != Settings::canalType()) {
        Settings::setCanalType(static_cast<int32_t>(newType));
        canal_.reopen();
    }
    changed();
}

bool CanalCommands::selectModeRTS(uint32_t mode) {
    CanalMenuState &m = canal_.menu();
    if ((mode == RTS_SYSTEM || mode == RTS_DRIVER) && m.canalType == CANAL_VIRTUAL) {
        ui_.showError(QStringLiteral("Виртуальный COM канал не поддреживает управление RTS"));
        changed();  // the click's own check mark is taken back
        return false;
    }
    // Modes outside RTS_SYSTEM to RTS_NONE are refused without touching the settings or calling
    // the menu callback.
    if (mode < RTS_SYSTEM || mode > RTS_NONE) return false;
    Settings::setModeRTS(static_cast<int32_t>(mode));
    m.modeRTS = mode;
    canal_.reopen();
    changed();
    return true;
}

void CanalCommands::chooseWorkingPort() {
    uint32_t ports[10] = {};
    // This only checks that some port is free. The port itself comes from the dialog, where 0
    // means cancelled.
    if (comGetFree(ports, 10) == 0) {
        ui_.noFreePort();
        return;
    }
    const uint32_t port = ui_.askPort();
    if (port == 0) return;
    Settings::setComPortA(static_cast<int32_t>(port));
    canal_.reopen();
    changed();
}

bool CanalCommands::openPort(uint32_t port) {
    // The port is opened and closed at once only to test it; the working canal is then reopened on
    // it.
    const PortHandle h = __comOpenDevice(port, CANAL_DIRECT);
    if (h == IO5309_INVALID_HANDLE) {
        ui_.showError(QStringLiteral("Не удалось открыть COM%1").arg(port));
        return false;
    }
    comCloseDevice(h);
    Settings::setComPortA(static_cast<int32_t>(port));
    canal_.reopen();
    changed();
    return true;
}

void CanalCommands::setPortSpeed() {
    const uint32_t speed = ui_.askSpeed(QStringLiteral("Установить скорость COM порта"));
    if (speed == 0) return;
    // The polling is stopped without blanking the pages and is not restarted by this command.
    polling_.stopPolling(false);
    if (comSetSpeed(canal_.handle(), speed) == 1) {
        Settings::setComPortSpeedA(static_cast<int32_t>(speed));
        canal_.showCanalState();
    } else {
        ui_.systemMessage(QStringLiteral("Inavalid Speed"));
    }
}

void CanalCommands::setDeviceSpeed() {
    if (!canal_.requireCanal()) return;
    PollingPause pause(polling_);
    const PortHandle h = canal_.handle();
    // A transducer must answer at the current speed before a new speed is asked for. Otherwise the
    // port name and speed are reported.
    if (comCheckDevice(h) != 1) {
        const char *name = comGetPortName(h);
        ui_.nothingAtSpeed(QString::fromUtf8(name ? name : ""), comGetSpeed(h));
        return;
    }
    const uint32_t speed = ui_.askSpeed(QStringLiteral("Изменить скрость в канале"));
    if (speed == 0) return;
    if (setCanalSpeed(h, speed)) {
        canal_.showCanalState();
        Settings::setComPortSpeedA(static_cast<int32_t>(speed));
    }
}

void CanalCommands::setReceiveTimeOut() {
    NumberPrompt p = prompts::receiveTimeOut();
    p.fieldMin = 0;  // a time-out is not negative
    const auto value = ui_.askNumber(p);
    if (!value) return;
    Settings::setTimeOutConstant(static_cast<int32_t>(*value));
    // The handle gets the entered value, raised to at least 100, plus 100, capped at UINT32_MAX:
    // 50 gives 200 and 1000 gives 1100. The setting keeps the value as entered.
    const int64_t ms = std::max<int64_t>(*value, 100) + 100;
    comSetTimeOutConstant(canal_.handle(), static_cast<uint32_t>(std::min<int64_t>(ms, UINT32_MAX)));
}

void CanalCommands::toggleClient() {
    CanalMenuState &m = canal_.menu();
    m.client = !m.client;  // 1.
    bool pushed = false;
    bool openServerWindow = false;
    if (!m.client) {
        canal_.reopen();  // 2. back to the serial canal
    } else if (Settings::serverName().isEmpty()) {
        // 3. Mend: without a server name the canal is not reopened, so the
        // item and NetClient stay off and the canal stays as it is; the
        // server-name window switches client mode on itself when it connects.
        ui_.showInfo(QStringLiteral("Имя сервера не определенно"));
        m.client = false;
        openServerWindow = true;
    } else {
        ui_.pushProgress(QStringLiteral("Поиск сервера..."));
        pushed = true;
        // On failure the open error is read first. Then the progress text is popped and marked as
        // popped, client mode is switched back off, and the canal is reopened without it.
        if (!canal_.reopen()) {
            const int e = systemErrorNumber(canal_.lastOpenErrno());
            ui_.popProgress();
            pushed = false;
            ui_.networkError(e, Settings::serverName());
            m.client = false;
            canal_.reopen();
        }
    }
    // 4. Mend: a progress text is popped only when it was pushed, once.
    Settings::setNetClient(m.client);
    if (pushed) ui_.popProgress();
    changed();
    // The server-name window opens only after the menu has been synced, with client mode still
    // off.
    if (openServerWindow) canal_.network().openServerNameWindow();
}

void CanalCommands::toggleServer() {
    CanalMenuState &m = canal_.menu();
    if (m.server) {
        canal_.network().stopServer();
    } else {
        // A canal in network mode is the client connection, so the server is refused and the menu
        // is mirrored back unchanged.
        if (comGetCanalMode(canal_.handle()) == CANAL_NETWORK) {
            ui_.showError(QStringLiteral("Phasewarden работает в режиме клиента"));
            changed();
            return;
        }
        if (!canal_.network().startServer()) {
            changed();
            return;
        }
        canal_.showCanalState();
    }
    // The flag flips only after a stop or a successful start; a refused or failed start returns
    // above with it as it was.
    m.server = !m.server;
    Settings::setNetServer(m.server);
    changed();
}

}  // namespace pw
