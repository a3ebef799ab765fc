// The discrete input module's windows: TfmVX7302 (identity, cyclic reading
// of inputs and counters, counter and status reset, bounce times, data
// fixing, the doors to the journal, clock and fixed data), its
// configuration window TfmVX7302Cfg (bounce filter times and reading
// method) and the test window Tfmm7302Test (pulse-counting test mode).
// The texts and decoding are in discrete_input_logic.h.
//
// Main thread only.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "modules/discrete_input/discrete_input_logic.h"
#include "modules/engine/module_window.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace pw {

class StatusIndicator;
class ModuleJournalWindow;
class ModuleClockWindow;
class FixedDataWindow;

class DiscreteInputConfigWindow : public ModuleDialog {
    Q_OBJECT
public:
    explicit DiscreteInputConfigWindow(Services &services, QWidget *parent = nullptr);
    // Reads the configuration; the window shows (modal) only when it was read.
    void openFor(PortHandle canal, uint16_t address);
    void readConfig();   // "&Читать"
    void writeConfig();  // "&Задать"
    // The kept record (bounce times 1 to 8, method).
    std::array<uint8_t, 9> record() const { return record_; }

private:
    void readThen(std::function<void(bool ok)> then);
    void showRecord();

    std::array<uint8_t, 9> record_{};
    std::array<QSpinBox *, 8> times_{};
    QRadioButton *direct_ = nullptr;
    QRadioButton *bounce_ = nullptr;
};

class DiscreteInputTestWindow : public ModuleDialog {
    Q_OBJECT
public:
    explicit DiscreteInputTestWindow(Services &services, QWidget *parent = nullptr);
    void openFor(PortHandle canal, uint16_t address);  // shown, not modal
    void start();                                      // "Старт"
    void readState();                                  // "Состояние"
    void readCounters();                               // "Счетчики"

private:
    QSpinBox *time_ = nullptr;
    QComboBox *energy_ = nullptr;
    QLineEdit *state_ = nullptr;
    QLineEdit *remaining_ = nullptr;
    std::array<QLineEdit *, 10> counters_{};
};

class DiscreteInputWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit DiscreteInputWindow(Services &services, QWidget *parent = nullptr);
    ~DiscreteInputWindow() override;

    void toggleReading();     // "Читать" / "Останов"
    void resetCounters();     // "&Сброс" beside the counters
    void resetStatus();       // "&Сброс" in the status box
    void openConfig();        // "&Конфигурация"
    void showBounceTimes();   // "Дребезг"
    void closeBounceTimes();  // "Закрыть"
    void openJournal();       // "Журнал"
    void openClock();         // "Время"
    void openFixedData();     // "Фиксированные данные"
    void fixData();           // "Фиксировать"
    void openTest();          // a click on "Счетчики"

    DiscreteInputConfigWindow *configWindow() const { return config_.get(); }
    DiscreteInputTestWindow *testWindow() const { return test_.get(); }
    ModuleJournalWindow *journalWindow() const { return journal_.get(); }
    ModuleClockWindow *clockWindow() const { return clock_.get(); }
    FixedDataWindow *fixedDataWindow() const { return fixed_.get(); }
    bool supportsBounce() const { return supportsBounce_; }

signals:
    // A reading reached the window (tests wait for it).
    void readingShown();

protected:
    void clearDisplay() override;
    bool openingPassed(const std::optional<std::vector<uint8_t>> &extra) override;
    void pollingStopped() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showReading(const di::Reading &r);
    void showBounce(const di::BounceTimes &b);
    // The version check with its message, then then() when it passed.
    void whenVersion242(std::function<void()> then);

    bool supportsBounce_ = false;
    bool version242_ = false;  // the last check's result (GUI thread)

    QPushButton *runButton_ = nullptr;
    QPushButton *bounceButton_ = nullptr;
    QPushButton *resetCountButton_ = nullptr;
    QLabel *counterHeading_ = nullptr;
    QLabel *method_ = nullptr;
    std::array<StatusIndicator *, 8> inputs_{}, changes_{}, status_{}, stability_{};
    std::array<QLabel *, 4> counters_{};
    std::array<QLabel *, 8> bounceTimes_{};
    QGroupBox *statusBox_ = nullptr;
    QGroupBox *bounceBox_ = nullptr;
    QGroupBox *stabilityBox_ = nullptr;

    std::unique_ptr<DiscreteInputConfigWindow> config_;
    std::unique_ptr<DiscreteInputTestWindow> test_;
    std::unique_ptr<ModuleJournalWindow> journal_;
    std::unique_ptr<ModuleClockWindow> clock_;
    std::unique_ptr<FixedDataWindow> fixed_;
};

// The controls' object names a test looks for.
namespace di {
QString inputName(int n);   // "InD1".."InD8"
QString changeName(int n);  // "rInD1".."rInD8"
}  // namespace di

}  // namespace pw
