/*
 * Runs the program from the command line to the end of the message loop. runProgram answers help
 * and version before any display is touched, then builds the QApplication and, in demo mode,
 * starts the demo line or enters demo client mode, plus the bench line. It then hands control to
 * runWindows. runWindows creates the main window and every subsystem on the stack, wires the
 * cross-subsystem callbacks and runs the loop. Its nested scopes make teardown happen in a fixed
 * order: subsystems first, then the main window, then the UI backend. The demo and bench lines are
 * stopped only after all windows are gone.
 */
#include "shell/main/program.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <exception>
#include <memory>

#include "config/config.h"
#include "factory/factory.h"
#include "journals/journals.h"
#include "modules/modules.h"
#include "network/network.h"
#include "shell/dialogs/dialogs.h"
#include "shell/dialogs/settings_windows.h"
#include "shell/discovery/find_device_window.h"
#include "shell/main/bench_line.h"
#include "shell/main/command_line.h"
#include "shell/main/demo_line.h"
#include "shell/main/main_window.h"
#include "shell/services/service_commands.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"

namespace pw {

// The organisation and application names set here decide where the settings store is found, so
// they are set right after the QApplication exists and before any Settings call.
void setApplicationNames() {
    QApplication::setOrganizationName("KV");
    QApplication::setApplicationName("Phasewarden");
    QApplication::setApplicationVersion(programVersion());
}

// The module windows the factory tools open: those the modules subsystem
// has, the rest still to come.
class ModulesForFactory : public ModuleWindows {
public:
    // Each call forwards to Modules, with a fixed type code for each module window.
    ModulesForFactory(Modules &modules, ModuleWindows &later) : modules_(modules), later_(later) {}
    void openConverterFactory(PortHandle canal) override { modules_.openConverterFactory(canal); }
    void openTemperatureController(PortHandle canal, uint16_t address) override {
        modules_.openModuleWindow(0x7318, canal, address);
    }
    void openAnalogInput(PortHandle canal, uint16_t address) override {
        modules_.openModuleWindow(0x7310, canal, address);
    }

private:
    Modules &modules_;
    ModuleWindows &later_;
};

// Any exception thrown while the windows are built or run ends up in one of the two message boxes
// below, and runWindows then returns normally.
void runWindows(QApplication &app, const std::function<void(MainWindow &)> &started) {
    try {
        // 2. The windows, each once.
        Services &s = services();
        // The backend and beeper outlive the inner block below. They are unregistered from s.ui
        // only after the main window and subsystems have been destroyed.
        WidgetBackend backend;
        SystemBeeper beeper;
        s.ui.setBackend(&backend);
        s.ui.setBeeper(&beeper);
        {
            // Locals are destroyed in reverse order. Every subsystem declared after main is
            // therefore destroyed before it while main still exists.
            MainWindow main(s);
            s.setView(&main);
            s.setPolling(&main.session());
            // The subsystems, each once, after their parent the main
            // window (so they go before it).
            SettingsWindows settingsWindows(s, main);
            ServiceCommands serviceCommands(s, main);
            Config config(s, main);
            Journals journals(s, main);
            Network network(s, main);
            Modules modules(s, main);
            Factory factory(s, main);
            // The network subsystem reaches the discovery window only through this callback, which
            // captures main by reference. It stays valid because network is destroyed before main.
            network.setPairFinder([&main](FoundDevice &first, FoundDevice &second) {
                return main.findDeviceWindow()->findPair(first, second);
            });
            main.setModuleOpener([&modules](uint16_t type, PortHandle canal, uint16_t address) {
                return modules.openModuleWindow(type, canal, address);
            });
            ModulesForFactory moduleWindows(modules, s.laterModuleWindows);
            s.moduleWindows = &moduleWindows;

            // 3. The message loop until the main window closes. The window
            //    is centred on the screen.
            if (QScreen *screen = QGuiApplication::primaryScreen()) {
                // The frame rectangle is centred in the primary screen's available area, and the
                // window is moved to its top-left corner. Without a primary screen the window
                // keeps its default position.
                QRect frame = main.frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                main.move(frame.topLeft());
            }
            main.show();
            // A zero-delay single shot runs `started` only once app.exec() has begun processing
            // events, so it sees a shown main window.
            if (started) QTimer::singleShot(0, &main, [&] { started(main); });
            app.exec();
            s.moduleWindows = &s.laterModuleWindows;

            // The working canal is closed as the main window goes away.
            s.canal.close();
            s.setPolling(nullptr);
            s.setView(nullptr);
        }
        s.ui.setBackend(nullptr);
        s.ui.setBeeper(nullptr);
    } catch (const std::exception &e) {
        // 4. Shown with the standard exception box; the program ends normally.
        QMessageBox::critical(nullptr, QStringLiteral("Phasewarden"), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, QStringLiteral("Phasewarden"), QStringLiteral("Unknown exception"));
    }
}

// Returns 0 after help, version or a normal run, and 1 only when the demo line cannot start.
int runProgram(int argc, char **argv) {
    // 1. The command line, before anything needs a display.
    const CommandLine cl = parseCommandLine(argc, argv);
    // Help and version are printed before any QApplication exists, so both work without a display.
    // The program name falls back to "phasewarden" when argv is empty.
    if (cl.help) {
        std::fputs(helpText(QString::fromLocal8Bit(argc > 0 ? argv[0] : "phasewarden")).toLocal8Bit().constData(),
                   stdout);
        return 0;
    }
    if (cl.version) {
        std::fputs(versionText().toLocal8Bit().constData(), stdout);
        return 0;
    }

    QApplication app(argc, argv);
    setApplicationNames();
    services().factoryMode = cl.factory;

    DemoLine demo;
    // With both demo and client given, only demo client mode is entered. No demo line or bench
    // line is started.
    const bool demoClient = cl.demo && cl.client;
    if (demoClient) {
        enterDemoClientMode();
        std::fprintf(stderr, "phasewarden: demo client of %s; settings in %s\n",
                     Settings::serverName().toLocal8Bit().constData(), Settings::storePath().toLocal8Bit().constData());
    } else if (cl.demo) {
        QString why;
        // If the demo line fails, the reason is printed and the program exits with 1 before any
        // window is created.
        if (!enterDemoMode(demo, &why)) {
            std::fprintf(stderr, "phasewarden: the demo line cannot start: %s\n", why.toLocal8Bit().constData());
            return 1;
        }
        std::fprintf(stderr, "phasewarden: demo line on %s (COM1); settings in %s\n",
                     demo.slavePath().toLocal8Bit().constData(), Settings::storePath().toLocal8Bit().constData());
    }

    // Demo mode also has the bench line on COM2, chosen in "Стенд (демо)"
    // (a submenu of the settings menu).
    BenchLine bench;
    std::function<void(MainWindow &)> started;
    // A bench line that fails to start is reported but does not stop the program. The submenu is
    // still added to the settings menu.
    if (cl.demo && !demoClient) {
        QString why;
        if (bench.choose(0, &why))
            std::fprintf(stderr, "phasewarden: bench line on %s (COM2)\n", bench.slavePath().toLocal8Bit().constData());
        else
            std::fprintf(stderr, "phasewarden: the bench line cannot start: %s\n", why.toLocal8Bit().constData());
        // This captures bench by reference, which holds because runWindows returns before
        // bench.stop() and before bench goes out of scope. The submenu is added only when the
        // "MSetPW" button exists and has a menu.
        started = [&bench](MainWindow &main) {
            QToolButton *settings = main.commandButton("MSetPW");
            if (!settings || !settings->menu()) return;
            bench.fillMenu(settings->menu()->addMenu(QStringLiteral("Стенд (демо)")));
        };
    }
    runWindows(app, started);
    // Both lines are stopped after runWindows has returned, so no window still uses them.
    bench.stop();
    demo.stop();
    return 0;
}

}  // namespace pw
