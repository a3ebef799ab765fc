/*
 * Runs the bench adjustment of one transducer: it builds the dialog, runs the eight setup steps,
 * the automatic sequence and the hand-driven range adjustment, and shows their results. Every
 * sequence runs as a Job on runner_; the worker-side methods read and write the shared st_ and
 * hand every widget change to job.post. The GUI side touches st_ mainly while no run is active:
 * start() copies the entry fields into st_ before the job begins. Posted lambdas raise
 * wantAfterRun_, wantHandRanges_ and editingRates_, which finishRun reads once the run has ended
 * to choose which buttons come back.
 */
#include "factory/sensor_build_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>

#include "factory/factory_job.h"
#include "factory/source_client.h"
#include "io5309_protocol.h"
#include "shell/services/library_config.h"
#include "shell/services/messages.h"
#include "shell/services/service_sequences.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"

namespace pw {

namespace {

// Pauses in milliseconds: between steps, before a state change, before a read-back check, before
// tariff setup, for the source current to settle, and between start-test reads.
constexpr uint32_t kStepPauseMs = 800;
constexpr uint32_t kStatePauseMs = 300;
constexpr uint32_t kCheckWaitMs = 1000;
constexpr uint32_t kTariffWaitMs = 200;
constexpr uint32_t kSourceSettleMs = 10000;
constexpr uint32_t kStartTestPauseMs = 250;
// Signed because it goes to ExchangePauseScope, which keeps the exchange pause in force for the
// whole of stepStatus.
constexpr int32_t kStatusPauseMs = 100;
// The masks passed to ipcGetData: the first for the start-test reads, the second for the averaging
// passes.
constexpr uint16_t kStartTestMask = 0x0007;
constexpr uint16_t kAverageMask = 0x0038;
// Both reads ask for 24 bytes, the reply size that station::phaseReading and station::readIsBad
// take.
constexpr int kReplyBytes = 24;
// ModelNumber values: 0x17 and 0x18 are the only ones modelCheck accepts, and 0x18 skips range 2
// everywhere.
constexpr uint8_t kModel17 = 0x17;
constexpr uint8_t kModel18 = 0x18;
// A transducer whose SoftVersion is below this opens the external calibrator instead of the rate
// fields.
constexpr uint8_t kRatesFromSoftware = 10;
constexpr int kBeepHz = 3000;
constexpr int kBeepMs = 50;

// Shown when the calibration source cannot be reached (sourceNotFound) or does not answer a
// setting (sourceSilent).
QString sourceNotFound() { return QStringLiteral("Сервер подстройки не найден(Перезапустите кварцион!)"); }
QString sourceSilent() { return QStringLiteral("Сервер подстройки не отвечает(Перезапустите кварцион!)"); }
// Any range other than 1 gets the range-2 word.
QString rangeWord(int range) { return range == 1 ? QStringLiteral("первого") : QStringLiteral("второго"); }

// Done is green and Failed red; NotRun, and any value the switch does not name, falls through to
// grey.
QString lampStyle(rtc::Lamp lamp) {
    switch (lamp) {
        case rtc::Lamp::Done:
            return QStringLiteral("background: #40c040; border: 1px solid gray");
        case rtc::Lamp::Failed:
            return QStringLiteral("background: #e04040; border: 1px solid gray");
        case rtc::Lamp::NotRun:
            break;
    }
    return QStringLiteral("background: #c0c0c0; border: 1px solid gray");
}

// Three tables indexed by Step: the constructor casts each index to Step, so their order must
// match the enum and they need exactly StepCount entries.
const char *const kStepNames[SensorBuildWindow::StepCount] = {"RunAddress", "RunType", "RunK",    "RunPassword",
                                                              "RunStatus",  "RunTZ",   "RunTime", "RunMagazine"};
const char *const kLampNames[SensorBuildWindow::StepCount] = {"dAddress", "dType", "dK",    "dPassword",
                                                              "dStatus",  "dTZ",   "dTime", "dMagazine"};
const char *const kStepLabels[SensorBuildWindow::StepCount] = {"Адрес",
                                                               "Серийный номер и тип",
                                                               "Стартовые коэффициенты",
                                                               "Стартовые значения паролей",
                                                               "Стартовые значения уставок",
                                                               "Тарифная схема",
                                                               "Дата и время",
                                                               "Журналы"};

// autoDefault is off, so Enter in the dialog does not press whichever button last had focus; a
// tooltip is set only for a non-empty hint.
QPushButton *button(const QString &text, const char *name, QWidget *parent, const QString &hint = QString()) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

// The default beeper; beeper_ points here and adjustRange beeps through it when a pass reads off
// target.
SystemBeeper gSystemBeeper;

}  // namespace

// The stored setting is text; a missing or non-numeric value reads as password 0.
uint32_t SensorBuildWindow::factoryPassword() {
    bool ok = false;
    const uint32_t value = Settings::readString(QStringLiteral("FactoryPassword")).toUInt(&ok);
    return ok ? value : 0;
}

// Stored as decimal text, so factoryPassword reads back the same number.
void SensorBuildWindow::setFactoryPassword(uint32_t password) {
    Settings::writeRaw(QStringLiteral("FactoryPassword"), QString::number(password));
}

SensorBuildWindow::SensorBuildWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), runner_(services.ui), beeper_(&gSystemBeeper) {
    setObjectName(QStringLiteral("TfmSensorBuild"));
    setWindowTitle(QStringLiteral("Подстройка датчика"));
    setToolTip(QStringLiteral("Стендовая подстройка"));

    auto *steps = new QGroupBox(this);
    auto *grid = new QGridLayout(steps);
    // Only the first five steps get a tooltip; the empty hints are skipped by button().
    const QString hints[StepCount] = {QStringLiteral("Автоматическая стендовая подстройка"),
                                      QStringLiteral("Установить серийный номер и тип"),
                                      QStringLiteral("Стартовые коэффициенты"),
                                      QStringLiteral("Стартовые значения паролей"),
                                      QStringLiteral("Стартовые значения уставок"),
                                      QString(),
                                      QString(),
                                      QString()};
    for (int i = 0; i < StepCount; ++i) {
        if (i == TZ) grid->addWidget(new QLabel(QStringLiteral("Модель 5309-17"), steps), i + 1, 1);
        auto *lamp = new QLabel(steps);
        lamp->setObjectName(QLatin1String(kLampNames[i]));
        lamp->setFixedSize(14, 14);
        indicators_[i] = lamp;
        auto *label = new QLabel(QString::fromUtf8(kStepLabels[i]), steps);
        if (i == Password) label->setToolTip(QStringLiteral("Все пароли устанавливаются в \"0\""));
        stepButtons_[i] = button(QStringLiteral("Ok"), kStepNames[i], steps, hints[i]);
        // The rows from TZ on sit one row lower than their index.
        const int row = i < TZ ? i : i + 1;
        grid->addWidget(lamp, row, 0);
        grid->addWidget(label, row, 1);
        grid->addWidget(stepButtons_[i], row, 2);
        const Step step = static_cast<Step>(i);
        // The step is captured by value; runStep ignores the click while another run is active.
        connect(stepButtons_[i], &QPushButton::clicked, this, [this, step] { runStep(step); });
    }
    rtcButton_ = button(QStringLiteral("Ok"), "RunRTCCalibration", steps);
    // Stays disabled until leaveRates enables it after a rate edit has been left.
    rtcButton_->setEnabled(false);
    grid->addWidget(new QLabel(QStringLiteral("Калибровка часов"), steps), StepCount + 1, 1);
    grid->addWidget(rtcButton_, StepCount + 1, 2);
    firstRate_ = new QSpinBox(steps);
    firstRate_->setObjectName(QStringLiteral("FirstCalibrationRate"));
    secondRate_ = new QSpinBox(steps);
    secondRate_->setObjectName(QStringLiteral("SecondCalibarationRate"));
    // 0..255 matches the uint8_t cast in writeRates, so the value cannot wrap there.
    for (QSpinBox *rate : {firstRate_, secondRate_}) rate->setRange(0, 255);
    ratesOk_ = button(QStringLiteral("Ok"), "CallibrationRateBtn", steps);
    ratesEsc_ = button(QStringLiteral("Esc"), "EscCallibrationBtn", steps);
    auto *rates = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{firstRate_, secondRate_, ratesOk_, ratesEsc_})
        rates->addWidget(w);
    grid->addLayout(rates, StepCount + 2, 0, 1, 3);
    connect(rtcButton_, &QPushButton::clicked, this, &SensorBuildWindow::runClockCalibration);
    connect(ratesOk_, &QPushButton::clicked, this, &SensorBuildWindow::writeRates);
    connect(ratesEsc_, &QPushButton::clicked, this, &SensorBuildWindow::leaveRates);

    // Identity.
    auto *identity = new QGroupBox(this);
    auto *idGrid = new QGridLayout(identity);
    // The order matches the indices showIdentity writes: model, version, revision, input current,
    // input voltage, serial number, phase count.
    const char *const idNames[7] = {"SensorModel",        "SensorVersion",      "SensorRevision",  "SensorInputCurrent",
                                    "SensorInputVoltage", "SensorSerialNumber", "SensorCountPhase"};
    const char *const idCaptions[7] = {
        "Модель", "Версия", "Ревизия", "Входной ток", "Входное напряжение", "Серийный номер", "Количество фаз"};
    for (int i = 0; i < 7; ++i) {
        identityLabels_[i] = new QLabel(identity);
        identityLabels_[i]->setObjectName(QLatin1String(idNames[i]));
        idGrid->addWidget(new QLabel(QString::fromUtf8(idCaptions[i]), identity), i, 0);
        idGrid->addWidget(identityLabels_[i], i, 1);
    }
    addressLabel_ = new QLabel(identity);
    addressLabel_->setObjectName(QStringLiteral("LabelBuildAddress"));
    idGrid->addWidget(addressLabel_, 7, 1);

    // Adjustment.
    auto *adjust = new QGroupBox(this);
    auto *aGrid = new QGridLayout(adjust);
    autoSwitch_ = new QCheckBox(QStringLiteral("Автоматическая подстройка"), adjust);
    autoSwitch_->setObjectName(QStringLiteral("AutoSwitch"));
    handBox_ = new QCheckBox(adjust);
    handBox_->setObjectName(QStringLiteral("HandBuildCheckBox"));
    // Hand mode is on by default; readFields copies it into st_.handMode at each start.
    handBox_->setChecked(true);
    divisor_ = new QDoubleSpinBox(adjust);
    divisor_->setObjectName(QStringLiteral("DivisorD2"));
    divisor_->setDecimals(3);
    // The field allows fractions, but wholeDivisor truncates them and a value below 1 is refused
    // when a run needs the divisor.
    divisor_->setRange(0, 1000);
    divisor_->setToolTip(QStringLiteral("Делитель второго диапазона"));
    passCount_ = new QSpinBox(adjust);
    passCount_->setObjectName(QStringLiteral("ePassCount"));
    // 0 is allowed; station::passCount turns it into 20 passes.
    passCount_->setRange(0, 300);
    passCount_->setToolTip(QStringLiteral("Проходы"));
    passOk_ = button(QString(), "BuildPassOK", adjust, QStringLiteral("Подстройка"));
    setD1_ =
        button(QStringLiteral("Диапазон 1"), "SetD1", adjust, QStringLiteral("Автоматическая стендовая подстройка"));
    setD2_ = button(QStringLiteral("Диапазон 2"), "SetD2", adjust, QStringLiteral("Отдельная подстройка диапазона N2"));
    ask_ = new QLabel(adjust);
    ask_->setObjectName(QStringLiteral("LabelAsk"));
    ask_->setToolTip(QStringLiteral("Это вопрос, отвечай"));
    range_ = new QLabel(adjust);
    range_->setObjectName(QStringLiteral("LabelBuildRange"));
    current_ = new QLabel(adjust);
    current_->setObjectName(QStringLiteral("LabelSetCurrent"));
    tick_ = new QLabel(adjust);
    tick_->setObjectName(QStringLiteral("TickCount"));
    progress_ = new QProgressBar(adjust);
    progress_->setObjectName(QStringLiteral("BuildProgress"));
    aGrid->addWidget(autoSwitch_, 0, 0, 1, 2);
    aGrid->addWidget(new QLabel(QStringLiteral("Автомат"), adjust), 1, 0);
    aGrid->addWidget(handBox_, 1, 1);
    aGrid->addWidget(divisor_, 2, 0);
    aGrid->addWidget(passCount_, 2, 1);
    aGrid->addWidget(ask_, 3, 0, 1, 2);
    aGrid->addWidget(passOk_, 4, 0);
    aGrid->addWidget(setD1_, 5, 0);
    aGrid->addWidget(setD2_, 5, 1);
    aGrid->addWidget(range_, 6, 0);
    aGrid->addWidget(current_, 6, 1);
    aGrid->addWidget(tick_, 7, 0);
    aGrid->addWidget(progress_, 7, 1);
    // Only turning the switch on starts anything; places that set it from code block its signals
    // so they do not start a run.
    connect(autoSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (on && !runner_.running()) startAutomatic();
    });
    // F10 flips the switch while idle; switching it on reaches startAutomatic through the toggled
    // handler above.
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] {
        if (!runner_.running() && autoSwitch_->isEnabled()) autoSwitch_->setChecked(!autoSwitch_->isChecked());
    });
    connect(passOk_, &QPushButton::clicked, this, &SensorBuildWindow::handPress);
    connect(setD1_, &QPushButton::clicked, this, &SensorBuildWindow::setRange1);
    connect(setD2_, &QPushButton::clicked, this, &SensorBuildWindow::setRange2);
    // The divisor is saved truncated on every change; reset reloads it with signals blocked so
    // loading does not save again.
    connect(divisor_, &QDoubleSpinBox::valueChanged, this,
            [](double v) { Settings::setDivisorD2(static_cast<int32_t>(std::trunc(v))); });
    connect(passCount_, &QSpinBox::valueChanged, this, [](int v) { Settings::setEPassCount(v); });

    // Bottom row.
    view_ =
        button(QStringLiteral("Просмотр"), "ButonVideoK", this, QStringLiteral("Просмотр вычисленных коэффициентов"));
    restore_ = button(QStringLiteral("Вернуть"), "RestoreSaveK", this, QStringLiteral("Вернуть старые значения"));
    next_ = button(QStringLiteral("Следующий"), "NextSensor", this, QStringLiteral("Следующий датчик"));
    password_ = button(QStringLiteral("Пароль"), "FactoryPasswordButton", this);
    exit_ = button(QStringLiteral("Выход"), "BuildExit", this, QStringLiteral("Завершение подстройки"));
    auto *stop = button(QStringLiteral("Стоп"), "StopButton", this);
    stop->hide();  // shown by the runner while a sequence runs
    auto *bottom = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{view_, restore_, next_, password_, stop, exit_})
        bottom->addWidget(w);
    connect(view_, &QPushButton::clicked, this, &SensorBuildWindow::viewBlocks);
    connect(restore_, &QPushButton::clicked, this, &SensorBuildWindow::restoreSaved);
    connect(next_, &QPushButton::clicked, this, &SensorBuildWindow::nextSensor);
    connect(password_, &QPushButton::clicked, this, &SensorBuildWindow::askPassword);
    // Closing goes through closeEvent, which defers the close while a run is active.
    connect(exit_, &QPushButton::clicked, this, &QDialog::close);

    auto *top = new QHBoxLayout;
    top->addWidget(steps);
    auto *side = new QVBoxLayout;
    side->addWidget(identity);
    side->addWidget(adjust);
    top->addLayout(side);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);

    // Called with the stopped flag after every run; it applies the flags the run posted.
    connect(&runner_, &JobRunner::finished, this, &SensorBuildWindow::finishRun);
    showRates(false);
    reset();
}

