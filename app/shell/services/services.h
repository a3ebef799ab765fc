// The services every window uses, in one place: settings (Settings, static),
// messages and prompts (Ui), the working canal and its menu handlers, the
// polling seam, the network seam, the report tool. This part of the shell knows no window of
// another subsystem; app/config, app/journals, app/modules, app/network and
// app/factory link it. Windows take `Services &` in their constructor; the
// global services() is for the program entry and the tests.
//
// The program entry fills in the real backend, view, beeper and polling;
// tests use ScriptedBackend and their own doubles. Main thread only, except
// canal.handle().
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "shell/services/canal_commands.h"
#include "shell/services/interfaces.h"
#include "shell/services/report_tool.h"
#include "shell/services/ui.h"
#include "shell/services/working_canal.h"

namespace pw {

// Stand-in for the network service until app/network provides it.
class UnavailableNetwork : public NetworkService {
public:
    explicit UnavailableNetwork(Ui &ui) : ui_(ui) {}
    bool startServer() override;  // "Сервер запустить не удалось", false
    bool stopServer() override { return true; }
    bool serverRunning() const override { return false; }
    PortHandle connectAlternative(const QString &) override;  // -1, errno ENOSYS
    void openServerNameWindow() override {}

private:
    Ui &ui_;
};

// Stand-in for the module windows until their subsystem provides them:
// "Функция будет доступна в следующей версии".
class LaterModuleWindows : public ModuleWindows {
public:
    explicit LaterModuleWindows(Ui &ui) : ui_(ui) {}
    void openConverterFactory(PortHandle) override { later(); }
    void openTemperatureController(PortHandle, uint16_t) override { later(); }
    void openAnalogInput(PortHandle, uint16_t) override { later(); }

private:
    void later() { ui_.showInfo(QStringLiteral("Функция будет доступна в следующей версии")); }
    Ui &ui_;
};

class Job;

struct Services {
    Services();
    Ui ui;
    // The measurement polling every command pauses; never null (a null
    // object until setPolling installs one).
    PollingSeam pollingSeam;
    PollingControl *polling = &pollingSeam;
    UnavailableNetwork unavailableNetwork;
    WorkingCanal canal;
    CanalCommands canalCommands;
    // The text report tool (save, print, preview of plain lines).
    ReportTool report;
    // The module windows (never null: the stand-in until one is set) and
    // the identity editor (null until app/factory sets it).
    LaterModuleWindows laterModuleWindows{ui};
    ModuleWindows *moduleWindows = &laterModuleWindows;
    SerialNumberEditor *serialNumberEditor = nullptr;
    // The device clock set from the computer (seasons, then the clock on a
    // second boundary), run on a job's worker; app/config provides it, the
    // factory's adjustment station uses it. Empty until then.
    std::function<bool(Job &, PortHandle, uint16_t)> setDeviceClock;
    bool factoryMode = false;  // decided once at start, from the command line
    bool demoMode = false;
    // Demo mode: the simulated line's device path, which COM1 maps to
    // unless PortPath1 names another device.
    QString demoLinePath;
    // Demo mode: the simulated bench line (one fresh device), on COM2
    // unless PortPath2 names another device.
    QString benchLinePath;

    // Installs a view (the main window) into every service that shows.
    void setView(ShellView *view);
    // app/network installs its service here; null restores the stand-in.
    void setNetwork(NetworkService *network);
    // The measurement session installs itself here; null restores the null object.
    void setPolling(PollingControl *target) { pollingSeam.setTarget(target); }
};

Services &services();

// The factory mode query.
inline bool factoryMode() { return services().factoryMode; }

// The speaker (QApplication::beep; the frequency and length are not
// available on Linux).
class SystemBeeper : public Beeper {
public:
    void beep(int hz, int ms) override;
};

}  // namespace pw
