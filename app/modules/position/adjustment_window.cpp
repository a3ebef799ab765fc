/*
 * Runs the adjustment window for the outside transducers that answer as 7354/7355 modules.
 * openKind picks the kind and its module type before the shared opening runs, and openingPassed
 * then fills the captions for that kind. While polling, each worker pass reads the reply bytes and
 * posts a copy to showReading, which keeps it in last_ so a later range switch can redraw it
 * without a new read. setRangeEnd and setShiftZero each send one command as a job and report it in
 * CmdMessage.
 */
#include "modules/position/adjustment_window.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

#include "modules/engine/module_buttons.h"
#include "modules/engine/status_indicator.h"
#include "shell/services/services.h"

namespace pw {

using modules::button;

AdjustmentWindow::AdjustmentWindow(Services &services, QWidget *parent)
    : ModuleWindow(services, adj::typeOf(adj::Kind::Frequency), adj::captionOf(adj::Kind::Frequency), parent) {
    setObjectName(QStringLiteral("TfmVX7354"));
    auto label = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setMinimumWidth(60);
        return l;
    };
    model_ = label("ModelLabel");
    dataLabel_ = label("DataLabel");
    // Mouse releases on the value's name go to eventFilter, which is how a click switches the
    // current range.
    dataLabel_->installEventFilter(this);
    value_ = label("Value54");
    range_ = label("Diapason54");
    state_ = label("Range54");
    data_ = label("LabelxData");
    cmdMessage_ = label("CmdMessage");
    rDiod_ = new StatusIndicator(QStringLiteral("RDiod"), QString(), this);

    auto *values = new QGroupBox(this);
    auto *form = new QFormLayout(values);
    form->addRow(dataLabel_, value_);
    form->addRow(QStringLiteral("Диапазон"), range_);
    form->addRow(QStringLiteral("Состояние"), state_);
    form->addRow(QStringLiteral("Данные"), data_);

    auto *rangeBox = new QGroupBox(QStringLiteral("Ранг  диапазона"), this);
    auto *rangeRow = new QHBoxLayout(rangeBox);
    start_ = new QRadioButton(QStringLiteral("Начало диапазона"), rangeBox);
    start_->setObjectName(QStringLiteral("RadioSET_START_DIAPASON"));
    // With the start checked by default, setRangeEnd sends 0 unless the end is chosen.
    start_->setChecked(true);
    end_ = new QRadioButton(QStringLiteral("Конец диапазона"), rangeBox);
    end_->setObjectName(QStringLiteral("RadioSET_END_DIAPASON"));
    auto *setRange = button(rangeBox, "SetDiapasonButton", QStringLiteral("Установить"));
    rangeRow->addWidget(start_);
    rangeRow->addWidget(end_);
    rangeRow->addWidget(setRange);

    auto *shiftBox = new QGroupBox(QStringLiteral("Смещение нуля"), this);
    auto *shiftRow = new QHBoxLayout(shiftBox);
    shiftZero_ = new QSpinBox(shiftBox);
    shiftZero_->setObjectName(QStringLiteral("ShiftZero"));
    shiftZero_->setRange(0, 65535);  // 16 bits: never wraps
    auto *setShift = button(shiftBox, "SetShiftZero", QStringLiteral("Установить"));
    shiftRow->addWidget(shiftZero_);
    shiftRow->addWidget(setShift);

    runButton_ = button(this, "RunButton", QStringLiteral("Читать"), QStringLiteral("Цикловое чтение данных"));
    auto *exit = button(this, "ExitButton", QStringLiteral("&Выход"));
    auto *head = new QHBoxLayout;
    head->addWidget(model_);
    head->addStretch();
    head->addWidget(rDiod_);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(runButton_);
    buttons->addWidget(modules::stopButton(this));
    buttons->addStretch();
    buttons->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(values);
    layout->addWidget(rangeBox);
    layout->addWidget(shiftBox);
    layout->addWidget(cmdMessage_);
    layout->addLayout(buttons);

    connect(runButton_, &QPushButton::clicked, this, &AdjustmentWindow::toggleReading);
    connect(setRange, &QPushButton::clicked, this, &AdjustmentWindow::setRangeEnd);
    connect(setShift, &QPushButton::clicked, this, &AdjustmentWindow::setShiftZero);
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
}

// The worker is stopped here, in the derived destructor, while the labels that posted readings
// write to still exist.
AdjustmentWindow::~AdjustmentWindow() { worker().stop(); }

// Refused while an opening runs or the window is shown, so kind_ never changes under an open
// window. The type code is set before openModule so the type check uses the kind's module: 0x7354
// for frequency, 0x7355 for current and voltage.
bool AdjustmentWindow::openKind(PortHandle canal, uint16_t address, adj::Kind kind) {
    if (opening() || isVisible()) return false;
    kind_ = kind;
    setTypeCode(adj::typeOf(kind));
    return openModule(canal, address);
}

