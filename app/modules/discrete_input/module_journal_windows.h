// The three small windows of the discrete input module from program
// version 242, not modal, usable during and after the module window: the
// journal of input changes with its input mask (TfmUso73002Jornal), the
// module clock (TfmmUso7302Time) and the fixed-data snapshot
// (TfmFixedData). Each exchange runs on the window's job; a failure is
// shown in the standard error box and the window stays open.
//
// Main thread only.
#pragma once

#include <array>
#include <vector>

#include "modules/discrete_input/discrete_input_logic.h"
#include "modules/engine/module_window.h"

class QCheckBox;
class QLabel;
class QTableWidget;

namespace pw {

class StatusIndicator;

class ModuleJournalWindow : public ModuleDialog {
    Q_OBJECT
public:
    explicit ModuleJournalWindow(Services &services, QWidget *parent = nullptr);
    void openFor(PortHandle canal, uint16_t address);
    void readJournal(bool emergency);  // "Смотреть", "Аварийное чтение"
    void readMask();                   // "Читать"
    void writeMask();                  // "Писать"
    // "CSV": the records in a file (Windows-1251, CR LF); false when
    // cancelled or not written (its message shown).
    bool exportCsv();
    const std::vector<di::JournalRecord> &records() const { return records_; }

private:
    void showRecords(int count);
    void setMask(uint8_t mask);

    QTableWidget *grid_ = nullptr;
    QLabel *size_ = nullptr;
    std::array<QCheckBox *, 8> mask_{};
    std::vector<di::JournalRecord> records_;
};

class ModuleClockWindow : public ModuleDialog {
    Q_OBJECT
public:
    explicit ModuleClockWindow(Services &services, QWidget *parent = nullptr);
    void openFor(PortHandle canal, uint16_t address);
    void readClock();   // "Читать"
    void writeClock();  // "Писать"

private:
    QCheckBox *powerTimes_ = nullptr;
    QLabel *computer_ = nullptr, *device_ = nullptr, *lastUp_ = nullptr, *lastDown_ = nullptr;
};

class FixedDataWindow : public ModuleDialog {
    Q_OBJECT
public:
    explicit FixedDataWindow(Services &services, QWidget *parent = nullptr);
    void openFor(PortHandle canal, uint16_t address);
    void readFixed();  // "Читать"

private:
    std::array<StatusIndicator *, 8> inputs_{};
    std::array<QLabel *, 4> counters_{};
    QLabel *stamp_ = nullptr;
};

}  // namespace pw