// Joining before the members go matters because the job lambdas capture this and touch st_ and the
// widgets.
SensorBuildWindow::~SensorBuildWindow() { runner_.stopAndJoin(); }

void SensorBuildWindow::closeEvent(QCloseEvent *event) {
    // A close during a run only asks the job to stop.
    if (runner_.running()) {
        runner_.requestStop();
        event->ignore();  // the runner closes the window once the run has ended
        return;
    }
    QDialog::closeEvent(event);
}

// ---------------------------------------------------------------- GUI side

void SensorBuildWindow::prepareOpening() {
    // A new opening starts from a fresh State on the current canal and restores the pass count
    // from settings.
    st_ = State{};
    st_.canal = s_.canal.handle();
    reset();
    passCount_->setValue(Settings::ePassCount());
}

// Clears what was learnt about the current transducer but keeps st_.identity; nextSensor clears
// that separately.
void SensorBuildWindow::reset() {
    st_.addressSet = st_.identityRead = st_.startDone = false;
    st_.work = st_.check = st_.comparison = AdjustmentCoefficients{};
    st_.checkFilled = false;
    for (QLabel *l : identityLabels_) l->clear();
    for (QLabel *l : {range_, current_, tick_, addressLabel_}) l->clear();
    progress_->setValue(0);
    for (int i = 0; i < StepCount; ++i) showLamp(static_cast<Step>(i), rtc::Lamp::NotRun);
    // Signals are blocked so loading the stored divisor does not write it back through the
    // valueChanged handler.
    divisor_->blockSignals(true);
    divisor_->setValue(Settings::divisorD2());
    divisor_->blockSignals(false);
    // max keeps the bar's range non-empty when the stored pass setting is 0 or negative.
    progress_->setRange(0, std::max(1, Settings::buildPass()));
    // The hand sequence restarts at its first step, with the "ready" question.
    st_.handStep = 0;
    showPrompt(0);
    st_.canal = s_.canal.handle();
    setButtons(Buttons::Opening);
}

