/*
 * Drives the indicator module. Texts, clearing, blinking and brightness each go to the module as a
 * job on the window's runner, and the clock runs as a pass on the worker. Opening reads the
 * module's two-byte configuration: byte 0 goes to the brightness bar and byte 1 to the blinking
 * mode. blinking_ follows the module and changes only when a re-read confirms the change.
 */
#include "modules/indicator/indicator_window.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "modules/engine/module_buttons.h"
#include "modules/indicator/indicator_preview.h"
#include "shell/services/cp1251.h"
#include "shell/services/messages.h"
#include "shell/services/services.h"

namespace pw {

using modules::button;
using modules::stopButton;

namespace {
// A line text as the module takes it: Windows-1251, at most eight bytes
// (the library cuts a longer text).
QByteArray moduleText(const QString &text) { return toCp1251(text); }
}  // namespace

IndicatorWindow::IndicatorWindow(Services &services, QWidget *parent)
    : ModuleWindow(services, ind::TypeCode, ind::typeName(), parent) {
    setObjectName(QStringLiteral("TfmVX7311"));

    preview_ = new IndicatorPreview(this);
    upper_ = new QLineEdit(this);
    upper_->setObjectName(QStringLiteral("Edit1"));
    lower_ = new QLineEdit(this);
    lower_->setObjectName(QStringLiteral("Edit2"));
    auto *texts = new QFormLayout;
    texts->addRow(QStringLiteral("Верхняя строка"), upper_);
    texts->addRow(QStringLiteral("Нижняя строка"), lower_);

    auto *run = button(this, "RunButton", QStringLiteral("Отобразить"), QStringLiteral("Вывод на индикатор"));
    clockButton_ = button(this, "RunTimeButton", QStringLiteral("Часы"));
    setClockButton(false);
    auto *clear = button(this, "ClearDisplayButton", QStringLiteral("Стереть"));
    blinkButton_ = button(this, "BlinkButton", QStringLiteral("Мигание"));
    showBlinking();

    auto *brightness = new QGroupBox(QStringLiteral("Уровень яркости"), this);
    auto *brightnessRow = new QHBoxLayout(brightness);
    level_ = new QScrollBar(Qt::Horizontal, brightness);
    level_->setObjectName(QStringLiteral("BrLevel"));
    // The bar's value is sent as configuration byte 0 by setBrightness.
    level_->setRange(0, 15);
    level_->setPageStep(1);
    level_->setToolTip(QStringLiteral("Регулятор яркости"));
    level_->setMinimumWidth(150);
    levelLabel_ = new QLabel(QStringLiteral("0"), brightness);
    levelLabel_->setObjectName(QStringLiteral("BrLabel"));
    auto *setBr = button(brightness, "SetBrButton", QStringLiteral("Задать"));
    brightnessRow->addWidget(level_);
    brightnessRow->addWidget(levelLabel_);
    brightnessRow->addWidget(setBr);

    auto *exit = button(this, "ExitButton", QStringLiteral("&Выход"));
    auto *left = new QVBoxLayout;
    left->addWidget(identityBox());
    left->addWidget(brightness);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(preview_);
    right->addLayout(texts);
    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {run, clockButton_, clear, blinkButton_}) buttons->addWidget(b);
    buttons->addWidget(stopButton(this));
    buttons->addStretch();
    buttons->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(run, &QPushButton::clicked, this, &IndicatorWindow::showTexts);
    connect(clockButton_, &QPushButton::clicked, this, &IndicatorWindow::toggleClock);
    connect(clear, &QPushButton::clicked, this, &IndicatorWindow::clearDisplay7311);
    connect(blinkButton_, &QPushButton::clicked, this, &IndicatorWindow::toggleBlinking);
    connect(setBr, &QPushButton::clicked, this, &IndicatorWindow::setBrightness);
    connect(level_, &QScrollBar::valueChanged, levelLabel_,
            [this](int v) { levelLabel_->setText(QString::number(v)); });
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
}

// The clock pass captures this and uses the preview, so the worker is stopped before the window's
// members are destroyed.
IndicatorWindow::~IndicatorWindow() { worker().stop(); }

void IndicatorWindow::setClockButton(bool running) {
    clockButton_->setText(running ? QStringLiteral("Останов") : QStringLiteral("Часы"));
    clockButton_->setToolTip(running ? QStringLiteral("Остановить") : QStringLiteral("Запустить часы на индикаторе"));
}

void IndicatorWindow::showBlinking() {
    blinkButton_->setText(blinking_ ? QStringLiteral("Обычный") : QStringLiteral("Мигание"));
    blinkButton_->setToolTip(blinking_ ? QStringLiteral("Установить обычный режим отображения")
                                       : QStringLiteral("Установить режим мигания"));
}

void IndicatorWindow::clearDisplay() {
    // Runs before each check, so a reopened window starts blank and in normal mode until
    // openingPassed reads the module's mode.
    blinking_ = false;
    showBlinking();
    preview_->clearLines();
    setClockButton(false);
    upper_->clear();
    lower_->clear();
}

