/*
 * Builds and drives the windows of the discrete (0x7301) and analog (0x7307) output modules, plus
 * the discrete module's configuration dialog. Each handler copies the canal and address into a job
 * lambda passed to runJob, with an optional second lambda that updates widgets when the job ends;
 * results pass between the two through shared_ptr holders, since the job lambdas capture no
 * widgets. Cyclic reading goes through startPolling: each pass posts its parsed reply to the
 * window through worker(), and showReading drops any reply that lands after polling has stopped.
 * The analog window reads its configuration in the opening exchange and shows it in openingPassed,
 * and both windows clear their displays in pollingStopped.
 */
#include "modules/outputs/outputs_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "modules/engine/module_buttons.h"
#include "modules/engine/status_indicator.h"
#include "shell/services/messages.h"
#include "shell/services/services.h"

namespace pw {

using modules::button;
using modules::stopButton;

namespace {

QLabel *valueLabel(QWidget *parent, const char *name) {
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setMinimumWidth(70);
    return l;
}

// The range always starts at 0, so a negative value can never reach a byte or word record.
QSpinBox *spin(QWidget *parent, const QString &name, int max, const QString &hint = QString()) {
    auto *s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(0, max);  // what the record's field holds: nothing wraps
    s->setToolTip(hint);
    return s;
}

// A status box: the indicators named in names (null entries are bits not
// shown) with their labels.
QGroupBox *statusBox(QWidget *parent, const char *const (&names)[8][2], std::array<StatusIndicator *, 8> &out) {
    auto *box = new QGroupBox(QStringLiteral("Состояние"), parent);
    box->setObjectName(QStringLiteral("StatusBox"));
    auto *grid = new QGridLayout(box);
    int row = 0;
    // Rows are packed: a bit with a null name takes no row and its slot in out is left as it was,
    // so the discrete box gets five rows (bits 0 to 3 and 7) and the analog box eight.
    for (size_t n = 0; n < 8; ++n) {
        if (!names[n][0]) continue;
        const QString text = QString::fromUtf8(names[n][1]);
        out[n] = new StatusIndicator(QLatin1String(names[n][0]), text, box);
        grid->addWidget(out[n], row, 0);
        grid->addWidget(new QLabel(text, box), row, 1);
        ++row;
    }
    return box;
}

}  // namespace

// ---- discrete output configuration ----

DiscreteOutputConfigWindow::DiscreteOutputConfigWindow(Services &services, QWidget *parent)
    : ModuleDialog(services, parent) {
    setObjectName(QStringLiteral("TfmVX7301Cfg"));
    setWindowTitle(QStringLiteral("Конфигурация VX7301"));
    unit_ = new QComboBox(this);
    unit_->setObjectName(QStringLiteral("SelectTimeType"));
    // The list index is the unit code written into the record, so the order of timeUnits matters.
    unit_->addItems(out::timeUnits());
    step_ = spin(this, QStringLiteral("TimeDiscret"), out::kByteMax, QStringLiteral("Дисретность величины"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Единица"), unit_);
    form->addRow(QStringLiteral("Дискретность"), step_);
    auto *times = new QGroupBox(QStringLiteral("Время удержания"), this);
    auto *grid = new QGridLayout(times);
    // Two blocks of four, each a number row above an edit row: output 5 gets label row 2 and edit
    // row 3 in column 0.
    for (int n = 1; n <= 8; ++n) {
        auto *edit = spin(times, QStringLiteral("TimeD%1").arg(n), out::kByteMax,
                          QStringLiteral("Время удержания для выхода N%1").arg(n));
        times_[static_cast<size_t>(n - 1)] = edit;
        grid->addWidget(new QLabel(QString::number(n), times), (n - 1) / 4 * 2, (n - 1) % 4);
        grid->addWidget(edit, (n - 1) / 4 * 2 + 1, (n - 1) % 4);
    }
    auto *get = button(this, "GetCfgButton", QStringLiteral("&Читать"));
    auto *set = button(this, "SetCfgButton", QStringLiteral("&Задать"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(get);
    buttons->addWidget(set);
    buttons->addWidget(stopButton(this));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(times);
    layout->addLayout(buttons);
    connect(get, &QPushButton::clicked, this, &DiscreteOutputConfigWindow::readConfig);
    connect(set, &QPushButton::clicked, this, &DiscreteOutputConfigWindow::writeConfig);
}

void DiscreteOutputConfigWindow::showRecords() {
    // The unit list has two entries, so a stored unit byte of 2 or more clears the selection
    // instead of passing an index the combo does not have.
    unit_->setCurrentIndex(unitStep_[0] < unit_->count() ? unitStep_[0] : -1);
    step_->setValue(unitStep_[1]);
    for (size_t n = 0; n < 8; ++n) times_[n]->setValue(holdTimes_[n]);
}

// Reads both records in one job. The shared Read outlives the job and carries the bytes to the
// finish lambda, which copies them into the window only if both reads succeeded; a half-failed
// read leaves the previous records on screen. then gets the same success flag.
void DiscreteOutputConfigWindow::readThen(std::function<void(bool ok)> then) {
    struct Read {
        std::array<uint8_t, 9> unitStep{};
        std::array<uint8_t, 8> times{};
        bool ok = false;
    };
    auto read = std::make_shared<Read>();
    const PortHandle c = canal();
    const uint16_t a = address();
    runJob(
        [c, a, read](Job &job) {
            // The time record is read only after the unit and step read returns 1; the first
            // failure ends the job with its own message.
            if (vxGetDOutCfg(c, a, read->unitStep.data()) != 1)
                return job.error(QStringLiteral("Ошибка чтения конфигурации дискретизации"));
            if (vxGetDOutTime(c, a, read->times.data()) != 1)
                return job.error(QStringLiteral("Ошибка чтения конфигурации времени удержания"));
            read->ok = true;
        },
        [this, read, then = std::move(then)](bool) {
            if (read->ok) {
                unitStep_ = read->unitStep;
                holdTimes_ = read->times;
                showRecords();
            }
            // then may be empty, as readConfig passes {}, hence the check.
            if (then) then(read->ok);
        });
}

// Both records are zeroed before reading, so nothing from an earlier module stays behind; the
// dialog is placed and opened only after a successful read and stays closed otherwise.
void DiscreteOutputConfigWindow::openFor(PortHandle canal, uint16_t address) {
    setTarget(canal, address);
    unitStep_ = {};
    holdTimes_ = {};
    readThen([this](bool ok) {
        if (!ok) return;
        s_.ui.place(this, Placement::Standard);
        open();
    });
}

void DiscreteOutputConfigWindow::readConfig() { readThen({}); }

void DiscreteOutputConfigWindow::writeConfig() {
    // A cleared unit combo (index -1) is written as unit 0.
    unitStep_ = out::unitStepRecord(unit_->currentIndex() < 0 ? 0 : unit_->currentIndex(), step_->value());
    for (size_t n = 0; n < 8; ++n) holdTimes_[n] = static_cast<uint8_t>(times_[n]->value());
    // Copies taken now so the job lambda never reads the window's members.
    const auto unitStep = unitStep_;
    const auto times = holdTimes_;
    const PortHandle c = canal();
    const uint16_t a = address();
    runJob(
        [c, a, unitStep, times](Job &job) {
            bool ok = vxSetDOutCfg(c, a, unitStep.data()) == 1;
            // Each successful write is followed by a 200 ms wait; a false wait ends the job with
            // no error message.
            if (ok && !job.wait(200)) return;
            if (ok) ok = vxSetDOutTime(c, a, times.data()) == 1;
            if (ok && !job.wait(200)) return;
            // One message covers a failure of either write.
            if (!ok) job.error(QStringLiteral("Ошибка записи конфигурации"));
        },
        {}, QStringLiteral("Запись конфигурации..."));
}

// ---- discrete output ----

DiscreteOutputWindow::DiscreteOutputWindow(Services &services, QWidget *parent)
    : ModuleWindow(services, out::DiscreteTypeCode, out::discreteTypeName(), parent),
      config_(std::make_unique<DiscreteOutputConfigWindow>(services, this)) {
    setObjectName(QStringLiteral("TfmVX7301"));

    // The static_cast below needs identityBox's layout to be a QFormLayout.
    QGroupBox *identity = identityBox();
    auto *configButton = button(identity, "ConfigButton", QStringLiteral("&Конфигурация"));
    static_cast<QFormLayout *>(identity->layout())->addRow(configButton);

    auto *outputsBox = new QGroupBox(QStringLiteral("Состояние выходов"), this);
    auto *outputsGrid = new QGridLayout(outputsBox);
    // Column n-1 holds, top to bottom, the output number, its state indicator and the box that
    // sets that output.
    for (int n = 1; n <= 8; ++n) {
        const auto i = static_cast<size_t>(n - 1);
        outputs_[i] = new StatusIndicator(QStringLiteral("OutD%1").arg(n), QString(), outputsBox);
        boxes_[i] = new QCheckBox(outputsBox);
        boxes_[i]->setObjectName(QStringLiteral("CheckBox%1").arg(n));
        boxes_[i]->setToolTip(QStringLiteral("Выход N%1").arg(n));
        outputsGrid->addWidget(new QLabel(QString::number(n), outputsBox), 0, n - 1, Qt::AlignHCenter);
        outputsGrid->addWidget(outputs_[i], 1, n - 1, Qt::AlignHCenter);
        outputsGrid->addWidget(boxes_[i], 2, n - 1, Qt::AlignHCenter);
    }
    mask_ = new QComboBox(this);
    mask_->setObjectName(QStringLiteral("SelectMask"));
    mask_->setToolTip(QStringLiteral("Маска состояния выходов"));
    mask_->addItems(out::maskOperations());
    auto *maskRow = new QHBoxLayout;
    maskRow->addWidget(new QLabel(QStringLiteral("Маска"), this));
    maskRow->addWidget(mask_);
    auto *setButton =
        button(this, "SetDOutButton", QStringLiteral("&Задать"), QStringLiteral("Установить состояние выходов"));
    maskRow->addWidget(setButton);
    maskRow->addStretch();

    // Bits 4 to 6 are null, so statusBox skips them, as kDiscreteStatus leaves them unshown.
    static const char *const statusNames[8][2] = {{"SProcReset", "Сброс процессора"},
                                                  {"SErrFlashMem", "Ошибка r/w флэш"},
                                                  {"SErrFlashCRC", "Ошибка CRC флэш"},
                                                  {"SErrCanalCRC", "Ошибка CRC связи"},
                                                  {nullptr, nullptr},
                                                  {nullptr, nullptr},
                                                  {nullptr, nullptr},
                                                  {"SActiveWait", "Выдержка активна"}};
    QGroupBox *status = statusBox(this, statusNames, status_);
    auto *resetButton =
        button(status, "ResetButton", QStringLiteral("&Сброс"), QStringLiteral("Сброс байта состояния"));
    // Row 8 is below the last possible status row, since statusBox fills at most rows 0 to 7.
    static_cast<QGridLayout *>(status->layout())->addWidget(resetButton, 8, 0, 1, 2);

    runButton_ = button(this, "RunDOutButton", QStringLiteral("Читать"));
    setReadButton(runButton_, false);
    runButton_->setToolTip(QStringLiteral("Цикловой опрос состояния выходов"));
    auto *exit = button(this, "ExitButton", QStringLiteral("&Выход"));

    auto *left = new QVBoxLayout;
    left->addWidget(identity);
    left->addWidget(status);
    auto *right = new QVBoxLayout;
    right->addWidget(outputsBox);
    right->addLayout(maskRow);
    right->addStretch();
    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(runButton_);
    buttons->addWidget(stopButton(this));
    buttons->addStretch();
    buttons->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(runButton_, &QPushButton::clicked, this, &DiscreteOutputWindow::toggleReading);
    connect(setButton, &QPushButton::clicked, this, &DiscreteOutputWindow::setOutputs);
    connect(resetButton, &QPushButton::clicked, this, &DiscreteOutputWindow::resetStatus);
    connect(configButton, &QPushButton::clicked, this, &DiscreteOutputWindow::openConfig);
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
}

// The worker is stopped while the window is still whole, because the polling lambda captures this.
DiscreteOutputWindow::~DiscreteOutputWindow() { worker().stop(); }

// Unlike pollingStopped, this also unticks every box and sets the mask back to its first entry,
// "Нет".
void DiscreteOutputWindow::clearDisplay() {
    StatusIndicator::clear(outputs_);
    StatusIndicator::clear(status_);
    for (QCheckBox *b : boxes_) b->setChecked(false);
    mask_->setCurrentIndex(0);
    setReadButton(runButton_, false);
    runButton_->setToolTip(QStringLiteral("Цикловой опрос состояния выходов"));
}

// One button both starts and stops the cycle.
void DiscreteOutputWindow::toggleReading() {
    if (polling()) {
        stopPolling();
        return;
    }
    const PortHandle c = canal();
    const uint16_t a = address();
    // The pass lambda uses the canal and address copied at start, so a running cycle keeps polling
    // the same module. Only reply bytes 0 (outputs) and 9 (status) are sent to the window.
    const bool started = startPolling([this, c, a] {
        uint8_t reply[10] = {};
        const bool ok = vxGetDOut(c, a, reply) == 1;
        if (ok) worker().post(this, [this, o = reply[0], s = reply[9]] { showReading(o, s); });
        showPassResult(ok);
    });
    // If startPolling refuses, the button keeps its idle look.
    if (!started) return;
    setReadButton(runButton_, true);
    runButton_->setToolTip(QStringLiteral("Цикловой опрос состояния выходов"));
}

void DiscreteOutputWindow::pollingStopped() {
    setReadButton(runButton_, false);
    runButton_->setToolTip(QStringLiteral("Цикловой опрос состояния выходов"));
    StatusIndicator::clear(outputs_);
    StatusIndicator::clear(status_);
}

void DiscreteOutputWindow::showOutputs(uint8_t outputs) { StatusIndicator::apply(outputs_, bitLooks(outputs)); }

void DiscreteOutputWindow::showReading(uint8_t outputs, uint8_t status) {
    // Without this check, a reply posted just before stopPolling would repaint indicators that
    // pollingStopped had already cleared.
    if (!polling()) return;
    showOutputs(outputs);
    StatusIndicator::apply(status_, statusLooks(status, out::kDiscreteStatus));
    // readingShown fires only for replies that were actually painted.
    emit readingShown();
}

void DiscreteOutputWindow::setOutputs() {
    std::array<bool, 8> ticked{};
    for (size_t n = 0; n < 8; ++n) ticked[n] = boxes_[n]->isChecked();
    const uint8_t bits = out::outputBits(ticked);
    // The operation is the list index: 0 none, 1 OR, 2 XOR, 3 AND, 4 NOT; with no selection it
    // falls back to 0.
    const auto operation = static_cast<uint8_t>(mask_->currentIndex() < 0 ? 0 : mask_->currentIndex());
    // While polling runs, the next pass shows the outputs anyway, so the one-off read-back after
    // the write happens only when polling is stopped.
    const bool readBack = !polling();
    const PortHandle c = canal();
    const uint16_t a = address();
    // Stays empty unless the read-back succeeded, so the finish lambda repaints the outputs only
    // after a confirmed read.
    auto read = std::make_shared<std::optional<uint8_t>>();
    runJob(
        [c, a, bits, operation, readBack, read](Job &job) {
            // An output left unset must not look set: a refused write says so.
            if (vxSetDOut(c, a, operation, &bits) != 1) return job.error(msg::noAnswer(a));
            if (!readBack) return;
            uint8_t reply[10] = {};
            if (vxGetDOut(c, a, reply) != 1) return job.error(msg::noAnswer(a));
            *read = reply[0];
        },
        [this, read](bool) {
            if (*read) showOutputs(**read);
        });
}

void DiscreteOutputWindow::resetStatus() {
    const PortHandle c = canal();
    const uint16_t a = address();
    // No finish lambda, so the status indicators change only with a later reading.
    runJob([c, a](Job &job) {
        if (usoResetStatus(c, a, out::DiscreteTypeCode, nullptr) != 1) job.error(msg::noAnswer(a));
    });
}

// The dialog works on this window's current target.
void DiscreteOutputWindow::openConfig() { config_->openFor(canal(), address()); }

// ---- analog output ----

AnalogOutputWindow::AnalogOutputWindow(Services &services, QWidget *parent)
    : ModuleWindow(services, out::AnalogTypeCode, out::analogTypeName(), parent) {
    setObjectName(QStringLiteral("TfmVX7307"));

    auto *values = new QGroupBox(this);
    auto *form = new QFormLayout(values);
    current_ = valueLabel(values, "CurrentDAC");
    target_ = valueLabel(values, "TargetDAC");
    control_ = valueLabel(values, "ControlADC");
    rank_ = valueLabel(values, "CurrentRank");
    real_ = valueLabel(values, "RealValue");
    form->addRow(QStringLiteral("Текущее состояние  DAC"), current_);
    form->addRow(QStringLiteral("Конечное состояние DAC"), target_);
    form->addRow(QStringLiteral("Контроль ADC"), control_);
    form->addRow(QStringLiteral("Текущий уровень DAC"), rank_);
    form->addRow(QStringLiteral("Реальное значение"), real_);

    // All eight bits are named, so the box has eight rows and the reset button at row 8 sits just
    // below them.
    static const char *const statusNames[8][2] = {{"SProcReset", "Сброс процессора"},
                                                  {"SErrRWFlesh", "Ошибка  r/w флэш"},
                                                  {"SErrFlashCRC", "Ошибка CRC флеш"},
                                                  {"SErrCanalCRC", "Ошибка CRC связи"},
                                                  {"SErrCanalFrame", "Сбой  канала связи"},
                                                  {"SErrCanalBuffer", "Канальный буффер"},
                                                  {"SErrDAC", "Ошибка DAC"},
                                                  {"SErrCmpDAC", "Ошибка сравнения "}};
    QGroupBox *status = statusBox(this, statusNames, status_);
    auto *resetButton =
        button(status, "ResetButton", QStringLiteral("&Сброс"), QStringLiteral("Сброс байта состояния"));
    static_cast<QGridLayout *>(status->layout())->addWidget(resetButton, 8, 0, 1, 2);

    auto *rangeBox = new QGroupBox(QStringLiteral("Режим ЦАП"), this);
    auto *rangeColumn = new QVBoxLayout(rangeBox);
    // Button ids 0 to 3 equal the range bytes, so checkedId maps straight to a range.
    ranges_ = new QButtonGroup(this);
    static const char *const rangeNames[4][2] = {
        {"R0_5V", "0-10 V"}, {"R4_20mA", "4-20 mA"}, {"R0_20mA", "0-20 mA"}, {"R0_24mA", "0-24 mA"}};
    for (int r = 0; r < 4; ++r) {
        auto *radio = new QRadioButton(QString::fromUtf8(rangeNames[r][1]), rangeBox);
        radio->setObjectName(QLatin1String(rangeNames[r][0]));
        ranges_->addButton(radio, r);
        rangeColumn->addWidget(radio);
    }
    // Starts with range 0's maximum, 10000; rangeChosen changes it for other ranges.
    value_ = spin(this, QStringLiteral("SetData"), out::maxValue(0));
    unitLabel_ = valueLabel(this, "SetDataLabel");
    auto *setButton = button(this, "SetButton", QStringLiteral("&Задать"));
    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(value_);
    valueRow->addWidget(unitLabel_);
    valueRow->addWidget(setButton);

    // Rise and fall are u16 fields in the record, hence the 0xFFFF limit.
    rise_ = spin(this, QStringLiteral("TimeInc"), 0xFFFF);
    fall_ = spin(this, QStringLiteral("TimeDec"), 0xFFFF);
    auto *timesForm = new QFormLayout;
    timesForm->addRow(QStringLiteral("Повышение"), rise_);
    timesForm->addRow(QStringLiteral("Понижение"), fall_);
    auto *configButton = button(this, "ConfigButton", QStringLiteral("&Конфигурация"));
    timesForm->addRow(configButton);

    runButton_ = button(this, "RunButton", QStringLiteral("&Читать"));
    setReadButton(runButton_, false);
    runButton_->setText(QStringLiteral("&Читать"));
    auto *exit = button(this, "ExitButton", QStringLiteral("&Выход"));

    auto *left = new QVBoxLayout;
    left->addWidget(identityBox());
    left->addWidget(status);
    auto *right = new QVBoxLayout;
    right->addWidget(values);
    right->addWidget(rangeBox);
    right->addLayout(valueRow);
    right->addLayout(timesForm);
    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(runButton_);
    buttons->addWidget(stopButton(this));
    buttons->addStretch();
    buttons->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(runButton_, &QPushButton::clicked, this, &AnalogOutputWindow::toggleReading);
    connect(setButton, &QPushButton::clicked, this, &AnalogOutputWindow::setOutput);
    // This button writes the configuration; reading it back happens during opening and inside
    // writeConfig.
    connect(configButton, &QPushButton::clicked, this, &AnalogOutputWindow::writeConfig);
    connect(resetButton, &QPushButton::clicked, this, &AnalogOutputWindow::resetStatus);
    connect(ranges_, &QButtonGroup::idClicked, this, &AnalogOutputWindow::rangeChosen);
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
}

AnalogOutputWindow::~AnalogOutputWindow() { worker().stop(); }

void AnalogOutputWindow::clearDisplay() {
    for (QLabel *l : {current_, target_, control_, rank_, real_}) l->clear();
    StatusIndicator::clear(status_);
    setReadButton(runButton_, false);
    runButton_->setText(QStringLiteral("&Читать"));
}

// No checked button (id -1) and id 3 both give range 3.
uint8_t AnalogOutputWindow::chosenRange() const {
    const int id = ranges_->checkedId();
    return id >= 0 && id <= 2 ? static_cast<uint8_t>(id) : 3;
}

void AnalogOutputWindow::rangeChosen() {
    const uint8_t range = chosenRange();
    // Example: range 1 sets the caption to "Миллиампер" and the maximum to 16000; QSpinBox clamps
    // a larger value already entered down to 16000.
    unitLabel_->setText(out::unitCaption(range));
    // The value is in thousandths of the range's unit, up to its span.
    value_->setMaximum(out::maxValue(range));
}

void AnalogOutputWindow::showConfig(const out::AnalogConfig &c) {
    // A range byte above 3 checks the range-3 button.
    if (QAbstractButton *b = ranges_->button(c.range <= 3 ? c.range : 3)) b->setChecked(true);
    // Called directly because setChecked does not emit idClicked, so the caption and maximum would
    // not follow otherwise.
    rangeChosen();
    rise_->setValue(c.rise);
    fall_->setValue(c.fall);
}

// nullopt on a failed read lets openingPassed report the error.
std::optional<std::vector<uint8_t>> AnalogOutputWindow::openingExchange(PortHandle canal, uint16_t address) {
    std::vector<uint8_t> config(5);
    if (vxGetConfig7307(canal, address, config.data()) != 1) return std::nullopt;
    return config;
}

bool AnalogOutputWindow::openingPassed(const std::optional<std::vector<uint8_t>> &extra) {
    // A failed read says so rather than leave the window silently shut.
    if (!extra || extra->size() < 5) return s_.ui.showError(msg::configReadError(out::AnalogTypeCode, address()));
    // Sets the range button, caption, value maximum, rise and fall from the module's stored
    // record.
    showConfig(out::analogConfigOf(extra->data()));
    return true;
}

void AnalogOutputWindow::toggleReading() {
    if (polling()) {
        stopPolling();
        return;
    }
    const PortHandle c = canal();
    const uint16_t a = address();
    const bool started = startPolling([this, c, a] {
        uint8_t reply[10] = {};
        const bool ok = vxGet7307Data(c, a, reply) == 1;
        // The reply is parsed in the pass, and only the parsed struct is posted to the window.
        if (ok) worker().post(this, [this, r = out::analogReadingOf(reply)] { showReading(r); });
        showPassResult(ok);
    });
    if (started) setReadButton(runButton_, true);
}

// Stopping clears every value, the status and the button look.
void AnalogOutputWindow::pollingStopped() { clearDisplay(); }

void AnalogOutputWindow::showReading(const out::AnalogReading &r) {
    if (!polling()) return;
    current_->setText(QString::number(r.current));
    target_->setText(QString::number(r.target));
    control_->setText(QString::number(r.control));
    rank_->setText(out::rangeName(r.range));
    // The real value uses the current DAC code and the range in the reply, not the chosen radio
    // button.
    real_->setText(out::realValueText(r.current, r.range));
    StatusIndicator::apply(status_, statusLooks(r.status, out::kAnalogStatus));
    emit readingShown();
}

// Scales with the chosen radio range: value 5000 in range 0 becomes code 32767.
void AnalogOutputWindow::setOutput() {
    const uint8_t range = chosenRange();
    const uint16_t code = out::codeOf(static_cast<uint32_t>(value_->value()), range);
    const PortHandle c = canal();
    const uint16_t a = address();
    runJob([c, a, code](Job &job) {
        if (vx7307Activate(c, a, code, 0) != 1) job.error(msg::noAnswer(a));
    });
}

// Writes the 5-byte record, reads it back and compares it whole. Only a matching read-back sets
// confirmed, and only then does the caption follow the written range byte.
void AnalogOutputWindow::writeConfig() {
    const auto wanted =
        out::analogConfig(static_cast<uint16_t>(rise_->value()), static_cast<uint16_t>(fall_->value()), chosenRange());
    const PortHandle c = canal();
    const uint16_t a = address();
    auto confirmed = std::make_shared<bool>(false);
    runJob(
        [c, a, wanted, confirmed](Job &job) {
            // A false wait ends the job with no error message, both before the write and before
            // the read-back.
            if (!job.wait(200)) return;
            if (vxSetConfig7307(c, a, wanted.data()) != 1)
                return job.error(msg::configReadError(out::AnalogTypeCode, a));
            if (!job.wait(100)) return;
            std::array<uint8_t, 5> check{};
            if (vxGetConfig7307(c, a, check.data()) != 1)
                return job.error(msg::configReadError(out::AnalogTypeCode, a));
            // A difference in any byte, range included, is reported as a mismatch, and the caption
            // stays as it was.
            if (check != wanted) return job.error(msg::writeReadMismatch(QStringLiteral("Запись конфигурации DAC")));
            *confirmed = true;
        },
        [this, wanted, confirmed](bool) {
            if (*confirmed) unitLabel_->setText(out::unitCaption(wanted[4]));
        },
        QStringLiteral("Запись конфигурации..."));
}

void AnalogOutputWindow::resetStatus() {
    const PortHandle c = canal();
    const uint16_t a = address();
    runJob([c, a](Job &job) {
        if (usoResetStatus(c, a, out::AnalogTypeCode, nullptr) != 1) job.error(msg::noAnswer(a));
    });
}

}  // namespace pw
