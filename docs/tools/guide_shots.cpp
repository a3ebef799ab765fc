// guide_shots: the screenshots of the user guide, taken from the program
// on its demo line, offscreen, with QWidget::grab, so they show the windows
// as this build draws them.
//
//   guide_shots OUTPUT_DIR
//
// Writes main-window.png (the start panel), polling.png (the transducer at
// 01 being read) and device-search.png. Settings and state go to a
// temporary folder; nothing of the user's is read or written. Exit status
// 1 when a picture is missing.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "io5309.h"
#include "shell/discovery/find_device_window.h"
#include "shell/main/demo_line.h"
#include "shell/main/main_window.h"
#include "shell/main/program.h"
#include "shell/services/services.h"

namespace {

bool save(QWidget *w, const QString &file) {
    return w->grab().scaledToWidth(w->width() * 3 / 4, Qt::SmoothTransformation).save(file, "PNG");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: guide_shots OUTPUT_DIR\n", stderr);
        return 2;
    }
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    for (const char *v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.filePath(QString::fromLatin1(v));
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(v, dir.toLocal8Bit());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pw::setApplicationNames();
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    pw::DemoLine demo;
    QString why;
    if (!pw::enterDemoMode(demo, &why)) {
        std::fprintf(stderr, "guide_shots: the demo line cannot start: %s\n", qPrintable(why));
        return 1;
    }
    int saved = 0;
    pw::runWindows(app, [&](pw::MainWindow &main) {
        if (save(&main, out + "/main-window.png")) ++saved;
        pw::FindDeviceWindow *find = main.findDeviceWindow();
        find->show();
        if (save(find, out + "/device-search.png")) ++saved;
        find->hide();
        const PortHandle canal = pw::services().canal.handle();
        SensorType identity{};
        if (ipcGetType(canal, 1, &identity) == 1 && main.addSensor(canal, 1, identity)) main.toggleData();
        // A few readings, then the pages.
        QTimer::singleShot(1500, &main, [&] {
            if (main.isPolling() && save(&main, out + "/polling.png")) ++saved;
            main.session().stopPolling(false);
            app.exit(0);
        });
    });
    demo.stop();
    if (saved != 3) std::fprintf(stderr, "guide_shots: %d of 3 pictures made\n", saved);
    return saved == 3 ? 0 : 1;
}
