// The device clock windows:
//  - TfmSensorTime "Корректировка времени": compares a transducer's clock
//    with the computer's (the frame's time on the line compensated), shows
//    both season transitions and the last power-on and power-off, sets the
//    transitions and the clock from the computer, and writes a manual season;
//  - TfmSynkTime "Синхронизация времени": the broadcast minute
//    synchronisation.
// The measurement polling pauses while either window is open; their device
// work runs on the shell's job runner.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "io5309.h"
#include "shell/services/job_runner.h"
#include "shell/services/library_config.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace pw {

struct Services;
struct ClockReadings;

// On a job's worker: the season transitions of the computer's time zone,
// then the clock on a second boundary; false after its one message.
bool setClockFromComputer(Job &job, PortHandle canal, uint16_t address);

class SensorTimeWindow : public QDialog {
    Q_OBJECT
public:
    explicit SensorTimeWindow(Services &services, QWidget *parent = nullptr);

    // "Коррекция часов ": nothing is read on opening.
    void openClock(PortHandle canal, uint16_t address);
    void setTarget(PortHandle canal, uint16_t address);

    // "Получить", "Установить", "Установить сезон": each starts its job and
    // returns whether it started; operationDone() tells how it ended.
    bool readTimes();
    bool setTimes();
    bool writeManualSeason();
    JobRunner &runner() { return runner_; }

signals:
    void operationDone(bool ok);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool run(const QString &progress, std::function<bool(Job &)> sequence);
    // Worker side: the read, then its results posted to the labels.
    bool readAndShow(Job &job, PortHandle canal, uint16_t address);
    void showReadings(const ClockReadings &readings);

    Services &s_;
    JobRunner runner_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    uint16_t address_ = 0;
    QPushButton *get_, *set_, *seasonButton_;
    QLabel *sysTime_, *senTime_, *diff_, *sysSummer_, *sysWinter_, *senSummer_, *senWinter_, *powerOn_, *powerOff_;
    QSpinBox *summerMonth_, *summerDay_, *summerHour_, *winterMonth_, *winterDay_, *winterHour_;
    QCheckBox *setSeason_;
};

class SyncTimeWindow : public QDialog {
    Q_OBJECT
public:
    explicit SyncTimeWindow(Services &services, QWidget *parent = nullptr);
    ~SyncTimeWindow() override;

    // Checks the identity at `address` (a device that does not answer is
    // not reported), then shows the
    // window modally; the command always goes to every device.
    void openSync(PortHandle canal, uint16_t address);
    void prepare(PortHandle canal, uint16_t address);

    void startSync();  // "Ok"
    void stopSync();   // "Stop"
    bool running() const;

signals:
    void syncFinished(bool sent);

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    Services &s_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    QPushButton *ok_, *stop_;
    QProgressBar *progress_;
    JobRunner runner_;  // "Stop" is its stop button
    std::unique_ptr<ExchangePauseScope> pause_;
};

}  // namespace pw