// Snapshots the entry fields into st_ before a job starts, so the worker reads st_ and not the
// widgets.
void SensorBuildWindow::readFields() {
    // A field below 1 gives no divisor; storing 0 lets the later divisor < 1 checks refuse range
    // work.
    const auto divisor = station::wholeDivisor(divisor_->value());
    st_.divisor = divisor ? *divisor : 0;
    // For example a pass field of 0 gives 20 passes and 35 gives 35.
    st_.passes = station::passCount(passCount_->value());
    // A negative stored pause is clamped to 0 because adjustRange casts it to uint32_t for
    // job.wait.
    st_.buildSleep = std::max(0, Settings::buildSleep());
    st_.handMode = handBox_->isChecked();
}

// Step buttons, exit, pass and view are always enabled; the rest depend on whether a run has
// ended.
void SensorBuildWindow::setButtons(Buttons state) {
    const bool after = state == Buttons::AfterRun;
    for (QPushButton *b : stepButtons_) b->setEnabled(true);
    for (QPushButton *b : {exit_, passOk_, view_}) b->setEnabled(true);
    // "Вернуть" needs read-back coefficients to write.
    restore_->setEnabled(after && st_.checkFilled);
    next_->setEnabled(after);
    // Range 1 is enabled only by finishRun after a hand step; range 2 is never offered for a 0x18
    // model.
    setD1_->setEnabled(false);
    setD2_->setEnabled(after && st_.identity.ModelNumber != kModel18);
    autoSwitch_->setEnabled(true);
}

