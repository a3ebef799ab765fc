// The position indicator window TfmPIR36 (0x7320): the actual, absolute
// and configured positions, the Gray code and the status byte read
// cyclically, a gauge and a strip chart of the absolute position, the
// number of positions written and read back, and the status reset. It
// opens only when the number of positions can be read.
//
// Main thread only (the polling pass runs on the worker).
#pragma once

#include <array>

#include "modules/engine/module_window.h"
#include "modules/position/position_texts.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace pw {

class StatusIndicator;
class PositionStrip;

class PositionWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit PositionWindow(Services &services, QWidget *parent = nullptr);
    ~PositionWindow() override;

    void toggleReading();  // "Читать" / "Останов"
    void writeCount();     // "Ok" of the number of positions
    void resetStatus();    // "Сброс состояния"
    int stripPoints() const;

signals:
    void readingShown();

protected:
    void clearDisplay() override;
    std::optional<std::vector<uint8_t>> openingExchange(PortHandle canal, uint16_t address) override;
    bool openingPassed(const std::optional<std::vector<uint8_t>> &extra) override;
    void pollingStopped() override;

private:
    void showReading(const pir::Reading &r);

    QPushButton *runButton_ = nullptr, *setCount_ = nullptr;
    QLabel *actual_ = nullptr, *count_ = nullptr, *absolute_ = nullptr, *code_ = nullptr;
    QProgressBar *gauge_ = nullptr;
    QSpinBox *countEdit_ = nullptr;
    std::array<StatusIndicator *, 7> status_{};
    PositionStrip *strip_ = nullptr;
};

}  // namespace pw