void AdjustmentWindow::clearDisplay() {
    for (QLabel *l : {value_, range_, state_, data_, cmdMessage_}) l->clear();
    rDiod_->setLook(Look::Off);
    shiftZero_->setValue(0);
    // Without kept bytes, switchCurrentRange only relabels and redraws no old value.
    haveLast_ = false;
    setReadButton(runButton_, false);
}

bool AdjustmentWindow::openingPassed(const std::optional<std::vector<uint8_t>> &) {
    // Always passes; the extra bytes are not used. The captions depend on kind_, so they are set
    // here rather than in the constructor.
    setWindowTitle(adj::captionOf(kind_) + u' ' + adj::modelOf(kind_));
    model_->setText(adj::modelOf(kind_));
    dataLabel_->setText(adj::dataLabel(kind_));
    // viewOf leaves the data text empty for frequency, so its row is hidden.
    data_->setVisible(kind_ != adj::Kind::Frequency);
    return true;
}

void AdjustmentWindow::toggleReading() {
    if (polling()) return stopPolling();
    // Canal and address are copied so the pass, which runs on the worker, reads no window state.
    const PortHandle c = canal();
    const uint16_t a = address();
    const bool started = startPolling([this, c, a] {
        std::array<uint8_t, adj::ReplySize> bytes{};
        const bool ok = vx7354GetData(c, a, bytes.data()) == 1;
        // The bytes are captured by value, so the posted call does not depend on the pass's local
        // array.
        if (ok) worker().post(this, [this, bytes] { showReading(bytes); });
        showPassResult(ok);
    });
    // A refused start leaves the button and indicator as they were.
    if (!started) return;
    // This window keeps status panel 2 for nothing.
    if (ShellView *v = s_.ui.view()) v->setStatusText(2, QStringLiteral(" "), navyColor());
    setReadButton(runButton_, true);
    rDiod_->setLook(Look::Active);
}

void AdjustmentWindow::pollingStopped() {
    setReadButton(runButton_, false);
    for (QLabel *l : {value_, range_, state_, data_, cmdMessage_}) l->clear();
    rDiod_->setLook(Look::Off);
    shiftZero_->setValue(0);
    // The same reset as clearDisplay, so a stopped window shows nothing from the last reading.
    haveLast_ = false;
}

void AdjustmentWindow::showReading(const std::array<uint8_t, adj::ReplySize> &bytes) {
    // A reading posted just before polling stopped arrives after the clear; dropping it keeps the
    // display empty.
    if (!polling()) return;
    last_ = bytes;
    haveLast_ = true;
    const adj::View v = adj::viewOf(kind_, bytes.data());
    value_->setText(v.value);
    range_->setText(v.range);
    state_->setText(v.state);
    data_->setText(v.data);
    emit readingShown();
}

// Flips the process-wide range and redraws value and range from the kept bytes with the new
// divisor: raw 980 shows 1.000 at 0-1 A and 5.000 after the switch. State and data do not depend
// on the range, so they are left as they are.
void AdjustmentWindow::switchCurrentRange() {
    if (kind_ != adj::Kind::Current) return;
    adj::setFiveAmpRange(!adj::fiveAmpRange());
    dataLabel_->setText(adj::dataLabel(kind_));
    if (haveLast_) {
        const adj::View v = adj::viewOf(kind_, last_.data());
        value_->setText(v.value);
        range_->setText(v.range);
    }
}

bool AdjustmentWindow::eventFilter(QObject *watched, QEvent *event) {
    // The release is consumed in every kind, though only the current kind acts on it.
    if (watched == dataLabel_ && event->type() == QEvent::MouseButtonRelease) {
        switchCurrentRange();
        return true;
    }
    return ModuleWindow::eventFilter(watched, event);
}

void AdjustmentWindow::setRangeEnd() {
    const uint8_t end = start_->isChecked() ? 0 : 1;
    const PortHandle c = canal();
    const uint16_t a = address();
    // The job body and the done callback share this flag, since the callback's own bool argument
    // is not used.
    auto ok = std::make_shared<bool>(false);
    runJob([c, a, end, ok](Job &) { *ok = vx7354SetDiapason(c, a, end) == 1; },
           [this, ok](bool) {
               cmdMessage_->setText(*ok ? QStringLiteral("Диапазон - выполнено")
                                        : QStringLiteral("Диапазон - нет ответа"));
               emit commandDone();
           });
}

void AdjustmentWindow::setShiftZero() {
    // The spin box range 0..65535 keeps the cast from wrapping.
    const auto shift = static_cast<uint16_t>(shiftZero_->value());
    const PortHandle c = canal();
    const uint16_t a = address();
    auto ok = std::make_shared<bool>(false);
    runJob(
        [c, a, shift, ok](Job &) { *ok = vx7354SetShiftZero(c, a, shift) == 1; },
        [this, ok](bool) {
            cmdMessage_->setText(*ok ? QStringLiteral("Сдвиг 0 - выполнено") : QStringLiteral("Сдвиг 0 - нет ответа"));
            emit commandDone();
        });
}

}  // namespace pw