// lamps_ keeps the state the lamp shows.
void SensorBuildWindow::showLamp(Step step, rtc::Lamp lamp) {
    lamps_[step] = lamp;
    indicators_[step]->setStyleSheet(lampStyle(lamp));
}

// The unary plus turns the byte fields into int so they print as numbers.
void SensorBuildWindow::showIdentity(const SensorType &id) {
    identityLabels_[0]->setText(QString::number(+id.Model, 16).toUpper());
    identityLabels_[1]->setText(QStringLiteral("%1.%2").arg(+id.Version, 0, 16).arg(+id.Revision, 0, 16).toUpper());
    // Two uppercase hex digits with a leading zero: ModelNumber 0x17 gives "17", 5 gives "05".
    identityLabels_[2]->setText(QStringLiteral("%1").arg(+id.ModelNumber, 2, 16, QLatin1Char('0')).toUpper());
    identityLabels_[3]->setText(QString::number(+id.InputCurrent));
    identityLabels_[4]->setText(QString::number(+id.InputVoltage));
    identityLabels_[5]->setText(QString::number(+id.SerialNumber));
    identityLabels_[6]->setText(QString::number(+id.CountPhase));
}

// 0 asks whether the operator is ready; any other value asks whether the current is set.
void SensorBuildWindow::showPrompt(int which) {
    if (which == 0) {
        ask_->setText(QStringLiteral("Готов подстроить ?"));
        passOk_->setToolTip(QStringLiteral("Да, я готов подстроить датчик"));
        passOk_->setText(QStringLiteral("Готов"));
    } else {
        ask_->setText(QStringLiteral("Установил ток ?"));
        passOk_->setToolTip(QStringLiteral("Да, я все установил"));
        passOk_->setText(QStringLiteral("Cтоит"));  // a Latin C, as the bench has always shown it
    }
}

// Pass 7 shows "007"; the current has three decimals and turns red when that pass read off target.
void SensorBuildWindow::showPass(int pass, float current, bool off) {
    progress_->setValue(pass);
    tick_->setText(QString::asprintf("%03d", pass));
    current_->setText(QString::asprintf("%1.3f", current));
    current_->setStyleSheet(off ? QStringLiteral("color: red") : QStringLiteral("color: black"));
}

// Called after a range has been written, so the next range starts with an empty display and black
// text.
void SensorBuildWindow::clearRange() {
    range_->clear();
    current_->clear();
    tick_->clear();
    progress_->setValue(0);
    current_->setStyleSheet(QStringLiteral("color: black"));
}

void SensorBuildWindow::showRates(bool on) {
    for (QWidget *w : std::initializer_list<QWidget *>{firstRate_, secondRate_, ratesOk_, ratesEsc_}) w->setVisible(on);
}

// Returns false while a run is active; otherwise the three flags are cleared so finishRun sees
// only what this run posts.
bool SensorBuildWindow::start(std::function<void(Job &)> sequence) {
    if (runner_.running()) return false;
    readFields();
    wantAfterRun_ = wantHandRanges_ = editingRates_ = false;
    return runner_.start(this, std::move(sequence));
}

// The switch is cleared without signals, so clearing it starts and stops nothing.
void SensorBuildWindow::finishRun(bool stopped) {
    autoSwitch_->blockSignals(true);
    autoSwitch_->setChecked(false);
    autoSwitch_->blockSignals(false);
    // A stopped run also gets the after-run buttons, whatever it had posted.
    if (wantAfterRun_ || stopped) setButtons(Buttons::AfterRun);
    // Set by each hand() call, so the range buttons are offered between hand steps.
    if (wantHandRanges_) {
        setD1_->setEnabled(true);
        setD2_->setEnabled(st_.identity.ModelNumber != kModel18);
    }
    if (editingRates_) {
        // The step buttons wait for "Ok" or "Esc" of the rate fields.
        for (QPushButton *b : stepButtons_) b->setEnabled(false);
        for (QPushButton *b : {restore_, next_, setD1_, setD2_, passOk_}) b->setEnabled(false);
        autoSwitch_->setEnabled(false);
        showRates(true);
    }
}

// Each step runs as a job of its own.
void SensorBuildWindow::runStep(Step step) {
    start([this, step](Job &job) { doStep(job, step); });
}

// The switch is checked silently so that pressing F10 and the toggled handler do not start the run
// twice.
void SensorBuildWindow::startAutomatic() {
    autoSwitch_->blockSignals(true);
    autoSwitch_->setChecked(true);
    autoSwitch_->blockSignals(false);
    if (!start([this](Job &job) { automatic(job); })) return;
}

// Each press runs one call of hand(), which advances the hand state by one step.
void SensorBuildWindow::handPress() {
    start([this](Job &job) { hand(job); });
}

// Runs no job: it only prepares range 1, and the next press of the pass button starts the hand
// sequence at its start test.
void SensorBuildWindow::setRange1() {
    if (runner_.running()) return;
    readFields();
    showPrompt(1);
    // Range 1 targets the nominal current itself, for example 5 A for InputCurrent 5.
    st_.target = station::targetCurrent(st_.identity.InputCurrent, st_.divisor, 1);
    current_->setText(QString::asprintf("%1.1f", st_.target));
    range_->setText(QStringLiteral("1"));
    st_.handStep = 0;
}

