// The measurement configuration window TfmSensorConfig "Конфигурация
// датчика": which events write a crash-journal record, the data fixing and
// power excess periods, and the time slices of power. Its records are in
// records/sensor_config.h. Opening reads the identity (which group of boxes
// fits) and then both records; the window opens only when they were read.
// The write (selector 7, 300 ms, the slices, 200 ms, "Проверка записи ...",
// 500 ms, both read back) runs on the window's JobRunner and compares bytes
// 1-8 of the block and the three slice bytes with what was sent.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <array>
#include <memory>

#include "config/records/sensor_config.h"
#include "io5309.h"
#include "shell/services/job_runner.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QSpinBox;

namespace pw {

struct Services;

class SensorConfigWindow : public QDialog {
    Q_OBJECT
public:
    explicit SensorConfigWindow(Services &services, QWidget *parent = nullptr);
    ~SensorConfigWindow() override;

    // The identity, then the read; true when the window may open.
    bool prepare(PortHandle canal, uint16_t address);
    void openConfig(PortHandle canal, uint16_t address);

    void readConfig();   // "Получить"
    void writeConfig();  // "Установить"

    const sensorcfg::ConfigBlock &config() const { return config_; }
    const sensorcfg::Frames &frames() const { return frames_; }
    JobRunner &runner() { return runner_; }

private:
    struct Result;
    bool startRead();
    void readFinished(bool stopped);
    void showView();
    sensorcfg::View takeView() const;

    Services &s_;
    JobRunner runner_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    uint16_t address_ = 0;
    bool slots_ = false;
    sensorcfg::ConfigBlock config_{};
    sensorcfg::Frames frames_{};
    bool intervalEdited_ = false;
    bool showing_ = false;
    std::shared_ptr<Result> result_;

    QGroupBox *quantityGroup_ = nullptr;
    QGroupBox *slotGroup_ = nullptr;
    std::array<QCheckBox *, sensorcfg::kQuantityBoxes> quantities_{};
    std::array<QCheckBox *, sensorcfg::kSetBoxes> sets_{};
    std::array<QCheckBox *, sensorcfg::kTsBoxes> telesignals_{};
    QSpinBox *fixPeriod_ = nullptr;
    QSpinBox *powerPeriod_ = nullptr;
    QComboBox *framesType_ = nullptr;
    QSpinBox *periodTime_ = nullptr;
    QPushButton *readButton_ = nullptr;
    QPushButton *saveButton_ = nullptr;
};

}  // namespace pw
