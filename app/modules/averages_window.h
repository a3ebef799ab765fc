// The phase averages window (TfmmAvVal): reads the transducer's current,
// voltage, active and reactive power 32 times, half a second apart, on a
// JobRunner job and shows the average of each per phase; the result goes
// to a file or the printer through the shell's report tool. The sums,
// texts and report lines are in averages.h.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <array>
#include <memory>
#include <optional>

#include "io5309.h"
#include "modules/averages.h"
#include "shell/services/interfaces.h"
#include "shell/services/job_runner.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace pw {

struct Services;

class AveragesWindow : public QDialog {
    Q_OBJECT
public:
    explicit AveragesWindow(Services &services, QWidget *parent = nullptr);
    ~AveragesWindow() override;

    // Keeps the canal and the address; "Записать" and "Печать" off until a run.
    void openFor(PortHandle canal, uint16_t address);

    // "Получить": the run, on the job runner.
    void getData();
    // "Записать" (ReportTool::Save) and "Печать" (ReportTool::Print).
    void report(int mode);

    JobRunner &runner() { return runner_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runFinished(bool stopped);
    std::array<QString, averages::Values> labelTexts() const;

    Services &s_;
    JobRunner runner_;
    PortHandle canal_ = -1;
    uint16_t address_ = 0;
    SensorType type_{};  // the run's identity
    std::shared_ptr<averages::Sums> sums_;
    std::optional<PollingPause> pause_;

    std::array<QLabel *, averages::Values> labels_{};
    QProgressBar *bar_ = nullptr;
    QLabel *tick_ = nullptr;
    QPushButton *getButton_ = nullptr;
    QPushButton *saveButton_ = nullptr;
    QPushButton *printButton_ = nullptr;
    QPushButton *exitButton_ = nullptr;
};

}  // namespace pw
