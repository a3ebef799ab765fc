/*
 * Runs the module preparation dialog and hands each device step to its JobRunner as a job that
 * reports through a JobSink. The main button alternates between two presses. The first asks for a
 * new address and runs the type check; the second runs prepare with the version and serial that
 * the check filled in. Each run records its kind in run_, holds a PollingPause in pause_ and gives
 * the job shared result objects. finishRun, connected to the runner's finished signal, releases
 * the pause and turns those results into fields, mode and lamps.
 */
#include "factory/module_preparation_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "factory/factory_job.h"
#include "shell/services/services.h"
#include "shell/services/text.h"

namespace pw {

namespace {

using rtc::Lamp;

// Done is green and Failed is red; NotRun and any other value fall through to gray.
QString lampStyle(Lamp lamp) {
    switch (lamp) {
        case Lamp::Done:
            return QStringLiteral("background: #40c040; border: 1px solid gray");
        case Lamp::Failed:
            return QStringLiteral("background: #e04040; border: 1px solid gray");
        case Lamp::NotRun:
            break;
    }
    return QStringLiteral("background: #c0c0c0; border: 1px solid gray");
}

QSpinBox *numberField(QWidget *parent, const char *name, int minimum, int maximum, const QString &hint = QString()) {
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(minimum, maximum);
    box->setToolTip(hint);
    return box;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &hint = QString()) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    // With autoDefault off, a focused button does not become the dialog's default, so pressing
    // Enter in a field does not start a run.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

ModulePreparationWindow::ModulePreparationWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), runner_(services.ui) {
    setObjectName(QStringLiteral("TfmBuildVX"));
    setWindowTitle(QStringLiteral("Подстройка модулей УСО"));
    setToolTip(QStringLiteral("Подстройка модулей УСО"));

    select_ = new QComboBox(this);
    select_->setObjectName(QStringLiteral("SelectDevice"));
    select_->setToolTip(QStringLiteral("Выбор устройства"));
    // The combo lists every kind in table order, so its current index can go straight to
    // build::kind and prepare.
    for (int i = 0; i < build::Kinds; ++i) select_->addItem(QLatin1String(build::kind(i).name));
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("LabelVXText"));

    version_ = numberField(this, "SetHardVersion", 0, 0xFF, QStringLiteral("Ввод номера модели"));
    serial_ = numberField(this, "SetSerialNumber", 0, 0xFFFF, QStringLiteral("Ввод серийного номера"));
    buildButton_ = button(this, "BuildButton", QStringLiteral("Подстройка"), QStringLiteral("Начать подстройку"));
    curAddress_ = new QLabel(this);
    curAddress_->setObjectName(QStringLiteral("CurAddress"));
    setAddress_ = new QLabel(this);
    setAddress_->setObjectName(QStringLiteral("SetAddress"));

    auto *form = new QFormLayout;
    form->addRow(select_, name_);
    form->addRow(QStringLiteral("Версия"), version_);
    form->addRow(QStringLiteral("Серийный номер"), serial_);
    form->addRow(QStringLiteral("   Предыдущий адрес"), curAddress_);
    form->addRow(QStringLiteral("   Новый адрес"), setAddress_);

    auto *lamps = new QHBoxLayout;
    const char *const names[3] = {"dAddress", "dType", "dConfig"};
    const char *const captions[3] = {"Адрес", "Типизация", "Конфигурация"};
    for (int i = 0; i < 3; ++i) {
        auto *lamp = new QLabel(this);
        lamp->setObjectName(QLatin1String(names[i]));
        lamp->setFixedSize(14, 14);
        // Index 0 is the address lamp, 1 is the type lamp and 2 is the config lamp, the same order
        // finishRun and lamp() use.
        indicators_[i] = lamp;
        lamps->addWidget(lamp);
        lamps->addWidget(new QLabel(QString::fromUtf8(captions[i]), this));
    }

