// The indicator module's window TfmVX7311: sends test texts to its two
// lines and draws them in the preview, runs a clock on the display (the
// computer's time, a tick on every whole second, on the shell's
// PeriodicWorker), clears the display, switches blinking and sets the
// brightness. The font and texts are in indicator_font.h.
//
// Main thread only.
#pragma once

#include "modules/engine/module_window.h"
#include "modules/indicator/indicator_font.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace pw {

class IndicatorPreview;

class IndicatorWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit IndicatorWindow(Services &services, QWidget *parent = nullptr);
    ~IndicatorWindow() override;

    void showTexts();         // "Отобразить"
    void toggleClock();       // "Часы" / "Останов"
    void clearDisplay7311();  // "Стереть"
    void toggleBlinking();    // "Мигание" / "Обычный"
    void setBrightness();     // "Задать"

    bool blinking() const { return blinking_; }
    bool clockRunning() const { return polling(); }
    IndicatorPreview *preview() const { return preview_; }

signals:
    // A clock tick reached the preview (tests wait for it).
    void tickShown();

protected:
    void clearDisplay() override;
    std::optional<std::vector<uint8_t>> openingExchange(PortHandle canal, uint16_t address) override;
    bool openingPassed(const std::optional<std::vector<uint8_t>> &extra) override;
    void pollingStopped() override;

private:
    void showBlinking();
    void setClockButton(bool running);

    bool blinking_ = false;
    IndicatorPreview *preview_ = nullptr;
    QLineEdit *upper_ = nullptr;
    QLineEdit *lower_ = nullptr;
    QPushButton *clockButton_ = nullptr;
    QPushButton *blinkButton_ = nullptr;
    QScrollBar *level_ = nullptr;
    QLabel *levelLabel_ = nullptr;
};

}  // namespace pw