// Prepares range 2 without a job; refused for a 0x18 model, and with an error when the divisor is
// below 1.
void SensorBuildWindow::setRange2() {
    if (runner_.running() || st_.identity.ModelNumber == kModel18) return;
    readFields();
    if (st_.divisor < 1) {
        s_.ui.showError(station::divisorZeroText());
        return;
    }
    showPrompt(2);
    st_.target = station::targetCurrent(st_.identity.InputCurrent, st_.divisor, 2);
    current_->setText(QString::asprintf("%1.1f", st_.target));
    range_->setText(QStringLiteral("2"));
    // Step 2 makes the next pass press run the start test and then adjust range 2; for
    // InputCurrent 5 and divisor 10 the target shown is 0.5.
    st_.handStep = 2;
}

// Ignored during a run; clearing the identity makes the next run read the new transducer from
// scratch.
void SensorBuildWindow::nextSensor() {
    if (runner_.running()) return;
    autoSwitch_->blockSignals(true);
    autoSwitch_->setChecked(false);
    autoSwitch_->blockSignals(false);
    st_.identity = SensorType{};
    reset();
}

// Writes st_.check back: the read-back after the start coefficients, the words read from a 0x18
// model, or the last range-2 result.
void SensorBuildWindow::restoreSaved() {
    if (!st_.checkFilled) return;  // nothing was read back for this transducer
    start([this](Job &job) {
        JobSink sink(job);
        factory::writeCoefficientsChecked(st_.canal, st_.address, st_.check, sink,
                                          QStringLiteral("Восстановление предыдущих значений"));
        job.post([this] { wantAfterRun_ = true; });
    });
}

// Opens the viewer callback, if set, on the working block and the comparison block.
void SensorBuildWindow::viewBlocks() {
    if (runner_.running() || !blocksViewer_) return;
    blocksViewer_(st_.canal, st_.address, st_.work, st_.comparison);
}

// Needs an answering 0x17 or 0x18 transducer before anything else.
void SensorBuildWindow::runClockCalibration() {
    start([this](Job &job) {
        if (!ensureIdentity(job) || !modelCheck(job)) return;
        // Older software gets the external calibrator; the canal and address are copied so the
        // posted lambda does not read st_.
        if (st_.identity.SoftVersion < kRatesFromSoftware) {
            const PortHandle canal = st_.canal;
            const uint16_t address = st_.address;
            job.post([this, canal, address] {
                if (calibratorOpener_) calibratorOpener_(canal, address);
            });
            return;
        }
        // Newer software edits the two rate fields; finishRun shows them and locks the other
        // buttons.
        job.post([this] { editingRates_ = true; });
    });
}

void SensorBuildWindow::writeRates() {
    // The values are read on the GUI side before the job starts, and the fields are hidden while
    // it runs.
    const uint8_t first = static_cast<uint8_t>(firstRate_->value());
    const uint8_t second = static_cast<uint8_t>(secondRate_->value());
    showRates(false);
    start([this, first, second](Job &job) {
        uint8_t params[IO5309_PARAM_SIZE];
        _MakeParametrs(params, IO5309_RATES_WRITE);
        params[1] = first;
        params[2] = second;
        bool done = false;
        // Writes both rates, then reads them back; the first two reply bytes must equal what was
        // written.
        if (ipcCmdRun(st_.canal, st_.address, IO5309_CMD_CLOCK_CALIBRATION, params, nullptr, 0,
                      IO5309_PRE_ACCESS | IO5309_PRE_UNLOCK, 0) != 1) {
            job.error(QStringLiteral("Ошибка записи коэфициентов"));
        } else {
            uint8_t reply[10] = {};
            _MakeParametrs(params, IO5309_RATES_READ);
            if (ipcCmdRun(st_.canal, st_.address, IO5309_CMD_CLOCK_CALIBRATION, params, reply, sizeof reply, 0, 0) != 1)
                job.error(QStringLiteral("Ошибка чтения коэфициентов"));
            else if (reply[0] != first || reply[1] != second)
                job.error(QStringLiteral("Коэфициенты не совпадают"));
            else
                done = true;
        }
        // On success the after-run buttons return; on any failure the rate fields are shown again.
        job.post([this, done] {
            if (done)
                wantAfterRun_ = true;
            else
                editingRates_ = true;  // the fields stay
        });
    });
}

// The only place that enables the clock calibration button.
void SensorBuildWindow::leaveRates() {
    showRates(false);
    setButtons(Buttons::AfterRun);
    rtcButton_->setEnabled(true);
}

void SensorBuildWindow::askPassword() {
    if (runner_.running()) return;
    uint32_t password = 0;
    // The password is stored only when the dialog is accepted.
    if (s_.ui.askPassword(password)) setFactoryPassword(password);
}

// ------------------------------------------------------------- worker side

void SensorBuildWindow::setLamp(Job &job, Step step, bool ok) {
    const rtc::Lamp lamp = ok ? rtc::Lamp::Done : rtc::Lamp::Failed;
    job.post([this, step, lamp] { showLamp(step, lamp); });
}

void SensorBuildWindow::prompt(Job &job, int which) {
    job.post([this, which] { showPrompt(which); });
}

// Ends a failed automatic range: the hand sequence restarts, the after-run buttons return, then a
// short pause.
void SensorBuildWindow::giveUp(Job &job) {
    st_.handStep = 0;
    prompt(job, 0);
    job.post([this] { wantAfterRun_ = true; });
    job.wait(kStatePauseMs);
}

// st_.target is set on the worker; the lambda gets a copy, so the display shows the value computed
// here.
void SensorBuildWindow::target(Job &job, int range) {
    st_.target = station::targetCurrent(st_.identity.InputCurrent, st_.divisor, range);
    const double t = st_.target;
    job.post([this, t, range] {
        current_->setText(QString::asprintf("%1.1f", t));
        range_->setText(QString::number(range));
    });
    job.progress(QString::asprintf("Установите ток %1.1f A", t));
}

// An address counts as set only after the entered one answers a type request; cancelling the
// dialog returns false.
bool SensorBuildWindow::ensureAddress(Job &job) {
    if (st_.addressSet) return true;
    const auto entered = job.ask([](Ui &ui) -> std::optional<uint16_t> {
        uint16_t address = 0;
        if (!ui.askAddress(address)) return std::nullopt;
        return address;
    });
    if (!entered) return false;
    SensorType id{};
    if (ipcGetType(st_.canal, *entered, &id) != 1) {
        job.error(msg::noAnswer(*entered));
        return false;
    }
    st_.address = *entered;
    st_.addressSet = true;
    const uint16_t address = st_.address;
    job.post([this, address] { addressLabel_->setText(QString::asprintf("%02X", address)); });
    // The address stays set and true is returned even when reading the identity then fails.
    if (!st_.identityRead) readIdentity(job);
    return true;
}

