#include "shell/services/services.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <sys/stat.h>

#include "shell/services/settings.h"

namespace pw {

bool UnavailableNetwork::startServer() {
    ui_.showError(QStringLiteral("Сервер запустить не удалось"));
    return false;
}

PortHandle UnavailableNetwork::connectAlternative(const QString &) {
    errno = ENOSYS;
    return IO5309_INVALID_HANDLE;
}

Services::Services()
    : ui(), unavailableNetwork(ui), canal(ui, nullptr, nullptr, &unavailableNetwork), canalCommands(ui, canal) {
    ui.setCanal(&canal);
}

void Services::setView(ShellView *view) {
    ui.setView(view);
    canal.setView(view);
}

void Services::setNetwork(NetworkService *network) {
    canal.setNetwork(network ? network : &unavailableNetwork);
}

Services &services() {
    static Services instance;
    return instance;
}

QString exchangeLogPath() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) state = QDir::homePath() + "/.local/state";
    const QString dir = state + "/phasewarden";
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    return dir + "/io5309.log";
}

void pushUsablePorts() {
    uint8_t flags[10];
    for (int i = 0; i < 10; ++i) flags[i] = Settings::useCom(i + 1) ? 1 : 0;
    xSetDLLConfig(5, flags);
}

void pushLibrarySettings() {
    int32_t delay = Settings::ioDelay();
    xSetDLLConfig(0, &delay);
    int32_t log = Settings::enableLog();
    xSetDLLConfig(1, &log);
    QByteArray path = QFile::encodeName(exchangeLogPath());
    xSetDLLConfig(4, path.data());
    int32_t pause = 60;
    xSetDLLConfig(3, &pause);
}

void pushPortPaths() {
    for (int port = 1; port <= 10; ++port) {
        QString text = Settings::portPath(port);
        if (port == 1 && text.isEmpty()) text = services().demoLinePath;
        const QByteArray path = QFile::encodeName(text);
        comSetPortPath(static_cast<uint32_t>(port), path.isEmpty() ? nullptr : path.constData());
    }
}

void SystemBeeper::beep(int, int) { QApplication::beep(); }

}  // namespace pw
