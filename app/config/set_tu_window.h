// The manual TU switching windows, both "Установка сигналов ТУ":
//  - TfmSetTU, four outputs (output 4 only on transducers with more than
//    three): one ipcSetTU; on success the main window shows "Индикаторы"
//    while polling runs, and the window closes;
//  - TfmmSetTU18, eight outputs: ipcSetTU18 for outputs 1-4 (group 0) and
//    then 5-8 (group 1); the window stays.
// The commands are built by records/tu_settings.h and sent on the window's
// JobRunner. A failure shows "Передача данных окончилась неуспешно".
//
// Main thread only.
#pragma once

#include <QDialog>
#include <array>
#include <memory>

#include "io5309.h"
#include "shell/services/job_runner.h"

class QCheckBox;
class QSpinBox;

namespace pw {

struct Services;

class SetTuWindow : public QDialog {
    Q_OBJECT
public:
    // outputs: 4 (TfmSetTU) or 8 (TfmmSetTU18).
    SetTuWindow(Services &services, int outputs, QWidget *parent = nullptr);

    // The checks all on, the hold times at their start values; output 4
    // enabled only with more than three TU outputs (four-output window).
    void prepare(PortHandle canal, uint16_t address, int countTU);
    void openSetTu(PortHandle canal, uint16_t address, int countTU);
    void send();  // "Установить"

    JobRunner &runner() { return runner_; }

private:
    Services &s_;
    const int outputs_;
    JobRunner runner_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    uint16_t address_ = 0;
    std::array<QCheckBox *, 8> checks_{};
    std::array<QSpinBox *, 8> holds_{};
    std::shared_ptr<bool> sent_;
};

}  // namespace pw
