// The temperature controller window Tfm7318: the sensor count and the
// sensor list (address, temperature, checksum state) read periodically in
// the addressed or the compact format by the window's Task, the sensor
// line's initialisation, the calibration against a reference temperature,
// the heater level, a trend per sensor and the list as a CSV file. While the window is open
// (and while it opens) the canal's read time-out is 3000 ms; every way out
// gives the previous value back. The texts are in temperature_texts.h.
//
// Main thread only (the task's pass runs on its worker).
#pragma once

#include <QStringList>
#include <atomic>
#include <cstdint>
#include <optional>

#include "modules/engine/module_window.h"
#include "modules/temperature/task.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace pw {

class StatusIndicator;
class TemperatureTrend;

// Sets a canal's read time-out and gives the previous value back once.
class ReadTimeoutGuard {
public:
    ~ReadTimeoutGuard() { restore(); }
    void set(PortHandle canal, uint32_t milliseconds);
    void restore();
    bool holding() const { return previous_.has_value(); }

private:
    PortHandle canal_ = -1;
    std::optional<uint32_t> previous_;
};

class TemperatureWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit TemperatureWindow(Services &services, QWidget *parent = nullptr);
    ~TemperatureWindow() override;

    // The time-out, then the module check; see ModuleWindow::openModule.
    bool openTemperature(PortHandle canal, uint16_t address);

    void toggleReading();  // "Температура"
    void calibrate();      // "Ok" of the reference temperature
    void initialise();     // "Ok" of "Инициализация"
    void heaterRun();      // "Run"
    void heaterStop();     // "Stop"
    void readHeater();     // "ШИМ"
    bool exportCsv();      // "CSV": false when cancelled or not written
    void showTrend();      // "График"
    TemperatureTrend *trend() const { return trend_; }

    QStringList lines() const { return lines_; }
    Task &task() { return task_; }
    bool timeoutHeld() const { return timeout_.holding(); }

signals:
    void linesShown();

protected:
    bool openingPassed(const std::optional<std::vector<uint8_t>> &extra) override;
    void clearDisplay() override;

private:
    // The sensor count as a job; then(count) on the GUI thread (0 after a failure).
    void countThen(std::function<void(int count)> then);
    void startTask();
    void stopTask();
    // A pass of the task: reads and hands the lines over.
    void readPass(Task &task);
    // One reading as a job (after the initialisation, the task stopped).
    void readOnce();
    void showLines(const QStringList &lines);
    void clearList();
    void closedWindow();
    uint8_t makerFlag() const;

    ReadTimeoutGuard timeout_;
    // Read by the task's passes.
    std::atomic<int> sensors_{0};
    std::atomic<bool> compact_{false};
    bool reading_ = false;  // "Температура" is on (the task may pause)
    Task task_;
    QStringList lines_;
    TemperatureTrend *trend_ = nullptr;

    QPushButton *getT_ = nullptr;
    QLabel *lFunc_ = nullptr, *lsCount_ = nullptr, *lsim_ = nullptr, *typeTLabel_ = nullptr;
    StatusIndicator *manufactured_ = nullptr, *sRead_ = nullptr, *iStop_ = nullptr, *iLin_ = nullptr;
    QTreeWidget *boxT_ = nullptr;
    QCheckBox *typeT_ = nullptr;
    QDoubleSpinBox *temperature_ = nullptr;
    QSpinBox *calcSim_ = nullptr;
    QPushButton *c1Run_ = nullptr, *bInit_ = nullptr, *c2Lin_ = nullptr, *c2Stop_ = nullptr, *getS_ = nullptr;
};

}  // namespace pw
