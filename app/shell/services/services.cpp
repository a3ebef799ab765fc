#include "shell/services/services.h"

#include <QApplication>
#include <cerrno>

#include "shell/services/device_checks.h"

namespace pw {

bool UnavailableNetwork::startServer() {
    ui_.showError(QStringLiteral("Сервер запустить не удалось"));
    return false;
}

PortHandle UnavailableNetwork::connectAlternative(const QString &) {
    errno = ENOSYS;
    return IO5309_INVALID_HANDLE;
}

// Members are built in declaration order, so ui and pollingSeam exist before canal and
// canalCommands take references to them.
Services::Services()
    : ui(),
      unavailableNetwork(ui),
      canal(ui, nullptr, pollingSeam, &unavailableNetwork),
      canalCommands(ui, canal, pollingSeam),
      report(ui) {
    ui.setCanal(&canal);
    setDeviceChecksUi(&ui);
}

void Services::setView(ShellView *view) {
    ui.setView(view);
    canal.setView(view);
}

void Services::setNetwork(NetworkService *network) { canal.setNetwork(network ? network : &unavailableNetwork); }

Services &services() {
    static Services instance;
    return instance;
}

void SystemBeeper::beep(int, int) { QApplication::beep(); }

}  // namespace pw
