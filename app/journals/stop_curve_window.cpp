/*
 * Edits a device's crash-curve stop mask and its curve memory division. openFor stores the port
 * and address and starts readMask. Each button starts one exchange through run: it pauses polling,
 * may push a progress text, disables the buttons and starts the JobRunner, and endJob undoes all
 * of that when the job finishes. Replies come back through job.post and go to the widgets.
 * model18_ and lastRead_, taken from the last complete mask read, decide how writeMask turns the
 * boxes into a mask.
 */
#include "journals/stop_curve_window.h"
#include "journals/push_button.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "journals/curve_read.h"
#include "shell/services/services.h"

namespace pw {

namespace {

using journals::button;

}  // namespace

StopCurveWindow::StopCurveWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), job_(services.ui, this) {
    setObjectName(QStringLiteral("TfmCfgStopCurve"));
    setWindowTitle(QStringLiteral("Конфигурация  кривой"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    for (int i = 0; i < stopcurve::kBoxes; ++i) {
        boxes_[i] = new QCheckBox(this);
        boxes_[i]->setObjectName(QString::fromLatin1(stopcurve::kBoxNames[i]));
        // i % 8 and i / 8 put boxes 0 to 7 in the first column and boxes 8 to 15 in the second.
        grid->addWidget(boxes_[i], i % 8, i / 8);
    }
    layout->addLayout(grid);
    // Before any read, the boxes carry the non-18 labels, all unchecked, with box 15 disabled.
    showMask(0, false);
    read_ = button(this, QStringLiteral("&Получить"), QStringLiteral("Получить  конфигурацию останова"), "ReadButton");
    save_ =
        button(this, QStringLiteral("&Установить"), QStringLiteral("Установить конфигурацию останова"), "SaveButton");
    clear_ = button(this, QStringLiteral("Очистить"), QStringLiteral("Отменить останов"), "ButtonClear");
    auto *maskButtons = new QHBoxLayout;
    for (QPushButton *b : {read_, save_, clear_}) maskButtons->addWidget(b);
    layout->addLayout(maskButtons);

    auto *division = new QGroupBox(this);
    auto *dl = new QGridLayout(division);
    buffers_ = new QSpinBox(division);
    buffers_->setObjectName(QStringLiteral("CurveBufferCount"));
    buffers_->setRange(1, 8);
    records_ = new QSpinBox(division);
    records_->setObjectName(QStringLiteral("StopCurveRecord"));
    records_->setRange(1, 65535);
    dl->addWidget(new QLabel(QStringLiteral("Количество буферов кривой"), division), 0, 0);
    dl->addWidget(buffers_, 0, 1);
    dl->addWidget(new QLabel(QStringLiteral("Записей после аварии"), division), 1, 0);
    dl->addWidget(records_, 1, 1);
    getDivision_ = button(division, QStringLiteral("&Получить"), QString(), "GetCurveBufferCount");
    setDivision_ = button(division, QStringLiteral("&Установить"), QString(), "SetCurveBufferCount");
    dl->addWidget(getDivision_, 2, 0);
    dl->addWidget(setDivision_, 2, 1);
    layout->addWidget(division);

    connect(read_, &QPushButton::clicked, this, &StopCurveWindow::readMask);
    connect(save_, &QPushButton::clicked, this, &StopCurveWindow::writeMask);
    connect(clear_, &QPushButton::clicked, this, &StopCurveWindow::clearMask);
    connect(getDivision_, &QPushButton::clicked, this, &StopCurveWindow::readDivision);
    connect(setDivision_, &QPushButton::clicked, this, &StopCurveWindow::writeDivision);
    // Every job, whatever its outcome, ends in endJob, and endJob is what re-enables the buttons.
    connect(&job_, &JobRunner::finished, this, &StopCurveWindow::endJob);
}

void StopCurveWindow::endJob() {
    // Pops only a progress that run pushed; jobs started with an empty text push none. Resetting
    // pause_ releases the polling pause that run made.
    if (progressShown_) s_.ui.popProgress();
    progressShown_ = false;
    pause_.reset();
    setBusy(false);
    emit jobDone();
}

void StopCurveWindow::reject() {
    // An exchange in flight ends first; what the job would still show is dropped.
    job_.stopAndJoin();
    // After the join, endJob runs only if the job's pause or progress is still held, so closing
    // never leaves either behind. When finished has already run, both are clear and this is
    // skipped.
    if (pause_ || progressShown_) endJob();
    QDialog::reject();
}

StopCurveWindow::~StopCurveWindow() {
    // The job is joined first because its work lambdas capture this window.
    job_.stopAndJoin();
    if (progressShown_) s_.ui.popProgress();
}

void StopCurveWindow::setBusy(bool busy) {
    for (QPushButton *b : {read_, save_, clear_, getDivision_, setDivision_}) b->setEnabled(!busy);
}

void StopCurveWindow::run(const QString &progress, std::function<void(Job &)> work) {
    // A click while a job runs is ignored entirely: no pause, no progress, no busy state.
    if (job_.running()) return;
    // The order is pause, then progress, then busy buttons, then start; endJob undoes these steps.
    pause_ = std::make_unique<PollingPause>(*s_.polling);
    if (!progress.isEmpty()) {
        s_.ui.pushProgress(progress);
        progressShown_ = true;
    }
    setBusy(true);
    job_.start(nullptr, std::move(work));
}

void StopCurveWindow::showMask(uint16_t mask, bool model18) {
    const auto boxes = stopcurve::boxesFor(model18);
    const auto checks = stopcurve::checksFromMask(model18, mask);
    for (int i = 0; i < stopcurve::kBoxes; ++i) {
        boxes_[i]->setText(boxes[i].label);
        // Boxes without a bit are disabled, and checksFromMask leaves them unchecked.
        boxes_[i]->setEnabled(boxes[i].bit.has_value());
        boxes_[i]->setChecked(checks[i]);
    }
}

void StopCurveWindow::openFor(PortHandle canal, uint16_t address, std::function<void()> shown) {
    // Stored for every later button; each method copies them into its job lambda so the worker
    // never reads the members.
    canal_ = canal;
    address_ = address;
    readMask();
    // Single-shot: the lambda runs on the next finished and is then dropped. It calls shown only
    // if the posted reply set maskRead, so a failed read, or one without the model, keeps the
    // window hidden.
    connect(
        &job_, &JobRunner::finished, this,
        [this, shown = std::move(shown)] {
            if (property("maskRead").toBool() && shown) shown();
        },
        Qt::SingleShotConnection);
}

void StopCurveWindow::readMask() {
    // Cleared before the job starts, so a true left over from an earlier read cannot open the
    // window.
    setProperty("maskRead", false);
    const PortHandle canal = canal_;
    const uint16_t address = address_;
    run(QStringLiteral("Чтение конфигурации аварийной кривой"), [this, canal, address](Job &job) {
        const curve::MaskRead m = curve::readStopMask(canal, address);
        job.post([this, m, address] {
            if (!m.ok) {
                s_.ui.showError(curve::stopMaskReadError());
                return;
            }
            if (!m.typeRead) {
                // Without the model the boxes' meaning is unknown: left as they are.
                s_.ui.noAnswer(address);
                return;
            }
            // The model number decides the map: 0x18 selects the setpoint labels with one bit per
            // box. lastRead_ keeps the mask so that bits without a box are written back as read.
            model18_ = m.type.ModelNumber == 0x18;
            lastRead_ = m.mask;
            showMask(m.mask, model18_);
            setProperty("maskRead", true);
        });
    });
}

void StopCurveWindow::writeMask() {
    std::array<bool, stopcurve::kBoxes> checks{};
    for (int i = 0; i < stopcurve::kBoxes; ++i) checks[i] = boxes_[i]->isChecked();
    // If no read has succeeded, lastRead_ is 0 and model18_ is false. The non-18 map is then used,
    // and bit 7 is written as 0.
    const uint16_t mask = stopcurve::maskFromChecks(model18_, checks, lastRead_);
    const PortHandle canal = canal_;
    const uint16_t address = address_;
    run(QStringLiteral("Запись конфигурации аварийной кривой"), [this, canal, address, mask](Job &job) {
        // writeStopMask calls this callback during the exchange, and the callback posts a second
        // progress text. An empty returned message means the write passed.
        const QString message = curve::writeStopMask(canal, address, mask, [this, &job] {
            job.post([this] { s_.ui.pushProgress(QStringLiteral("Проверка записи.."), true); });
        });
        job.post([this, message] {
            if (!message.isEmpty()) s_.ui.showError(message);
        });
    });
}

void StopCurveWindow::clearMask() {
    // Only the boxes change, disabled ones included; the device keeps its mask until writeMask
    // sends it.
    for (int i = 0; i < stopcurve::kBoxes; ++i) boxes_[i]->setChecked(false);
}

void StopCurveWindow::readDivision() {
    const PortHandle canal = canal_;
    const uint16_t address = address_;
    // No progress text here: the job only pauses polling and disables the buttons.
    run(QString(), [this, canal, address](Job &job) {
        const auto division = curve::readDivision(canal, address);
        job.post([this, division] {
            // An empty optional means the read failed; the spin boxes keep their values.
            if (!division) {
                s_.ui.showError(curve::bufferCountReadError());
                return;
            }
            buffers_->setValue(division->buffers);
            records_->setValue(division->recordsAfter);
        });
    });
}

void StopCurveWindow::writeDivision() {
    const uint32_t buffers = uint32_t(buffers_->value());
    const uint32_t records = uint32_t(records_->value());
    // Checked before any exchange, so a refused division never reaches the device. The spin range
    // 1 to 8 lets 3, 5, 6 and 7 through to BadBufferCount.
    switch (stopcurve::checkDivision(buffers, records)) {
        case stopcurve::DivisionCheck::BadBufferCount:
            s_.ui.showError(QStringLiteral("Не правильное колличество буферов кривой"));
            return;
        case stopcurve::DivisionCheck::TooManyRecords:
            s_.ui.showError(QStringLiteral("Колличество записей до останова больше чем вмещает 1 буфер"));
            // For example, 8 buffers hold 5461 records each, so 6000 records after the emergency
            // is refused and the field is reset to 1.
            records_->setValue(1);
            return;
        case stopcurve::DivisionCheck::Ok:
            break;
    }
    const PortHandle canal = canal_;
    const uint16_t address = address_;
    // The narrowing loses nothing: buffers has passed as 1, 2, 4 or 8, and the spin range keeps
    // records at or below 65535.
    const curve::Division division{uint8_t(buffers), uint16_t(records)};
    run(QString(), [this, canal, address, division](Job &job) {
        const QString message = curve::writeAndCheckDivision(canal, address, division);
        job.post([this, message] {
            if (!message.isEmpty()) s_.ui.showError(message);
        });
    });
}

}  // namespace pw
