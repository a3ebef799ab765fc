// The program's footprint while it polls one demo transducer: resident
// memory and CPU share.
//
//   bench_program [SECONDS] [--line PATH]
//     SECONDS      polling time after the warm-up (default 60)
//     --line PATH  poll the demo line of an external pwsim at PATH, so the
//                  figure is the program's alone; without it the program
//                  sets itself up as `phasewarden --demo` does, simulated
//                  line in this process.
//
// Run under QT_QPA_PLATFORM=offscreen. Prints "name value target" lines.
#include <sys/resource.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "io5309.h"
#include "shell/main/demo_line.h"
#include "shell/main/main_window.h"
#include "shell/main/program.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWarmUpMs = 5000;
constexpr int kPollingIntervalMs = 500;
constexpr uint16_t kTransducer = 0x01;

double residentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;  // kB
    return 0;
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto seconds = [](const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

}  // namespace

int main(int argc, char **argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const bool external = argc > 3 && std::string(argv[2]) == "--line";
    if (seconds <= 0 || (argc > 2 && !external)) {
        std::fprintf(stderr, "usage: bench_program [SECONDS] [--line PATH]\n");
        return 2;
    }
    // The demo settings file lives under the configuration directory: a
    // throw-away one keeps the user's untouched.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    QApplication app(argc, argv);
    pw::setApplicationNames();
    pw::DemoLine demo;
    QString why;
    if (external) {
        pw::Settings::useFile(config.filePath("bench.ini"));
        pw::Settings::setPortPath(1, QString::fromLocal8Bit(argv[3]));
    } else if (!pw::enterDemoMode(demo, &why)) {
        std::fprintf(stderr, "bench_program: the demo line cannot start: %s\n", why.toLocal8Bit().constData());
        return 1;
    }
    pw::Settings::setSleepRead(kPollingIntervalMs);

    bool polling = false;
    double rssMb = 0, cpuShare = 0, cpuStart = 0;
    Clock::time_point wallStart;
    pw::runWindows(app, [&](pw::MainWindow &main) {
        const PortHandle canal = pw::services().canal.handle();
        SensorType identity{};
        if (canal == IO5309_INVALID_HANDLE || ipcGetType(canal, kTransducer, &identity) != 1 ||
            !main.addSensor(canal, kTransducer, identity)) {
            std::fprintf(stderr, "bench_program: transducer %02X does not answer on the demo line\n", kTransducer);
            QApplication::exit(1);
            return;
        }
        main.toggleData();
        polling = main.isPolling();
        // CPU is taken over the steady part only, after the warm-up.
        QTimer::singleShot(kWarmUpMs, &main, [&] {
            cpuStart = cpuSeconds();
            wallStart = Clock::now();
        });
        QTimer::singleShot(kWarmUpMs + seconds * 1000, &main, [&] {
            const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
            cpuShare = 100.0 * (cpuSeconds() - cpuStart) / wall;
            rssMb = residentMb();
            main.session().stopPolling(false);
            QApplication::exit(0);  // quit() would close the window and ask to confirm
        });
    });
    demo.stop();
    if (!polling || rssMb == 0) {
        std::fprintf(stderr, "bench_program: polling did not run\n");
        return 1;
    }
    const char *where = external ? "ext" : "demo";
    char name[64];
    std::snprintf(name, sizeof name, "program polling (%s line) %ds RSS MB", where, seconds);
    std::printf("%-44s %10.3f  %s\n", name, rssMb, "< 80 MB");
    std::snprintf(name, sizeof name, "program polling (%s line) %ds CPU %%", where, seconds);
    std::printf("%-44s %10.3f  %s\n", name, cpuShare, "< 1 %");
    return 0;
}
