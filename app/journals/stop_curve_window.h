// TfmCfgStopCurve ("Конфигурация  кривой"): which events stop the crash
// curve's recording (the sixteen boxes of the stop mask, labelled by
// model) and how the curve memory is divided (buffers, records after an
// emergency). Thin: the map and the rules are stop_curve_map, the
// exchanges curve_read, run in a JobRunner.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <array>
#include <memory>

#include "io5309.h"
#include "journals/stop_curve_map.h"
#include "shell/services/job_runner.h"

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace pw {

struct Services;
class PollingPause;

class StopCurveWindow : public QDialog {
    Q_OBJECT
public:
    explicit StopCurveWindow(Services &services, QWidget *parent = nullptr);
    ~StopCurveWindow() override;

    // Reads the mask; `shown` runs (to show the window) only when it was read.
    void openFor(PortHandle canal, uint16_t address, std::function<void()> shown);

    void readMask();       // "&Получить"
    void writeMask();      // "&Установить"
    void clearMask();      // "Очистить": every box unchecked (written only by "&Установить")
    void readDivision();   // the division's "&Получить"
    void writeDivision();  // the division's "&Установить"

    JobRunner &job() { return job_; }
    QCheckBox *box(int i) const { return boxes_[i]; }
    QSpinBox *bufferCount() const { return buffers_; }
    QSpinBox *recordsAfter() const { return records_; }

signals:
    void jobDone();

protected:
    void reject() override;

private:
    void endJob();
    void run(const QString &progress, std::function<void(Job &)> work);
    void showMask(uint16_t mask, bool model18);
    void setBusy(bool busy);

    Services &s_;
    JobRunner job_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    uint16_t address_ = 0;
    bool model18_ = false;
    uint16_t lastRead_ = 0;
    std::unique_ptr<PollingPause> pause_;
    bool progressShown_ = false;
    std::array<QCheckBox *, stopcurve::kBoxes> boxes_{};
    QPushButton *read_, *save_, *clear_, *getDivision_, *setDivision_;
    QSpinBox *buffers_, *records_;
};

}  // namespace pw
