// The menu handlers of the working canal: canal type, RTS,
// port, port speed, device speed, receive time-out, client and server.
// Plain logic: the main window forwards its menu clicks here and mirrors
// WorkingCanal::menu() in its menu items afterwards (syncMenus callback).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace pw {

class Ui;
class PollingControl;
class WorkingCanal;

class CanalCommands {
public:
    CanalCommands(Ui &ui, WorkingCanal &canal, PollingControl &polling);

    // Called after every handler that may have changed the menu state.
    void setMenuChanged(std::function<void()> callback) { menuChanged_ = std::move(callback); }

    // A canal type radio item was clicked (1, 2, 3 or 241).
    void selectCanalType(uint32_t clickedType);
    // An RTS item was clicked (1 "Система", 2 "Драйвер", 3 "Нет"). False
    // when it was refused (virtual canal).
    bool selectModeRTS(uint32_t mode);
    // "Рабочий порт".
    void chooseWorkingPort();
    // "Открыть порт" -> "COM<n>".
    bool openPort(uint32_t port);
    // "Скорость передачи" of the port menu.
    void setPortSpeed();
    // "Скорость передачи" of the canal menu (needs the transducer command
    // ipcSetCanalSpeed; see device_checks.h).
    void setDeviceSpeed();
    // "Тайм-аут приема".
    void setReceiveTimeOut();
    // "Клиент" and "Сервер".
    void toggleClient();
    void toggleServer();

private:
    void changed();

    Ui &ui_;
    WorkingCanal &canal_;
    PollingControl &polling_;
    std::function<void()> menuChanged_;
};

}  // namespace pw
