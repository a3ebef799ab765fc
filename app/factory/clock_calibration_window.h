// The clock calibration window (TfmCalibratorRTC): prepares (the
// transducer, the converter switched, the measuring module at 0x80), then
// on "Старт" runs the eight calibrator values on the window's JobRunner and
// sets the best. "Стоп" ends the run after the exchange in flight;
// "Сохранить" keeps the list as a CSV file.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <array>
#include <optional>

#include "factory/clock_calibration.h"
#include "shell/services/interfaces.h"
#include "shell/services/job_runner.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace pw {

struct Services;

class ClockCalibrationWindow : public QDialog {
    Q_OBJECT
public:
    explicit ClockCalibrationWindow(Services &services, QWidget *parent = nullptr);
    ~ClockCalibrationWindow() override;

    // Opening for (canal, address): the preparation on the runner;
    // prepared(ok) follows (the caller then shows the window).
    void startPreparing(PortHandle canal, uint16_t address);
    // The station's variant: preparation and calibration at once, without
    // showing the window; finished() of the runner ends it.
    void runWithoutWindow(PortHandle canal, uint16_t address);
    // "Старт".
    void start();
    // "Сохранить": the list as CSV.
    void saveList();

    JobRunner &runner() { return runner_; }
    // The entries of the last run, as measured.
    std::vector<rtc::Entry> entries() const { return entries_; }

    // Used by the running sequence (on the GUI thread).
    void resetView();
    void setLamp(rtc::Indicator which, rtc::Lamp lamp);
    rtc::Lamp lamp(rtc::Indicator which) const { return lamps_[static_cast<int>(which)]; }
    void addLine(const QString &line);
    void setLines(const QStringList &lines);
    void setCalibrator(const QString &text);
    void setPercent(const QString &text);

signals:
    void prepared(bool ok);

private:
    enum class Run { None, Preparing, Calibrating, Station };
    void finishRun(bool stopped);
    void applyCaption();

    Services &s_;
    JobRunner runner_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    uint16_t address_ = 0;
    bool switched_ = false;
    Run run_ = Run::None;
    std::shared_ptr<bool> ok_;
    std::shared_ptr<bool> switchedOut_;
    std::shared_ptr<std::vector<rtc::Entry>> entriesOut_;
    std::vector<rtc::Entry> entries_;
    std::optional<PollingPause> pause_;

    std::array<QLabel *, 3> indicators_{};
    std::array<rtc::Lamp, 3> lamps_{};
    QPushButton *runButton_ = nullptr;
    QLabel *calibrator_ = nullptr;
    QLabel *percent_ = nullptr;
    QListWidget *list_ = nullptr;
};

}  // namespace pw