// On a failed read the identity editor runs once and the read is retried; a second failure returns
// false.
bool SensorBuildWindow::readIdentity(Job &job) {
    if (st_.identityRead) return true;
    SensorType id{};
    if (ipcGetType(st_.canal, st_.address, &id) != 1) {
        if (!stepType(job) || ipcGetType(st_.canal, st_.address, &id) != 1) return false;
    }
    setLamp(job, Type, true);
    st_.identity = id;
    // True for 0x17 and for any higher ModelNumber, so a 0x18 model also gets the tariff, time and
    // journal steps.
    st_.model17 = id.ModelNumber >= kModel17;
    st_.identityRead = true;
    job.post([this, id] { showIdentity(id); });
    return true;
}

// Reads the type afresh rather than using st_.identity; only 0x17 and 0x18 pass.
bool SensorBuildWindow::modelCheck(Job &job) {
    SensorType id{};
    if (ipcGetType(st_.canal, st_.address, &id) != 1) {
        job.error(msg::noAnswer(st_.address));
        return false;
    }
    if (id.ModelNumber != kModel17 && id.ModelNumber != kModel18) {
        job.error(msg::modelNotSupported(id.Model, id.ModelNumber));
        return false;
    }
    return true;
}

bool SensorBuildWindow::doStep(Job &job, Step step) {
    // A stop during the opening pause returns false without setting a lamp.
    if (!job.wait(kStepPauseMs)) return false;
    bool ok = false;
    switch (step) {
        case Address:
            ok = stepAddress(job);
            break;
        case Type:
            ok = ensureAddress(job) && stepType(job);
            break;
        case K:
            ok = stepK(job);
            break;
        case Password:
            ok = stepPassword(job);
            break;
        case Status:
            ok = stepStatus(job);
            break;
        case TZ:
            ok = stepTariff(job);
            break;
        case Time:
            ok = stepTime(job);
            break;
        case Magazine:
            ok = stepMagazine(job);
            break;
        case StepCount:
            break;
    }
    // stepType and readIdentity set the Type lamp themselves; here Type is marked only as failed,
    // which covers ensureAddress failing before stepType runs.
    if (step != Type || !ok) setLamp(job, step, ok);
    // The result of the closing pause is ignored; the step's own result is returned.
    job.wait(kStepPauseMs);
    return ok;
}

// Asks for a new address and sends the change to IO5309_BROADCAST, not to a known address.
bool SensorBuildWindow::stepAddress(Job &job) {
    const auto entered = job.ask([](Ui &ui) -> std::optional<uint16_t> {
        uint16_t address = 0;
        if (!ui.askNewAddress(address)) return std::nullopt;
        return address;
    });
    if (!entered) return false;
    job.progress(QStringLiteral("Установка адреса датчика"));
    if (ipcChangeAddress(st_.canal, IO5309_BROADCAST, *entered) != 1) {
        job.error(msg::addressNotSet());
        return false;
    }
    st_.address = *entered;
    st_.addressSet = true;
    const uint16_t address = st_.address;
    job.post([this, address] { addressLabel_->setText(QString::asprintf("%02X", address)); });
    return true;
}

bool SensorBuildWindow::stepType(Job &job) {
    const PortHandle canal = st_.canal;
    const uint16_t address = st_.address;
    // The editor callback runs through job.ask; with no callback set the step fails.
    const bool ok =
        job.ask([this, canal, address](Ui &) { return identityEditor_ && identityEditor_(canal, address); });
    setLamp(job, Type, ok);
    if (ok) {
        // A successful edit forces the identity to be read again so st_ holds the new type and
        // serial number.
        st_.identityRead = false;
        readIdentity(job);
    }
    return ok;
}

bool SensorBuildWindow::stepK(Job &job) {
    if (!ensureIdentity(job)) return false;
    // Start coefficients are set at most once per transducer; a failure leaves startDone false so
    // the next call tries again.
    if (st_.startDone) return true;
    job.progress(QStringLiteral("Установка стартовых коэффициентов"));
    SensorType id{};
    bool ok = false;
    if (ipcGetType(st_.canal, st_.address, &id) != 1) {
        job.error(msg::noAnswer(st_.address));
    } else if (Is5309Model18(&id, 0) == 1) {
        // The "-18" keeps its own words: read, never written. What was read
        // is also what "Вернуть" writes back.
        ok = factory::readCoefficients(st_.canal, st_.address, st_.work);
        if (!ok) {
            job.error(QStringLiteral("Не могу прочитать подстроечные коэфициенты"));
        } else {
            st_.check = st_.work;
            st_.checkFilled = true;
        }
    } else if (const auto start = factory::startValues(id); !start) {
        // Start values come from the identity; nothing is written when they cannot be made.
        job.error(factory::startValuesOutOfRange());
    } else {
        st_.work = *start;
        JobSink sink(job);
        if (!factory::writeCoefficients(st_.canal, st_.address, st_.work, sink)) {
            // When the write ended because a stop was requested, no error is shown.
            if (!job.stopRequested()) job.error(QStringLiteral("Запись не выполнена"));
        } else {
            job.progress(QStringLiteral("Проверка записи"));
            // If the pause is cut short by a stop, nothing is read back and ok stays false.
            if (job.wait(kCheckWaitMs)) {
                if (!factory::readCoefficients(st_.canal, st_.address, st_.check)) {
                    job.error(msg::noAnswer(st_.address));
                } else {
                    st_.checkFilled = true;
                    // checkFilled is set even when the read-back differs, so "Вернуть" can still
                    // write what was read.
                    ok = st_.check == st_.work;
                    if (!ok) job.error(QStringLiteral("Чтение не адекватно записи"));
                }
            }
        }
    }
    setLamp(job, K, ok);
    st_.startDone = ok;
    return ok;
}

