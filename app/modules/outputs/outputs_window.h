// The output modules' windows: TfmVX7301 (the eight discrete outputs: cyclic
// reading, writing with a combining operation, status reset), its
// configuration window TfmVX7301Cfg (hold-time unit, step and the hold time
// of each output) and TfmVX7307 (the analog output: cyclic reading of the
// converter, the output value, range, rise and fall times). Texts, records
// and the span scaling are in outputs_logic.h.
//
// Main thread only.
#pragma once

#include <array>
#include <memory>

#include "modules/engine/module_window.h"
#include "modules/outputs/outputs_logic.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace pw {

class StatusIndicator;

class DiscreteOutputConfigWindow : public ModuleDialog {
    Q_OBJECT
public:
    explicit DiscreteOutputConfigWindow(Services &services, QWidget *parent = nullptr);
    // Clears the kept records and reads them; the window shows (modal) only
    // when both reads succeeded.
    void openFor(PortHandle canal, uint16_t address);
    void readConfig();   // "&Читать"
    void writeConfig();  // "&Задать"

    // The kept records: unit and step, the hold times.
    std::array<uint8_t, 9> unitStep() const { return unitStep_; }
    std::array<uint8_t, 8> holdTimes() const { return holdTimes_; }

private:
    void readThen(std::function<void(bool ok)> then);
    void showRecords();

    std::array<uint8_t, 9> unitStep_{};
    std::array<uint8_t, 8> holdTimes_{};
    QComboBox *unit_ = nullptr;
    QSpinBox *step_ = nullptr;
    std::array<QSpinBox *, 8> times_{};
};

class DiscreteOutputWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit DiscreteOutputWindow(Services &services, QWidget *parent = nullptr);
    ~DiscreteOutputWindow() override;

    void toggleReading();  // "Читать" / "Останов"
    void setOutputs();     // "&Задать"
    void resetStatus();    // "&Сброс"
    void openConfig();     // "&Конфигурация"

    DiscreteOutputConfigWindow *configWindow() const { return config_.get(); }

signals:
    // A reading reached the window (tests wait for it).
    void readingShown();

protected:
    void clearDisplay() override;
    void pollingStopped() override;

private:
    void showOutputs(uint8_t outputs);
    void showReading(uint8_t outputs, uint8_t status);

    QPushButton *runButton_ = nullptr;
    std::array<StatusIndicator *, 8> outputs_{}, status_{};
    std::array<QCheckBox *, 8> boxes_{};
    QComboBox *mask_ = nullptr;
    std::unique_ptr<DiscreteOutputConfigWindow> config_;
};

class AnalogOutputWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit AnalogOutputWindow(Services &services, QWidget *parent = nullptr);
    ~AnalogOutputWindow() override;

    void toggleReading();  // "&Читать" / "Останов"
    void setOutput();      // "&Задать"
    void writeConfig();    // "&Конфигурация"
    void resetStatus();    // "&Сброс"

    // The range the radio buttons choose (0-24 mA when none is chosen).
    uint8_t chosenRange() const;

signals:
    void readingShown();

protected:
    void clearDisplay() override;
    std::optional<std::vector<uint8_t>> openingExchange(PortHandle canal, uint16_t address) override;
    bool openingPassed(const std::optional<std::vector<uint8_t>> &extra) override;
    void pollingStopped() override;

private:
    void showReading(const out::AnalogReading &r);
    void showConfig(const out::AnalogConfig &c);
    void rangeChosen();

    QPushButton *runButton_ = nullptr;
    QLabel *current_ = nullptr, *target_ = nullptr, *control_ = nullptr, *rank_ = nullptr, *real_ = nullptr;
    QLabel *unitLabel_ = nullptr;
    std::array<StatusIndicator *, 8> status_{};
    QButtonGroup *ranges_ = nullptr;
    QSpinBox *value_ = nullptr;
    QSpinBox *rise_ = nullptr;
    QSpinBox *fall_ = nullptr;
};

}  // namespace pw
