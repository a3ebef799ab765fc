// The transducer adjustment station (TfmSensorBuild, "Подстройка датчика"):
// one transducer at a time on the working canal, in numbered steps (address,
// identity, start coefficients, passwords, setpoints, and on a "-17" or
// later tariff, clock and journals), the clock calibration, and the
// adjustment of the measuring coefficients against the calibration source
// (the automatic sequence, F10) or by hand. Every sequence runs on the
// window's JobRunner; "Стоп" ends it after the exchange in flight. The
// arithmetic is in sensor_build.h, the source link in source_client.h.
//
// Main thread only; the sequences touch the station's state only while
// they run, the window only between runs.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <optional>

#include "factory/clock_calibration.h"
#include "factory/coefficients.h"
#include "factory/sensor_build.h"
#include "shell/services/interfaces.h"
#include "shell/services/job_runner.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QWidget;

namespace pw {

struct Services;
class JobSink;
class SourceClient;

class SensorBuildWindow : public QDialog {
    Q_OBJECT
public:
    enum Step { Address, Type, K, Password, Status, TZ, Time, Magazine, StepCount };
    enum class Buttons { Opening, AfterRun };

    explicit SensorBuildWindow(Services &services, QWidget *parent = nullptr);
    ~SensorBuildWindow() override;

    // Opening: the reset, the settings into the fields, the working canal.
    void prepareOpening();

    // The identity window for (canal, address); true when it wrote the
    // identity. The factory hands the real one; tests a stand-in.
    using IdentityEditor = std::function<bool(PortHandle, uint16_t)>;
    void setIdentityEditor(IdentityEditor editor) { identityEditor_ = std::move(editor); }
    // The clock set of the device time (worker side); without one the
    // clock step fails.
    using ClockSetter = std::function<bool(Job &, PortHandle, uint16_t)>;
    void setClockSetter(ClockSetter setter) { clockSetter_ = std::move(setter); }
    // The old clock calibration window for (canal, address), software below 10.
    using CalibratorOpener = std::function<void(PortHandle, uint16_t)>;
    void setCalibratorOpener(CalibratorOpener opener) { calibratorOpener_ = std::move(opener); }
    // "Просмотр": the coefficient window with the two blocks.
    using BlocksViewer =
        std::function<void(PortHandle, uint16_t, const AdjustmentCoefficients &, const AdjustmentCoefficients &)>;
    void setBlocksViewer(BlocksViewer viewer) { blocksViewer_ = std::move(viewer); }
    // The speaker of the off-target beep (the system's by default).
    void setBeeper(Beeper *beeper) { beeper_ = beeper; }

    // The actions behind the buttons (each starts a run, or does nothing
    // while one goes).
    void runStep(Step step);
    void startAutomatic();  // AutoSwitch on, F10
    void handPress();       // BuildPassOK
    void setRange1();       // SetD1
    void setRange2();       // SetD2
    void nextSensor();      // "Следующий"
    void restoreSaved();    // "Вернуть"
    void viewBlocks();      // "Просмотр"
    void runClockCalibration();
    void writeRates();   // "Ok" of the rate fields
    void leaveRates();   // "Esc"
    void askPassword();  // "Пароль": the factory password setting

    rtc::Lamp lamp(Step step) const { return lamps_[step]; }
    int handStep() const { return st_.handStep; }
    uint16_t address() const { return st_.address; }
    const AdjustmentCoefficients &workBlock() const { return st_.work; }
    const AdjustmentCoefficients &checkCopy() const { return st_.check; }
    bool checkCopyFilled() const { return st_.checkFilled; }
    const AdjustmentCoefficients &comparisonCopy() const { return st_.comparison; }
    JobRunner &runner() { return runner_; }

    // The factory password (setting FactoryPassword, default 0: what a
    // transducer carries when it leaves production). Never shown or logged.
    static uint32_t factoryPassword();
    static void setFactoryPassword(uint32_t password);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The station's state: reset on opening and by "Следующий".
    struct State {
        PortHandle canal = IO5309_INVALID_HANDLE;
        uint16_t address = 0;
        bool addressSet = false, identityRead = false, startDone = false;
        SensorType identity{};
        bool model17 = false;
        int handStep = 0;
        double target = 0;
        AdjustmentCoefficients work, check, comparison;
        bool checkFilled = false;
        // The run's settings, read on the GUI thread before it starts.
        int divisor = 1;
        int passes = 20;
        int buildSleep = 2000;
        bool handMode = true;
    };

    // ---- worker side ----
    bool ensureAddress(Job &job);
    bool readIdentity(Job &job);
    bool ensureIdentity(Job &job) { return ensureAddress(job) && readIdentity(job); }
    bool modelCheck(Job &job);
    bool doStep(Job &job, Step step);
    bool stepAddress(Job &job);
    bool stepType(Job &job);
    bool stepK(Job &job);
    bool stepPassword(Job &job);
    bool stepStatus(Job &job);
    bool stepTariff(Job &job);
    bool stepTime(Job &job);
    bool stepMagazine(Job &job);
    void automatic(Job &job);
    void buildAllPass(Job &job);
    void hand(Job &job);
    bool startTest(Job &job);
    bool adjustRange(Job &job, int range);
    void target(Job &job, int range);
    void setLamp(Job &job, Step step, bool ok);
    void prompt(Job &job, int which);
    void giveUp(Job &job);

    // ---- GUI side ----
    void reset();
    void readFields();
    void setButtons(Buttons state);
    void showLamp(Step step, rtc::Lamp lamp);
    void showIdentity(const SensorType &id);
    void showPrompt(int which);
    void showPass(int pass, float current, bool off);
    void clearRange();
    void showRates(bool on);
    void finishRun(bool stopped);
    bool start(std::function<void(Job &)> sequence);

    Services &s_;
    JobRunner runner_;
    State st_;
    std::array<rtc::Lamp, StepCount> lamps_{};
    bool afterRun_ = false;  // which state the controls come back to
    IdentityEditor identityEditor_;
    ClockSetter clockSetter_;
    CalibratorOpener calibratorOpener_;
    BlocksViewer blocksViewer_;
    Beeper *beeper_ = nullptr;
    bool wantAfterRun_ = false;
    bool wantHandRanges_ = false;
    bool editingRates_ = false;

    std::array<QPushButton *, StepCount> stepButtons_{};
    std::array<QLabel *, StepCount> indicators_{};
    QPushButton *rtcButton_ = nullptr;
    QCheckBox *autoSwitch_ = nullptr;
    QCheckBox *handBox_ = nullptr;
    QDoubleSpinBox *divisor_ = nullptr;
    QSpinBox *passCount_ = nullptr;
    QPushButton *passOk_ = nullptr;
    QPushButton *setD1_ = nullptr;
    QPushButton *setD2_ = nullptr;
    QPushButton *view_ = nullptr;
    QPushButton *restore_ = nullptr;
    QPushButton *next_ = nullptr;
    QPushButton *exit_ = nullptr;
    QPushButton *password_ = nullptr;
    QSpinBox *firstRate_ = nullptr;
    QSpinBox *secondRate_ = nullptr;
    QPushButton *ratesOk_ = nullptr;
    QPushButton *ratesEsc_ = nullptr;
    QLabel *ask_ = nullptr;
    QLabel *range_ = nullptr;
    QLabel *current_ = nullptr;
    QLabel *tick_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QLabel *addressLabel_ = nullptr;
    std::array<QLabel *, 7> identityLabels_{};
};

}  // namespace pw