bool SensorBuildWindow::stepPassword(Job &job) {
    if (!ensureAddress(job)) return false;
    job.progress(QStringLiteral("Установка стартовых паролей"));
    if (!job.wait(kCheckWaitMs)) return false;
    // The same password, 0 when none is stored, goes to both calls; the second runs only if the
    // first succeeded.
    const uint32_t password = factoryPassword();
    const bool ok = ipcSetPasswordDrop(st_.canal, st_.address, password, 0) == 1 &&
                    ipcSetPasswordStatus(st_.canal, st_.address, password, 0) == 1;
    if (!ok) job.error(QStringLiteral("Установка не выполнена"));
    return ok;
}

bool SensorBuildWindow::stepStatus(Job &job) {
    if (!ensureAddress(job)) return false;
    job.progress(QStringLiteral("Запись стартовых значений уставок"));
    // The exchange pause applies from here to the end of the step.
    const ExchangePauseScope pause(kStatusPauseMs);
    const uint32_t type = st_.identity.StatusType;
    // An all-zero setpoint block is written, then read back into a buffer pre-filled with 0xFF, so
    // any byte the read leaves untouched fails the zero check.
    uint8_t block[IO5309_SETPOINT_BLOCK_SIZE] = {};
    if (ipcSetStatus(st_.canal, st_.address, type, 0, block) != 1) {
        job.error(QStringLiteral("Ошибка передачи уставок"));
        return false;
    }
    job.progress(QStringLiteral("Проверка записи"));
    if (!job.wait(kCheckWaitMs)) return false;
    uint8_t back[IO5309_SETPOINT_BLOCK_SIZE];
    std::memset(back, 0xFF, sizeof back);
    if (ipcGetStatus(st_.canal, st_.address, type, back) != 1) {
        job.error(QStringLiteral("Ошибка чтения уставок"));
        return false;
    }
    for (uint8_t b : back)
        if (b != 0) {
            job.error(QStringLiteral("Нет адекватности чтения и записи"));
            return false;
        }
    return true;
}

bool SensorBuildWindow::stepTariff(Job &job) {
    if (!ensureIdentity(job) || !modelCheck(job)) return false;
    job.progress(QStringLiteral("Настройка тарифов"));
    if (!job.wait(kTariffWaitMs)) return false;
    // The failed value filled in by the call is shown in the error message.
    uint32_t failed = 0;
    if (ipcSetOneTariff(st_.canal, st_.address, &failed, 0) != 1) {
        job.error(msg::journalClearError(failed));
        return false;
    }
    return true;
}

bool SensorBuildWindow::stepTime(Job &job) {
    if (!ensureIdentity(job) || !modelCheck(job)) return false;
    // The clock is set by a callback; with none set the step fails.
    return clockSetter_ && clockSetter_(job, st_.canal, st_.address);
}

bool SensorBuildWindow::stepMagazine(Job &job) {
    if (!ensureIdentity(job) || !modelCheck(job)) return false;
    // The journals are cleared only after the flash test passes.
    if (!flashTest(job, st_.canal, st_.address)) return false;
    job.progress(QStringLiteral("Очистка журналов"));
    uint32_t failed = 0;
    if (ipcMClearAll(st_.canal, st_.address, 0, &failed) != 1) {
        job.error(msg::journalClearError(failed));
        return false;
    }
    return true;
}

// Starts each automatic run as if for a new transducer, on the worker, with the widgets cleared
// through post.
void SensorBuildWindow::automatic(Job &job) {
    st_.addressSet = st_.identityRead = st_.startDone = false;
    st_.work = st_.check = st_.comparison = AdjustmentCoefficients{};
    st_.checkFilled = false;
    job.post([this] {
        for (QLabel *l : identityLabels_) l->clear();
        for (QLabel *l : {range_, current_, tick_, addressLabel_}) l->clear();
        progress_->setValue(0);
        for (int i = 0; i < StepCount; ++i) showLamp(static_cast<Step>(i), rtc::Lamp::NotRun);
    });
    // The divisor is checked before anything is sent; an error here ends the run without the
    // after-run buttons.
    if (st_.divisor < 1) {
        job.error(station::divisorZeroText());
        return;
    }
    // Posted early so every later return leaves the after-run buttons.
    job.post([this] { wantAfterRun_ = true; });
    if (!st_.handMode) {
        job.progress(QStringLiteral("Соединение с Кварционом"));
        if (!job.wait(kCheckWaitMs)) return;
        // Out of hand mode the source is probed first; this client closes at the end of the block
        // and buildAllPass connects again.
        SourceClient source;
        if (!source.connectSource([&job](uint32_t ms) { return job.wait(ms); })) {
            job.error(sourceNotFound());
            return;  // the client ends its connection as it goes
        }
    }
    // Everything after the address needs a new address and a readable identity; the later steps
    // run whether or not the one before succeeded.
    if (doStep(job, Address) && readIdentity(job)) {
        for (Step step : {Type, K, Password, Status}) {
            if (job.stopRequested()) return;
            doStep(job, step);
        }
        // Tariff, time and journal steps only for ModelNumber 0x17 and up.
        if (st_.model17)
            for (Step step : {TZ, Time, Magazine}) {
                if (job.stopRequested()) return;
                doStep(job, step);
            }
        if (!st_.handMode) buildAllPass(job);
    }
    // The speed test needs an address; a stop skips it and the hand step.
    if (job.stopRequested() || !st_.addressSet) return;
    testSpeeds(job, st_.canal, st_.address, comGetSpeed(st_.canal));
    if (!job.wait(kStatePauseMs)) return;
    // In hand mode the run ends with one hand step.
    if (st_.handMode) hand(job);
}

