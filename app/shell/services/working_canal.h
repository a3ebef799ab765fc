// The working canal: the one process-wide canal every command
// uses, how it is opened, reopened after every settings change, closed and
// described in status panel 1, and how a failed open is reported.
//
// The menu state of the canal (canal type and RTS items, "Клиент",
// "Сервер") is kept here too, since reopening follows it; CanalCommands
// changes it and the main window mirrors it in its menus.
//
// handle() may be read from any thread; everything else is main thread only.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>

#include "io5309.h"
#include "shell/services/interfaces.h"

namespace pw {

class Ui;

struct CanalMenuState {
    uint32_t canalType = CANAL_DIRECT;  // the checked canal type item: 1, 2, 3 or 241
    uint32_t modeRTS = RTS_NONE;        // the checked RTS item
    bool client = false;                // "Клиент" checked
    bool server = false;                // "Сервер" checked
    // "Рабочий порт", both "Скорость передачи", "Открыть порт" and
    // "Используемые COM порты" are enabled only outside client mode.
    bool portItemsEnabled() const { return !client; }
};

class WorkingCanal : public CanalGate {
public:
    // polling: the services' seam, stopped and emptied before every reopen.
    WorkingCanal(Ui &ui, ShellView *view, PollingControl &polling, NetworkService *network);
    ~WorkingCanal() override;

    void setView(ShellView *view) { view_ = view; }
    void setNetwork(NetworkService *network);
    NetworkService &network() const { return *network_; }

    PortHandle handle() const override { return handle_.load(); }
    bool isOpen() const { return handle() != IO5309_INVALID_HANDLE; }

    CanalMenuState &menu() { return menu_; }
    const CanalMenuState &menu() const { return menu_; }
    // The menu state from the settings (at the main window's first show).
    void loadMenuFromSettings();

    // True when a working canal is open; otherwise the error message
    // "В системе нет активных каналов связи" and false.
    bool requireCanal() override;

    // comOpenDevice; after a successful open of a non-network canal with a
    // TimeOutConstant other than 0, comSetTimeOutConstant(handle,
    // max(TimeOutConstant, 100)). On failure the system error number
    // (errno taken right after the call) is kept for the message.
    PortHandle openCanal(uint32_t port, uint32_t speed, uint32_t canalType, uint32_t modeRTS, const char *pipePath);
    // The same open and time-out rule, usable from any thread: errno is
    // left as the failed open set it.
    static PortHandle openDevice(uint32_t port, uint32_t speed, uint32_t canalType, uint32_t modeRTS,
                                 const char *pipePath);
    // The errno of the last failed open, and its message number.
    int lastOpenErrno() const { return lastErrno_; }

    // Closes and opens the working canal from the settings and the menu state.
    bool reopen();
    // When the canal is open and comCloseDevice succeeds: panel 1 cleared,
    // handle -1, true. Otherwise false and the handle is kept.
    bool close();
    // Makes an open canal the working canal (a device opened from the
    // discovery list); the previous working canal is closed first.
    void adopt(PortHandle handle);
    // Writes status panel 1 (and, for a closed canal, the error message).
    void showCanalState(PortHandle handle, bool clear);
    void showCanalState() { showCanalState(handle(), false); }

    // "\\HOST\pipe\Phasewarden" of a server name.
    static QString pipePath(const QString &serverName);

    // The texts of panel 1 and of the failure message, usable alone.
    static QString stateText(const QString &tag, const QString &name, uint32_t speed, bool network, bool serverRunning);
    static QString failureReason(int systemError);
    // A new line with how to get access to the port's device node when its
    // rights refuse this user; empty otherwise.
    static QString accessHint(uint32_t port);

private:
    Ui &ui_;
    ShellView *view_;
    PollingControl &polling_;
    NetworkService *network_;
    CanalMenuState menu_;
    std::atomic<PortHandle> handle_{IO5309_INVALID_HANDLE};
    int lastErrno_ = 0;
};

}  // namespace pw