std::optional<std::vector<uint8_t>> IndicatorWindow::openingExchange(PortHandle canal, uint16_t address) {
    std::vector<uint8_t> config(2);
    // Any result other than 1 counts as a failed read; nullopt makes openingPassed show the
    // configuration error.
    if (vxGetConfig7311(canal, address, config.data()) != 1) return std::nullopt;
    return config;
}

bool IndicatorWindow::openingPassed(const std::optional<std::vector<uint8_t>> &extra) {
    // A missing or short configuration shows its error, and openingPassed returns that call's
    // result.
    if (!extra || extra->size() < 2) return s_.ui.showError(msg::configReadError(ind::TypeCode, address()));
    level_->setValue((*extra)[0]);
    // The label is also set here because setValue emits valueChanged only when the value changes,
    // so a level equal to the bar's current one would leave the label stale.
    levelLabel_->setText(QString::number((*extra)[0]));
    blinking_ = (*extra)[1] != 0;
    showBlinking();
    return true;
}

void IndicatorWindow::showTexts() {
    const QString upper = upper_->text();
    const QString lower = lower_->text();
    // The texts are converted on the GUI thread and captured by value, so the job never reads the
    // line edits.
    const QByteArray first = moduleText(upper);
    const QByteArray second = moduleText(lower);
    const PortHandle c = canal();
    const uint16_t a = address();
    runJob([c, a, first, second](Job &) {
        vxSet7311Text(c, a, 0, first.constData());
        vxSet7311Text(c, a, 1, second.constData());
    });
    // The preview shows the texts at once, not after the job ends.
    preview_->setLines(upper, lower);
}

void IndicatorWindow::toggleClock() {
    // While the clock runs the button reads Останов, so a press here stops it.
    if (polling()) {
        stopPolling();
        return;
    }
    const PortHandle c = canal();
    const uint16_t a = address();
    // Each tick shows the second it read and asks to wake just after the
    // next whole second, so the display follows the seconds and skips none.
    const bool started = worker().start(1000, [this, c, a] {
        // Runs on the worker thread. The preview is updated through post on the GUI thread, while
        // the module is written from here.
        const std::pair<QString, QString> texts = ind::clockTexts(QTime::currentTime());
        worker().post(this, [this, texts] {
            preview_->setLines(texts.first, texts.second);
            emit tickShown();
        });
        vxSet7311Text(c, a, 0, moduleText(texts.first).constData());
        vxSet7311Text(c, a, 1, moduleText(texts.second).constData());
        // The time is read again after both writes, so their duration counts. A tick that ends at
        // .730 waits 275 ms.
        worker().setNextWait(ind::msToNextSecond(QTime::currentTime()));
    });
    // The button changes only when start reports that the clock began.
    if (started) setClockButton(true);
}

void IndicatorWindow::pollingStopped() {
    // When the clock ends, the button goes back to Часы and the texts and preview are blanked.
    setClockButton(false);
    upper_->clear();
    lower_->clear();
    preview_->clearLines();
}

void IndicatorWindow::clearDisplay7311() {
    const PortHandle c = canal();
    const uint16_t a = address();
    // Only the preview is cleared; the typed texts stay in their edits for another Отобразить.
    runJob([c, a](Job &) { vxDisplayClear7311(c, a); });
    preview_->clearLines();
}

void IndicatorWindow::toggleBlinking() {
    // For example, with blinking_ false, requested is true, the job sends 1, and it passes only if
    // the re-read byte 1 is non-zero.
    const bool requested = !blinking_;
    const PortHandle c = canal();
    const uint16_t a = address();
    // followed is shared by the job and done, which run on different threads. It is set only when
    // the module's mode matches the request.
    auto followed = std::make_shared<bool>(false);
    runJob(
        [c, a, requested, followed](Job &job) {
            vxDisplayBlink7311(c, a, requested ? 1 : 0);
            uint8_t config[2] = {};
            if (vxGetConfig7311(c, a, config) != 1) return job.error(msg::configReadError(ind::TypeCode, a));
            if ((config[1] != 0) != requested)
                return job.error(QStringLiteral("Изменение режима отображения не выполнено"));
            *followed = true;
        },
        [this, requested, followed](bool) {
            // A failed or unconfirmed change leaves blinking_ and the button as they were;
            // followed already covers a stopped job.
            if (!*followed) return;
            blinking_ = requested;
            showBlinking();
        });
}

void IndicatorWindow::setBrightness() {
    // Byte 1 is the blinking switch: the mode the module has stays.
    const std::array<uint8_t, 2> config = {static_cast<uint8_t>(level_->value()),
                                           static_cast<uint8_t>(blinking_ ? 1 : 0)};
    const PortHandle c = canal();
    const uint16_t a = address();
    runJob([c, a, config](Job &) { vxSetConfig7311(c, a, config.data()); });
}

}  // namespace pw
