// The loopback test window ("Ping", TfmmPing): a pattern sent from one of
// the free ports COM1..COM4 ("Источник") to another ("Приемник") over a
// cable, "Циклов" times (0..99999) at each checked speed. Not modal. It
// closes the working canal while open and reopens it on closing. The test
// runs on a worker (JobRunner); "Начать" during a run stops it first, and
// closing the window stops and joins it. The test's messages go to plain
// message boxes on the GUI thread, in order.
// Main thread only.
#pragma once

#include <QDialog>

#include "shell/services/job_runner.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace pw {
struct Services;

namespace net {
class SpeedGrid;

class PingWindow : public QDialog {
    Q_OBJECT
public:
    PingWindow(Services &services, QWidget *parent = nullptr);
    ~PingWindow() override;

    // Closes the working canal and shows the window when two free ports
    // exist; otherwise the error, the canal reopened, false.
    bool openWindow();
    void startTest();
    bool testRunning() const { return runner_.running(); }

protected:
    void done(int result) override;

private:
    Services &s_;
    JobRunner runner_;
    QComboBox *source_;
    QComboBox *destination_;
    QSpinBox *cycles_;
    QLabel *cycleDisplay_;
    QPushButton *start_;
    SpeedGrid *speeds_;
    bool open_ = false;
};

}  // namespace net
}  // namespace pw
