// The canal test window ("Тестирование канала", TfmTestCanal): "Начать"
// seeks one device on the free ports, then for "Циклов" cycles switches it
// and the PC to each checked speed and sends "Пакетов" address queries,
// counting failed speed changes ("Wait Change", "Wait Speed") and
// unanswered queries per speed. At the end the device is set back to the
// speed it was found at (sought at every listed speed when it is silent
// there). The run goes on a worker with "Стоп"; the working canal is closed
// while the window is open and reopened when it closes. Modal.
// Main thread only.
#pragma once

#include <QDialog>
#include <QHash>
#include <atomic>

#include "io5309.h"
#include "shell/services/job_runner.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace pw {
struct Services;

namespace net {
class SpeedGrid;

class CanalTestWindow : public QDialog {
    Q_OBJECT
public:
    CanalTestWindow(Services &services, QWidget *parent = nullptr);
    ~CanalTestWindow() override;

    // Closes the working canal, resets the display and shows the window
    // (modal: returns when it closes).
    void openWindow();
    // The same without showing (tests).
    void prepare();
    void startTest();
    bool testRunning() const { return runner_.running(); }
    PortHandle testCanal() const { return testCanal_.load(); }
    // The worker's found canal, closed by the window (any thread, while
    // the window does not close it: only between runs).
    void adoptTestCanal(PortHandle canal) { testCanal_.store(canal); }

    // The display, as the worker's reports arrive.
    void setValue(const char *name, const QString &text);
    SpeedGrid *speeds() const { return speeds_; }
    void foundDevice(const QString &device, const QString &port, uint16_t address);
    void showTestCanalState();

protected:
    void done(int result) override;

private:
    void resetDisplay();
    void closeTestCanal();

    Services &s_;
    JobRunner runner_;
    QHash<QString, QLabel *> values_;
    QSpinBox *cycles_;
    QSpinBox *packets_;
    SpeedGrid *speeds_;
    std::atomic<PortHandle> testCanal_{IO5309_INVALID_HANDLE};
    bool prepared_ = false;
};

}  // namespace net
}  // namespace pw
