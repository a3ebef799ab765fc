// The main window's measurement commands: "Данные", the sensor list
// commands, the polling interval and data mask. The session does the work;
// this file asks the user and shows what the session reports (each reading
// on the pages, each result in status panel 3).
#include <QAction>
#include <QStackedWidget>
#include <QToolButton>

#include "shell/discovery/find_device_window.h"
#include "shell/main/main_window.h"
#include "shell/measurement/measurement_display.h"
#include "shell/measurement/measurement_pages.h"
#include "shell/services/messages.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"
#include "shell/services/text.h"

namespace pw {

// All session reports reach the window through these connections. Sensor list and polling changes
// redraw the status panel and the button, and each reading rebuilds the page texts through
// measurementDisplay. Each read result goes to status panel 3, in navy when the read succeeded and
// red when it failed.
void MainWindow::observeSession() {
    connect(&session_, &MeasurementSession::sensorsChanged, this, &MainWindow::refreshSensorPanel);
    connect(&session_, &MeasurementSession::pollingChanged, this, &MainWindow::showPolling);
    connect(&session_, &MeasurementSession::reading, this,
            [this](const MeasurementRecord &record, const SensorType &identity) {
                pages_->apply(measurementDisplay(record, identity));
            });
    connect(&session_, &MeasurementSession::indicatorsPageWanted, this, [this] {
        // The page is looked up by object name. If no child named "TabSheetTU" exists, the request
        // is ignored.
        if (QWidget *page = pages_->findChild<QWidget *>(QStringLiteral("TabSheetTU"))) pages_->setCurrentWidget(page);
    });
    connect(&session_, &MeasurementSession::readStatus, this, [this](uint16_t address, bool ok) {
        setStatusText(3, readingStatusText(address, ok), ok ? navyColor() : redColor());
    });
}

void MainWindow::refreshSensorPanel() {
    // Status panel 2 shows the sensor count, e.g. "ПЦ 5309: 3" for three sensors, or a single
    // space when the list is empty.
    const int n = session_.sensors().count();
    setStatusText(2, n == 0 ? QStringLiteral(" ") : QStringLiteral("ПЦ 5309: %1").arg(n), navyColor());
}

void MainWindow::showPollingPages(bool on) {
    stack_->setCurrentWidget(on ? static_cast<QWidget *>(pages_) : startPanel_);
}

// Switching on shows the pages and pushes a progress entry. Switching off pops that entry, so
// every "on" must be matched by one "off". The button's text and hints follow the state in both
// cases.
void MainWindow::showPolling(bool on, bool clearDisplay) {
    QToolButton *button = commandButton("GetDataButton");
    const QString hint = on ? QStringLiteral("Остановить чтение данных") : QStringLiteral("Чтение данных");
    button->setText(on ? QStringLiteral("Остановить") : QStringLiteral("Данные"));
    button->setToolTip(hint);
    button->setStatusTip(hint);
    if (on) {
        showPollingPages(true);
        s_.ui.pushProgress(QStringLiteral("Чтение данных"));
        return;
    }
    s_.ui.popProgress();
    setStatusText(3, QStringLiteral(" "), navyColor());
    // With clearDisplay set, the pages are blanked by name through clearedDisplay before the start
    // panel is shown again.
    if (clearDisplay) pages_->apply(clearedDisplay());
    showPollingPages(false);
}

bool MainWindow::addSensor(PortHandle canal, uint16_t address, const SensorType &identity) {
    return session_.addSensor(canal, address, identity);
}

// The one "Данные" button both starts and stops polling. A second press stops polling and clears
// the switched-on flag.
void MainWindow::toggleData() {
    if (session_.isPolling()) {
        session_.stopPolling(true);
        session_.setSwitchedOn(false);
        return;
    }
    session_.setSwitchedOn(true);
    // With no sensors, the user is asked to add one first. startPolling is still called if that
    // dialog is cancelled or the sensor does not answer.
    if (session_.sensors().empty()) {
        addSensorCommand();
        repaint();
    }
    session_.startPolling();
}

void MainWindow::addSensorCommand() {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    repaint();
    const PortHandle canal = s_.canal.handle();
    SensorType identity{};
    // The sensor is added only when ipcGetType returns 1 for the address. Any other result shows
    // the no-answer message and adds nothing.
    if (ipcGetType(canal, address, &identity) != 1) {
        s_.ui.noAnswer(address);
        return;
    }
    // The session refuses an address it already has. That refusal is reported as an existing
    // sensor.
    if (!addSensor(canal, address, identity)) s_.ui.showError(msg::sensorExists(address));
}

void MainWindow::removeSensorCommand() {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    if (!session_.removeSensor(s_.canal.handle(), address)) s_.ui.showError(msg::sensorMissing(address));
}

void MainWindow::removeAllSensorsCommand() {
    // Polling is stopped before the list is emptied, so no poll runs against sensors being
    // removed.
    session_.stopPolling(true);
    session_.clearSensors();
}

void MainWindow::pollingIntervalCommand() {
    const auto v = s_.ui.askNumber(prompts::pollingInterval());
    if (!v) return;
    // The stored value is the whole number as asked. Only its low 16 bits reach the session, e.g.
    // 1000 stays 1000.
    Settings::setSleepRead(static_cast<int32_t>(*v));
    session_.setInterval(static_cast<uint32_t>(Settings::sleepRead() & 0xFFFF));
}

void MainWindow::dataMaskCommand() {
    uint16_t mask = 0;
    if (!s_.ui.askDataMask(mask)) return;
    // The mask is saved to settings and applied to the running session at once.
    Settings::setReadDataMask(mask);
    session_.setDataMask(mask);
}

bool MainWindow::requestRegisterClear(uint16_t address, uint8_t code) {
    return session_.requestRegisterClear(s_.canal.handle(), address, code);
}

void MainWindow::findDevicesCommand() {
    repaint();
    // Discovery starts from an idle, empty session: polling is stopped and every sensor is dropped
    // before the discovery window opens.
    session_.stopPolling(true);
    session_.clearSensors();
    findDevice_->openDiscovery();
}

}  // namespace pw
