// The TU configuration of transducers with sixteen setpoint slots and
// eight TU outputs: TfmmSettingTC "Конфигурация ТУ" (the kind of every
// slot; NOT, AND and OR masks and the hold time of every TU output) and
// the non-modal slot options window TfmmSettingOption "Уставки" (value,
// presence time, TU enable of one slot) on the same tables. The records
// are in records/tu_settings.h.
//
// Read and write run on the window's JobRunner ("Прервать" stops a read
// between records): 24 reads with command 28 (0x10 + slot, then 0xF0 +
// output), or 24 writes of a copy of the tables taken at "Записать" and a
// fresh read compared with that copy. "Записать" stays off until one read
// got all 24 records. Errors show in an "Ошибка" box; success is silent.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <array>
#include <memory>

#include "config/records/tu_settings.h"
#include "io5309.h"
#include "shell/services/job_runner.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabBar;

namespace pw {

struct Services;
class SlotOptionsWindow;

class TuConfigWindow : public QDialog {
    Q_OBJECT
public:
    explicit TuConfigWindow(Services &services, QWidget *parent = nullptr);
    ~TuConfigWindow() override;

    // Fresh tables, the first read (and its wait); the window opens after a
    // failed read too.
    void prepare(PortHandle canal, uint16_t address);
    // prepare() under the wait cursor, then the window modally.
    void openSettings(PortHandle canal, uint16_t address);

    void readAll();   // "Обновить" (and the read on opening)
    void writeAll();  // "Записать"
    void clearAll();  // "Очистить все", after a confirmation
    void openOptions(int slot);
    void selectOutput(int output);
    void chooseKind(int slot, int entry);  // as the user's choice in a list

    const tu::Slots &slotTable() const { return slots_; }
    const tu::Logic &logicTable() const { return logic_; }
    bool complete() const { return complete_; }
    SlotOptionsWindow *options() const { return options_; }
    JobRunner &runner() { return runner_; }

    // The slot table changed under the options window.
    void slotChanged(int slot);

private:
    struct Result;
    bool startRead();
    void readFinished(bool stopped);
    void showSlots();
    void showOutput();

    Services &s_;
    JobRunner runner_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    uint16_t address_ = 0;
    tu::Slots slots_{};
    tu::Logic logic_{};
    bool complete_ = false;
    int output_ = 0;
    bool showing_ = false;
    std::shared_ptr<Result> result_;

    std::array<QComboBox *, tu::kSlots> kinds_{};
    std::array<std::array<QCheckBox *, tu::kSlots>, 3> masks_{};
    QSpinBox *hold_ = nullptr;
    QTabBar *tabs_ = nullptr;
    QLabel *currentTu_ = nullptr;
    QPushButton *updateButton_ = nullptr;
    QPushButton *saveButton_ = nullptr;
    QProgressBar *bar_ = nullptr;
    SlotOptionsWindow *options_ = nullptr;
};

class SlotOptionsWindow : public QDialog {
    Q_OBJECT
public:
    SlotOptionsWindow(tu::Slots &slotRecords, TuConfigWindow *owner);

    void showSlot(int slot);
    int slot() const { return slot_; }

private:
    void store();

    tu::Slots &slots_;
    TuConfigWindow *owner_;
    int slot_ = 0;
    bool showing_ = false;
    QTabBar *tabs_ = nullptr;
    QLabel *current_ = nullptr;
    QLabel *valueLabel_ = nullptr;
    QSpinBox *value_ = nullptr;
    QSpinBox *presence_ = nullptr;
    QCheckBox *setTu_ = nullptr;
};

}  // namespace pw
