// The module preparation window (TfmBuildVX): a two-press cycle per module
// ("Подстройка": the type check on the broadcast address; "Начинай !": the
// address, identity and start configuration of the chosen type), and the
// VX7302's clock coefficients. The device work runs on the window's
// JobRunner; the converter, temperature controller and analog input
// windows open through the ModuleWindows seam.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <array>
#include <optional>

#include "factory/module_preparation.h"
#include "shell/services/interfaces.h"
#include "shell/services/job_runner.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

namespace pw {

struct Services;

class ModulePreparationWindow : public QDialog {
    Q_OBJECT
public:
    explicit ModulePreparationWindow(Services &services, QWidget *parent = nullptr);
    ~ModulePreparationWindow() override;

    // Opening: the first mode, the first type, cleared, the working canal.
    void prepareOpening();
    // The main button ("Подстройка" / "Начинай !").
    void build();
    // "Подстройка часов".
    void adjustClock();

    bool secondPress() const { return secondPress_; }
    rtc::Lamp lamp(int which) const { return lamps_[which]; }  // 0 address, 1 type, 2 config
    JobRunner &runner() { return runner_; }

private:
    void clear();
    void setMode(bool second);
    void setLamp(int which, rtc::Lamp lamp);
    void chooseKind(int index);
    void finishRun(bool stopped);

    enum class Run { None, Check, Prepare, Clock };
    Services &s_;
    JobRunner runner_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    uint16_t newAddress_ = 0;
    uint16_t currentAddress_ = 0;
    bool secondPress_ = false;
    Run run_ = Run::None;
    std::shared_ptr<bool> ok_;
    std::shared_ptr<build::Found> found_;
    std::shared_ptr<build::Outcome> outcome_;
    std::optional<PollingPause> pause_;

    QComboBox *select_ = nullptr;
    QLabel *name_ = nullptr;
    QSpinBox *version_ = nullptr;
    QSpinBox *serial_ = nullptr;
    QPushButton *buildButton_ = nullptr;
    QLabel *curAddress_ = nullptr;
    QLabel *setAddress_ = nullptr;
    QWidget *clockPanel_ = nullptr;
    QSpinBox *active_ = nullptr;
    QSpinBox *passive_ = nullptr;
    std::array<QLabel *, 3> indicators_{};
    std::array<rtc::Lamp, 3> lamps_{};
};

}  // namespace pw