// The automatic adjustment of both ranges with the source driven by the program.
void SensorBuildWindow::buildAllPass(Job &job) {
    SourceClient source;  // its end closes the connection on every path
    if (!source.connectSource([&job](uint32_t ms) { return job.wait(ms); })) {
        if (!job.stopRequested()) job.error(sourceNotFound());
        return;
    }
    // The source is first set to the nominal current, then given ten seconds to settle.
    if (!source.sendSource(station::sourceSetting(st_.identity.InputCurrent))) {
        job.error(sourceSilent());
        return;
    }
    if (!job.wait(kSourceSettleMs)) return;
    job.post([this] { wantAfterRun_ = true; });
    if (!ensureIdentity(job)) return;
    // Start coefficients are set here if the steps before did not; failure ends with giveUp.
    if (!st_.startDone && !stepK(job)) return giveUp(job);
    prompt(job, 1);
    target(job, 1);
    // Range 1 needs the start test to pass and then the adjustment to succeed.
    if (!startTest(job) || !adjustRange(job, 1)) return giveUp(job);
    prompt(job, 2);
    target(job, 2);
    // For InputCurrent 5 and divisor 10, the source is set to 0.5 A for range 2.
    if (!source.sendSource(station::sourceSetting(st_.target))) {
        job.error(sourceSilent());
        // A silent source at range 2 resets the hand state without giveUp's after-run buttons and
        // pause.
        st_.handStep = 0;
        prompt(job, 0);
        return;
    }
    if (!job.wait(kSourceSettleMs)) return;
    if (!startTest(job) || !adjustRange(job, 2)) return giveUp(job);
    st_.handStep = 0;
    prompt(job, 0);
}

// Each call does one hand step and remembers the next in st_.handStep.
void SensorBuildWindow::hand(Job &job) {
    if (st_.divisor < 1) {
        job.error(station::divisorZeroText());
        return;
    }
    if (!ensureIdentity(job)) return;
    // Its result is ignored; the hand steps go on without start coefficients.
    if (!st_.startDone) stepK(job);
    // Posted on every call so finishRun offers the range buttons afterwards.
    job.post([this] { wantHandRanges_ = true; });
    const int step = st_.handStep;
    switch (step) {
        // Step 0: prompt and target for range 1, then the start test; only a pass moves to step 1.
        case 0:
            prompt(job, 1);
            target(job, 1);
            st_.handStep = startTest(job) ? 1 : 0;
            break;
        // Step 1 moves to step 2 whatever the range-1 adjustment returns, then shows the range-2
        // prompt and target.
        case 1:
            st_.handStep = 2;
            adjustRange(job, 1);
            prompt(job, 2);
            target(job, 2);
            job.post([this] { wantAfterRun_ = true; });
            break;
        // Step 2, or any other value, returns to step 0 and runs the start test and the range-2
        // adjustment.
        default:
            st_.handStep = 0;
            if (startTest(job)) {
                adjustRange(job, 2);
                prompt(job, 0);
                job.post([this] { wantAfterRun_ = true; });
            }
            break;
    }
}

// Nine reads 250 ms apart; station::readIsBad counts failed reads and zero phase values, and
// station::startTestPasses judges the count.
bool SensorBuildWindow::startTest(Job &job) {
    job.progress(QStringLiteral("Стартовый тест подстройки..."));
    int bad = 0;
    for (int i = 0; i < station::StartTestReads; ++i) {
        uint8_t reply[kReplyBytes] = {};
        const bool ok = ipcGetData(st_.canal, st_.address, kStartTestMask, reply, sizeof reply) == 1;
        if (station::readIsBad(ok, reply, st_.identity.CountPhase)) ++bad;
        // A stop during a pause returns false without the failure message.
        if (!job.wait(kStartTestPauseMs)) return false;
    }
    if (station::startTestPasses(bad)) return true;
    job.error(station::startTestFailedText());
    return false;
}

bool SensorBuildWindow::adjustRange(Job &job, int range) {
    // A 0x18 model has no range 2, so it counts as done.
    if (range == 2 && st_.identity.ModelNumber == kModel18) return true;
    job.post([this] { ask_->setText(QStringLiteral("Работаем...")); });
    job.progress(QStringLiteral("Подстройка %1 диапазона").arg(rangeWord(range)));
    // The range-1 result is kept so the viewer can compare it with the range-2 words.
    if (range == 2) st_.comparison = st_.work;
    const uint8_t phases = st_.identity.CountPhase;
    // Averages only the present phases of the good reads.
    station::Averaging averaging(phases);
    const double goal = st_.target;
    // A failed read is skipped but still uses up a pass and its pause.
    for (int pass = 1; pass <= st_.passes; ++pass) {
        uint8_t reply[kReplyBytes] = {};
        if (ipcGetData(st_.canal, st_.address, kAverageMask, reply, sizeof reply) == 1) {
            averaging.add(reply);
            // Only phase A's current is shown and checked against the goal.
            const float current = station::phaseReading(reply, 0).current;
            // For a goal of 5.0, a reading of 4.8 is 0.2 off and beeps in red; 4.9 is within 0.15.
            const bool off = station::offTarget(current, goal);
            if (off) beeper_->beep(kBeepHz, kBeepMs);
            job.post([this, pass, current, off] { showPass(pass, current, off); });
        }
        // A stop during the pause ends the range without computing anything.
        if (!job.wait(static_cast<uint32_t>(st_.buildSleep))) return false;
    }
    // Nothing when no read was good, which fails the same way as a zero phase.
    const auto averages = averaging.result();
    if (!averages || !station::zeroCheckPasses(*averages, phases)) {
        job.error(station::zeroTestFailedText());
        // Clears the red a last off-target pass may have left.
        job.post([this] { current_->setStyleSheet(QStringLiteral("color: black")); });
        return false;
    }
    const SensorType &id = st_.identity;
    // Range 1 scales the current, voltage and power words; range 2 scales only the current and
    // power words against nominal ÷ divisor.
    const auto computed = range == 1
                              ? station::computeRange1(st_.work, *averages, id.InputCurrent, id.InputVoltage, phases)
                              : station::computeRange2(st_.work, *averages, id.InputCurrent, st_.divisor, phases);
    if (!computed) {
        job.error(station::wordOutOfRangeText());
        return false;
    }
    // st_.work holds the new words from here on, even when the write below fails.
    st_.work = *computed;
    job.post([this] { ask_->setText(QStringLiteral("Пишем...")); });
    JobSink sink(job);
    const bool ok =
        factory::writeCoefficientsChecked(st_.canal, st_.address, st_.work, sink,
                                          QStringLiteral("Запись коэффициентов %1 диапазона").arg(rangeWord(range)));
    // Range 1 also becomes the comparison block; range 2 becomes what "Вернуть" writes back.
    if (range == 1) {
        st_.comparison = st_.work;
    } else {
        st_.check = st_.work;
        st_.checkFilled = true;
    }
    job.post([this] { clearRange(); });
    return ok;
}

}  // namespace pw
