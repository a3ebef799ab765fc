// The main window's measurement polling: "Данные", the sensor list
// commands, the polling interval and data mask, the handover of each
// reading to the pages and of each result to status panel 3.
#include <QAction>
#include <QMetaObject>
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

void MainWindow::refreshSensorPanel() {
    const int n = sensors_.count();
    setStatusText(2, n == 0 ? QStringLiteral(" ") : QStringLiteral("ПЦ 5309: %1").arg(n), navyColor());
}

void MainWindow::showPollingPages(bool on) { stack_->setCurrentWidget(on ? static_cast<QWidget *>(pages_) : startPanel_); }

bool MainWindow::addSensor(PortHandle canal, uint16_t address, const SensorType &identity) {
    const bool added = sensors_.add(canal, address, identity, Settings::readDataMask());
    if (added) refreshSensorPanel();
    return added;
}

void MainWindow::toggleData() {
    if (pollingActive_) {
        stopPolling(true);
        switchedOn_ = false;
        return;
    }
    switchedOn_ = true;
    if (sensors_.empty()) {
        addSensorCommand();
        repaint();
    }
    startPolling();
}

void MainWindow::startPolling() {
    if (pollingActive_ || sensors_.empty()) return;
    pollingActive_ = true;
    showPollingPages(true);
    refreshSensorPanel();
    s_.ui.pushProgress(QStringLiteral("Чтение данных"));
    QToolButton *button = commandButton("GetDataButton");
    button->setText(QStringLiteral("Остановить"));
    button->setToolTip(QStringLiteral("Остановить чтение данных"));
    button->setStatusTip(QStringLiteral("Остановить чтение данных"));
    // The receivers run on the polling thread: they post copies to this
    // window's thread and never wait on it.
    auto onData = [this](const MeasurementRecord &record, const SensorType &identity, uint16_t) {
        QMetaObject::invokeMethod(this, [this, record, identity] { showMeasurement(record, identity); },
                                  Qt::QueuedConnection);
    };
    auto onStatus = [this](uint16_t address, bool ok) {
        QMetaObject::invokeMethod(this, [this, address, ok] { showReadStatus(address, ok); }, Qt::QueuedConnection);
    };
    const auto interval = static_cast<uint32_t>(Settings::sleepRead() & 0xFFFF);
    poller_.start(interval, onData, nullptr, onStatus);
}

bool MainWindow::stopPolling(bool clearDisplay) {
    if (!pollingActive_) return false;
    poller_.stop();
    s_.ui.popProgress();
    setStatusText(3, QStringLiteral(" "), navyColor());
    QToolButton *button = commandButton("GetDataButton");
    button->setText(QStringLiteral("Данные"));
    button->setToolTip(QStringLiteral("Чтение данных"));
    button->setStatusTip(QStringLiteral("Чтение данных"));
    pollingActive_ = false;
    if (clearDisplay) pages_->apply(clearedDisplay());
    showPollingPages(false);
    return true;
}

void MainWindow::clearSensors() {
    sensors_.clear();
    poller_.dropPendingClear();
    refreshSensorPanel();
}

void MainWindow::showMeasurement(const MeasurementRecord &record, const SensorType &identity) {
    // A reading still on its way when polling stopped is not shown.
    if (!pollingActive_) return;
    pages_->apply(measurementDisplay(record, identity));
}

void MainWindow::showReadStatus(uint16_t address, bool ok) {
    if (!pollingActive_) return;
    setStatusText(3, QStringLiteral("Чтение: Адрес ") + hex2(address) + (ok ? QStringLiteral(" Ok") : QStringLiteral(" Error")),
                  ok ? navyColor() : redColor());
}

void MainWindow::addSensorCommand() {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    repaint();
    const PortHandle canal = s_.canal.handle();
    SensorType identity{};
    if (ipcGetType(canal, address, &identity) != 1) {
        s_.ui.noAnswer(address);
        return;
    }
    if (!addSensor(canal, address, identity)) s_.ui.showError(msg::sensorExists(address));
}

void MainWindow::removeSensorCommand() {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    bool wasRunning = false;
    if (!sensors_.empty()) wasRunning = stopPolling(true);
    if (!sensors_.remove(s_.canal.handle(), address)) {
        s_.ui.showError(msg::sensorMissing(address));
    } else {
        if (const auto pending = poller_.pendingClear(); pending && pending->address == address)
            poller_.dropPendingClear();
        refreshSensorPanel();
    }
    if (wasRunning && !sensors_.empty()) startPolling();
}

void MainWindow::removeAllSensorsCommand() {
    stopPolling(true);
    clearSensors();
}

void MainWindow::pollingIntervalCommand() {
    const auto v = s_.ui.askNumber(prompts::pollingInterval());
    if (!v) return;
    Settings::setSleepRead(static_cast<int32_t>(*v));
    poller_.setInterval(static_cast<uint32_t>(Settings::sleepRead() & 0xFFFF));
}

void MainWindow::dataMaskCommand() {
    uint16_t mask = 0;
    if (!s_.ui.askDataMask(mask)) return;
    const bool wasRunning = stopPolling(false);
    Settings::setReadDataMask(mask);
    sensors_.setMasks(mask);
    if (wasRunning) startPolling();
}

bool MainWindow::requestRegisterClear(uint16_t address, uint8_t code) {
    if (!pollingActive_) return false;
    return poller_.requestClear(s_.canal.handle(), address, code);
}

void MainWindow::findDevicesCommand() {
    repaint();
    stopPolling(true);
    clearSensors();
    findDevice_->openDiscovery();
}

}  // namespace pw