    clockPanel_ = new QGroupBox(this);
    clockPanel_->setObjectName(QStringLiteral("ClockPanel"));
    active_ = numberField(clockPanel_, "ActiveEdit", -2000, 2000);
    passive_ = numberField(clockPanel_, "PassiveEdit", -1000, 1000);
    auto *clockButton =
        button(clockPanel_, "RxSpeedButton1", QStringLiteral("Подстройка часов"), QStringLiteral("Начать подстройку"));
    auto *clockForm = new QFormLayout(clockPanel_);
    clockForm->addRow(QStringLiteral("Активный"), active_);
    clockForm->addRow(QStringLiteral("Пассивный"), passive_);
    clockForm->addRow(clockButton);

    auto *exitButton = button(this, "ExitButton", QStringLiteral("&Выход"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(buildButton_);
    buttons->addWidget(exitButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(lamps);
    layout->addWidget(clockPanel_);
    layout->addLayout(buttons);

    connect(select_, &QComboBox::currentIndexChanged, this, &ModulePreparationWindow::chooseKind);
    connect(buildButton_, &QPushButton::clicked, this, &ModulePreparationWindow::build);
    connect(clockButton, &QPushButton::clicked, this, &ModulePreparationWindow::adjustClock);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::close);
    // finishRun is the only place that reads run results and releases pause_, so every job that
    // starts depends on this connection.
    connect(&runner_, &JobRunner::finished, this, &ModulePreparationWindow::finishRun);
    prepareOpening();
}

ModulePreparationWindow::~ModulePreparationWindow() = default;

void ModulePreparationWindow::prepareOpening() {
    setMode(false);
    // setCurrentIndex emits no change signal when index 0 is already current, so chooseKind is
    // called directly to set the name and the clock panel.
    select_->setCurrentIndex(0);
    chooseKind(0);
    // The canal is read once here, and every later job uses this copy.
    canal_ = s_.canal.handle();
    clear();
}

void ModulePreparationWindow::clear() {
    curAddress_->clear();
    setAddress_->clear();
    for (int i = 0; i < 3; ++i) setLamp(i, Lamp::NotRun);
    version_->setValue(1);
    serial_->setValue(0);
}

void ModulePreparationWindow::setMode(bool second) {
    secondPress_ = second;
    buildButton_->setText(second ? QStringLiteral("Начинай !") : QStringLiteral("Подстройка"));
    // Version and serial can be edited only in second mode, between a successful check and the
    // prepare run.
    version_->setEnabled(second);
    serial_->setEnabled(second);
}

void ModulePreparationWindow::setLamp(int which, Lamp lamp) {
    // lamps_ keeps the state behind each colour so lamp() can report it; the two change together.
    lamps_[which] = lamp;
    indicators_[which]->setStyleSheet(lampStyle(lamp));
}

void ModulePreparationWindow::chooseKind(int index) {
    const build::ModuleKind &k = build::kind(index);
    name_->setText(deviceTypeName(k.code));
    // The clock panel is visible only for code 0x7302.
    clockPanel_->setVisible(k.code == 0x7302);
}

void ModulePreparationWindow::build() {
    // A press while a job is running is ignored, so run_, pause_ and the shared results belong to
    // one job at a time.
    if (runner_.running()) return;
    const int index = select_->currentIndex();
    const build::ModuleKind &k = build::kind(index);
    if (!secondPress_) {
        clear();
        if (k.preparation == build::Preparation::Converter) {
            // The converter opens its own window and skips both the check and the second press.
            s_.moduleWindows->openConverterFactory(canal_);
            return;
        }
        uint16_t address = 0;
        if (!s_.ui.askNewAddress(address)) return;
        newAddress_ = address;
        // currentAddress_ starts as the entered address and changes only after prepare sets the
        // address successfully.
        currentAddress_ = address;
        run_ = Run::Check;
        // Each run gets fresh shared objects: the job writes them on its own thread and finishRun
        // reads them after finished, so no result mixes with an earlier run's.
        ok_ = std::make_shared<bool>(false);
        found_ = std::make_shared<build::Found>();
        // Polling is paused while the job talks to the module and resumes when pause_ is reset.
        pause_.emplace(*s_.polling);
        const PortHandle canal = canal_;
        auto ok = ok_;
        auto found = found_;
        const uint16_t expected = k.code;
        if (!runner_.start(this, [canal, expected, ok, found](Job &job) {
                JobSink sink(job);
                *ok = build::checkType(canal, expected, sink, *found);
            })) {
            // If the runner refuses the job, finishRun never runs, so the pause and the run kind
            // are undone here.
            pause_.reset();
            run_ = Run::None;
        }
        return;
    }
    // The second press uses the combo's current index and the address from the first press. The
    // version and serial come from the fields, which the user may have edited.
    run_ = Run::Prepare;
    outcome_ = std::make_shared<build::Outcome>();
    pause_.emplace(*s_.polling);
    const PortHandle canal = canal_;
    const uint16_t address = newAddress_;
    const uint8_t version = static_cast<uint8_t>(version_->value());
    const uint16_t serial = static_cast<uint16_t>(serial_->value());
    auto outcome = outcome_;
    if (!runner_.start(this, [canal, index, address, version, serial, outcome](Job &job) {
            JobSink sink(job);
            *outcome = build::prepare(canal, index, address, version, serial, sink);
        })) {
        pause_.reset();
        run_ = Run::None;
    }
}

// The clock coefficients go to the module where the type check found it
// (the address it reported), not to the address entered.
void ModulePreparationWindow::adjustClock() {
    if (runner_.running()) return;
    uint16_t address = 0;
    if (!s_.ui.askNewAddress(address)) return;
    run_ = Run::Clock;
    pause_.emplace(*s_.polling);
    const PortHandle canal = canal_;
    // The words are computed on the main thread before the job starts; for example, an active
    // entry of 1000 is sent as 32801.
    const uint16_t active = build::clockWord(active_->value());
    const uint16_t passive = build::clockWord(passive_->value());
    if (!runner_.start(this, [canal, active, passive](Job &job) {
            JobSink sink(job);
            build::Found found;
            // The job checks the module again as a 0x7302 on broadcast. A failed check has already
            // reported through the sink, and no words are sent.
            if (!build::checkType(canal, 0x7302, sink, found)) return;
            if (!build::sendClockWords(canal, found.address, active, passive))
                sink.error(build::clockWordsRefusedText());
        })) {
        pause_.reset();
        run_ = Run::None;
    }
}

void ModulePreparationWindow::finishRun(bool stopped) {
    // The pause ends first, even after a stop.
    pause_.reset();
    const Run run = run_;
    run_ = Run::None;
    // After a prepare run, whatever its result, the button returns to first mode, so each module
    // starts again with a type check.
    if (run == Run::Prepare) setMode(false);
    // A stopped run leaves the fields and lamps untouched.
    if (stopped) return;
    // A failed check leaves the window in first mode with nothing filled in. A clock run shows
    // nothing here, because its errors already went through the sink.
    if (run == Run::Check && ok_ && *ok_) {
        version_->setValue(found_->version);
        serial_->setValue(found_->serial);
        curAddress_->setText(hex2(found_->address));
        setAddress_->setText(hex2(newAddress_));
        setMode(true);
    } else if (run == Run::Prepare && outcome_) {
        setLamp(0, outcome_->address);
        setLamp(1, outcome_->type);
        setLamp(2, outcome_->config);
        // If the address change failed, currentAddress_ keeps the address entered on the first
        // press.
        if (outcome_->address == Lamp::Done) currentAddress_ = outcome_->currentAddress;
        // Queued: the module window runs its own jobs, which could not
        // deliver while this job's end is being handled.
        const PortHandle canal = canal_;
        const uint16_t address = currentAddress_;
        if (outcome_->openController)
            QMetaObject::invokeMethod(
                this, [this, canal, address] { s_.moduleWindows->openTemperatureController(canal, address); },
                Qt::QueuedConnection);
        if (outcome_->openAnalogInput)
            QMetaObject::invokeMethod(
                this, [this, canal, address] { s_.moduleWindows->openAnalogInput(canal, address); },
                Qt::QueuedConnection);
    }
}

}  // namespace pw
