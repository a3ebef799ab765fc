// The adjustment window TfmVX7354 of the outside measuring transducers
// that answer as adjustment modules: kind 1 frequency (0x7354), kind 2
// current and kind 3 voltage (0x7355). It reads the transducer cyclically
// and shows the value, range and adjustment state by kind, sends the
// range-end and zero-shift adjustments, and in the current kind a click on
// the value's name switches the process-wide current range.
//
// Main thread only (the polling pass runs on the worker).
#pragma once

#include "modules/engine/module_window.h"
#include "modules/position/position_texts.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace pw {

class StatusIndicator;

class AdjustmentWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit AdjustmentWindow(Services &services, QWidget *parent = nullptr);
    ~AdjustmentWindow() override;

    // The type check for the kind's module, then the window.
    bool openKind(PortHandle canal, uint16_t address, adj::Kind kind);
    adj::Kind kind() const { return kind_; }

    void toggleReading();       // "Читать" / "Останов"
    void setRangeEnd();         // "Установить" of the range
    void setShiftZero();        // "Установить" of the zero shift
    void switchCurrentRange();  // a click on DataLabel (current kind only)

signals:
    void readingShown();
    void commandDone();

protected:
    void clearDisplay() override;
    bool openingPassed(const std::optional<std::vector<uint8_t>> &extra) override;
    void pollingStopped() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showReading(const std::array<uint8_t, adj::ReplySize> &bytes);

    adj::Kind kind_ = adj::Kind::Frequency;
    std::array<uint8_t, adj::ReplySize> last_{};
    bool haveLast_ = false;

    QPushButton *runButton_ = nullptr;
    QLabel *model_ = nullptr, *dataLabel_ = nullptr, *value_ = nullptr, *range_ = nullptr, *state_ = nullptr,
           *data_ = nullptr, *cmdMessage_ = nullptr;
    StatusIndicator *rDiod_ = nullptr;
    QRadioButton *start_ = nullptr, *end_ = nullptr;
    QSpinBox *shiftZero_ = nullptr;
};

}  // namespace pw
