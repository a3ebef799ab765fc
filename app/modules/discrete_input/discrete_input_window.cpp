/*
 * Builds the discrete input module's three dialogs: the configuration dialog, the hidden test
 * dialog and the main module window. Each device action captures canal() and address() by value
 * and runs in a runJob worker callable. Results come back through a shared optional to a second
 * callable, which updates widgets. The main window polls readings, posting each reading and bounce
 * reply to showReading and showBounce. The journal, clock and fixed-data windows open only after a
 * fresh version check in whenVersion242. A click on the counters heading opens the test dialog.
 */
#include "modules/discrete_input/discrete_input_window.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cstring>

#include "io5309_protocol.h"
#include "modules/discrete_input/module_journal_windows.h"
#include "modules/engine/module_buttons.h"
#include "modules/engine/status_indicator.h"
#include "shell/services/clock.h"
#include "shell/services/messages.h"
#include "shell/services/services.h"

namespace pw {

namespace di {
QString inputName(int n) { return QStringLiteral("InD%1").arg(n); }
QString changeName(int n) { return QStringLiteral("rInD%1").arg(n); }
}  // namespace di

using modules::button;
using modules::stopButton;

namespace {

// The pause after each reading of a pass: line timing (the reading itself
// reaches the window as a copy).
constexpr uint32_t kLinePauseMs = 20;

// The minimum width keeps the label from collapsing while it is still empty before the first
// reading.
QLabel *valueLabel(QWidget *parent, const QString &name) {
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setMinimumWidth(70);
    return l;
}

// A row of eight indicators named prefix1..prefix8.
QHBoxLayout *indicatorRow(QWidget *parent, const QString &prefix, std::array<StatusIndicator *, 8> &out) {
    // out receives the eight indicators in input order, with index 0 for input 1, so callers can
    // apply bit n to out[n].
    auto *row = new QHBoxLayout;
    for (int n = 1; n <= 8; ++n) {
        auto *column = new QVBoxLayout;
        out[static_cast<size_t>(n - 1)] = new StatusIndicator(prefix + QString::number(n), QString(), parent);
        column->addWidget(out[static_cast<size_t>(n - 1)], 0, Qt::AlignHCenter);
        column->addWidget(new QLabel(QString::number(n), parent), 0, Qt::AlignHCenter);
        row->addLayout(column);
    }
    return row;
}

// The module's version at a version check: nothing when it did not answer.
std::optional<uint8_t> readSoftVersion(PortHandle canal, uint16_t address) {
    // kvGetType returning 0 counts as no answer. The version is byte 3 of the first 32 bytes of
    // the type record, read through a copy into a byte buffer.
    SensorType type;
    std::memset(&type, 0, sizeof type);
    if (kvGetType(canal, address, &type) == 0) return std::nullopt;
    uint8_t bytes[32];
    std::memcpy(bytes, &type, sizeof bytes);
    return bytes[3];
}

}  // namespace

// ---- configuration ----

DiscreteInputConfigWindow::DiscreteInputConfigWindow(Services &services, QWidget *parent)
    : ModuleDialog(services, parent) {
    setObjectName(QStringLiteral("TfmVX7302Cfg"));
    setWindowTitle(QStringLiteral("Конфигурация VX7302"));
    auto *times = new QGroupBox(QStringLiteral("Время анализа дребезга контактов для входов (Ms)"), this);
    auto *grid = new QGridLayout(times);
    for (int n = 1; n <= 8; ++n) {
        auto *edit = new QSpinBox(times);
        edit->setObjectName(QStringLiteral("DInNoiseTimeN%1").arg(n));
        edit->setRange(1, 255);  // one byte a time, at least 1 ms: nothing wraps
        times_[static_cast<size_t>(n - 1)] = edit;
        // Inputs 1 to 4 get their labels in row 0 and spin boxes in row 1; inputs 5 to 8 use rows
        // 2 and 3. Input 6, for example, lands in rows 2 and 3, column 1.
        grid->addWidget(new QLabel(QString::number(n), times), (n - 1) / 4 * 2, (n - 1) % 4);
        grid->addWidget(edit, (n - 1) / 4 * 2 + 1, (n - 1) % 4);
    }
    auto *method = new QGroupBox(QStringLiteral("Метод чтения"), this);
    auto *methodRow = new QHBoxLayout(method);
    direct_ = new QRadioButton(QStringLiteral("Прямой"), method);
    direct_->setObjectName(QStringLiteral("SelectDirectOUT"));
    bounce_ = new QRadioButton(QStringLiteral("Анализ дребезга"), method);
    bounce_->setObjectName(QStringLiteral("SelectNoiseOUT"));
    bounce_->setChecked(true);
    methodRow->addWidget(direct_);
    methodRow->addWidget(bounce_);
    auto *get = button(this, "GetCfgButton", QStringLiteral("&Читать"));
    auto *set = button(this, "SetCfgButton", QStringLiteral("&Задать"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(get);
    buttons->addWidget(set);
    buttons->addWidget(stopButton(this));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(times);
    layout->addWidget(method);
    layout->addLayout(buttons);
    connect(get, &QPushButton::clicked, this, &DiscreteInputConfigWindow::readConfig);
    connect(set, &QPushButton::clicked, this, &DiscreteInputConfigWindow::writeConfig);
}

// record_ holds nine bytes: eight bounce times, then the method byte, where any nonzero value
// selects bounce analysis.
void DiscreteInputConfigWindow::showRecord() {
    for (size_t n = 0; n < 8; ++n) times_[n]->setValue(record_[n]);
    (record_[8] ? bounce_ : direct_)->setChecked(true);
}

void DiscreteInputConfigWindow::readThen(std::function<void(bool ok)> then) {
    // The shared optional carries the reply from the job callable to the completion callable; it
    // stays empty on failure or when the wait ends early.
    auto out = std::make_shared<std::optional<std::array<uint8_t, 9>>>();
    const PortHandle c = canal();
    const uint16_t a = address();
    runJob(
        [c, a, out](Job &job) {
            // A false from job.wait ends the job before any request, so out stays empty.
            if (!job.wait(300)) return;
            std::array<uint8_t, 9> r{};
            if (vx7302GetContactNoise(c, a, r.data()) == 1)
                *out = r;
            else
                job.error(msg::configReadError(di::TypeCode, a));
        },
        [this, out, then = std::move(then)](bool) {
            // record_ and the widgets change only on a successful read, so a failed read leaves
            // the last shown values.
            if (*out) {
                record_ = **out;
                showRecord();
            }
            // then learns whether the read succeeded; readConfig passes an empty function, so
            // nothing follows there.
            if (then) then(out->has_value());
        },
        QStringLiteral("Чтение конфигурации..."));
}

void DiscreteInputConfigWindow::openFor(PortHandle canal, uint16_t address) {
    setTarget(canal, address);
    // The dialog is placed and opened only when the first read succeeds, so it never shows unread
    // values.
    readThen([this](bool ok) {
        if (!ok) return;
        s_.ui.place(this, Placement::Standard);
        open();
    });
}

void DiscreteInputConfigWindow::readConfig() { readThen({}); }

void DiscreteInputConfigWindow::writeConfig() {
    std::array<uint8_t, 9> wanted{};
    for (size_t n = 0; n < 8; ++n) wanted[n] = static_cast<uint8_t>(times_[n]->value());
    // Sent as 0 for the direct method and 1 for bounce, matching how showRecord reads byte 8.
    wanted[8] = direct_->isChecked() ? 0 : 1;
    // record_ takes the wanted values before the write, so it keeps them when the verify passes.
    record_ = wanted;
    const PortHandle c = canal();
    const uint16_t a = address();
    auto check = std::make_shared<std::optional<std::array<uint8_t, 9>>>();
    runJob(
        [c, a, wanted, check](Job &job) {
            const QString writeError = QStringLiteral("Ошибка записи конфигурации");
            if (!job.wait(300)) return;
            // The method goes first, then the eight times, then a read-back. Each request has its
            // own wait, and any failed step ends the job with an error.
            if (vx7302SetModeSense(c, a, wanted[8]) != 1) return job.error(writeError);
            if (!job.wait(200)) return;
            if (vx7302SetContactNoise(c, a, wanted.data()) != 1) return job.error(writeError);
            if (!job.wait(200)) return;
            std::array<uint8_t, 9> r{};
            if (vx7302GetContactNoise(c, a, r.data()) != 1) return job.error(msg::configReadError(di::TypeCode, a));
            job.progress(QStringLiteral("Сравнение..."));
            if (!job.wait(300)) return;
            // The method byte is not compared.
            if (std::memcmp(r.data(), wanted.data(), 8) != 0) {
                *check = r;
                // Only on a mismatch does check receive the read-back bytes, so the completion
                // shows what the module actually holds.
                job.error(msg::writeReadMismatch(QStringLiteral("Конфигурация VX7302")));
            }
        },
        [this, check](bool) {
            // An empty check means either success or an earlier failure; in both cases the form
            // keeps its current values.
            if (!*check) return;
            record_ = **check;
            showRecord();
        },
        QStringLiteral("Запись конфигурации..."));
}

// ---- test ----

DiscreteInputTestWindow::DiscreteInputTestWindow(Services &services, QWidget *parent) : ModuleDialog(services, parent) {
    setObjectName(QStringLiteral("Tfmm7302Test"));
    setWindowTitle(QStringLiteral("fmm7302Test"));
    time_ = new QSpinBox(this);
    time_->setObjectName(QStringLiteral("Edit1"));
    time_->setRange(0, 65535);  // the test time is 16 bits
    energy_ = new QComboBox(this);
    energy_->setObjectName(QStringLiteral("EnergyTypeComboBox"));
    energy_->addItems({QStringLiteral("Активная"), QStringLiteral("Реактивная")});
    auto edit = [this](const QString &name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        return e;
    };
    state_ = edit(QStringLiteral("Edit2"));
    remaining_ = edit(QStringLiteral("Edit13"));
    // Ten read-only fields named Edit3 to Edit12. Indices 0 to 4 fill grid column 1 and indices 5
    // to 9 fill column 2 of rows 1 to 5.
    for (int n = 0; n < 10; ++n) counters_[static_cast<size_t>(n)] = edit(QStringLiteral("Edit%1").arg(n + 3));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Время в секундах"), time_);
    form->addRow(QStringLiteral("Тип энергии"), energy_);
    form->addRow(QStringLiteral("Состояние"), state_);
    form->addRow(QStringLiteral("Время до окончания"), remaining_);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Датчик"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Эталон"), this), 0, 2);
    for (int r = 0; r < 5; ++r) {
        grid->addWidget(new QLabel(QString::number(r + 1), this), r + 1, 0);
        grid->addWidget(counters_[static_cast<size_t>(r)], r + 1, 1);
        grid->addWidget(counters_[static_cast<size_t>(r + 5)], r + 1, 2);
    }
    auto *set = button(this, "SetButton", QStringLiteral("Старт"));
    auto *state = button(this, "GetStateButton", QStringLiteral("Состояние"));
    auto *count = button(this, "GetCountButton", QStringLiteral("Счетчики"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {set, state, count}) buttons->addWidget(b);
    buttons->addWidget(stopButton(this));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    connect(set, &QPushButton::clicked, this, &DiscreteInputTestWindow::start);
    connect(state, &QPushButton::clicked, this, &DiscreteInputTestWindow::readState);
    connect(count, &QPushButton::clicked, this, &DiscreteInputTestWindow::readCounters);
}

void DiscreteInputTestWindow::openFor(PortHandle canal, uint16_t address) {
    setTarget(canal, address);
    show();
    raise();
}

void DiscreteInputTestWindow::start() {
    const auto seconds = static_cast<uint16_t>(time_->value());
    // Only the second item maps to 1; any other index, including -1 for no selection, sends 0.
    const auto energy = static_cast<uint8_t>(energy_->currentIndex() == 1 ? 1 : 0);
    const PortHandle c = canal();
    const uint16_t a = address();
    runJob([c, a, seconds, energy](Job &job) {
        // Bytes 0 and 1 hold the seconds in little-endian order (600 gives 58 02), byte 2 holds
        // the energy type, and the rest stay zero.
        uint8_t params[9] = {static_cast<uint8_t>(seconds), static_cast<uint8_t>(seconds >> 8), energy};
        if (ipcCmdRun(c, a, IO5309_7302_TEST_START, params, nullptr, 0, 0, 0) != 1)
            job.error(QStringLiteral("Ошибка СТАРТА"));
    });
}

void DiscreteInputTestWindow::readState() {
    const PortHandle c = canal();
    const uint16_t a = address();
    auto reply = std::make_shared<std::optional<std::array<uint8_t, 10>>>();
    runJob(
        [c, a, reply](Job &job) {
            uint8_t params[9] = {};
            std::array<uint8_t, 10> r{};
            // A failed call leaves reply empty, so the completion blanks the fields.
            if (ipcCmdRun(c, a, IO5309_7302_TEST_STATE, params, r.data(), 10, 0, 0) != 1)
                return job.error(QStringLiteral("Ошибка Состояния"));
            *reply = r;
        },
        [this, reply](bool) {
            // A failed read blanks the fields rather than show a state of zeros.
            if (!*reply) {
                state_->clear();
                remaining_->clear();
                return;
            }
            const auto &r = **reply;
            // Bytes 0 and 1 form the state and bytes 2 and 3 the remaining time, both
            // little-endian.
            state_->setText(di::testStateText(static_cast<uint16_t>(r[0] | r[1] << 8)));
            remaining_->setText(QString::number(r[2] | r[3] << 8));
        });
}

void DiscreteInputTestWindow::readCounters() {
    const PortHandle c = canal();
    const uint16_t a = address();
    auto reply = std::make_shared<std::optional<std::array<uint8_t, 40>>>();
    runJob(
        [c, a, reply](Job &job) {
            uint8_t params[9] = {};
            std::array<uint8_t, 40> r{};
            if (ipcCmdRun(c, a, IO5309_7302_TEST_COUNTERS, params, r.data(), 40, 0, 0) != 1)
                return job.error(QStringLiteral("Ошибка получения счетчиков"));
            *reply = r;
        },
        [this, reply](bool) {
            if (!*reply) return;
            const auto &r = **reply;
            for (size_t n = 0; n < 10; ++n) {
                // Each counter is read as signed, so the bytes FF FF FF FF show as -1 rather than
                // 4294967295.
                const auto v = static_cast<int32_t>(
                    static_cast<uint32_t>(r[4 * n]) | static_cast<uint32_t>(r[4 * n + 1]) << 8 |
                    static_cast<uint32_t>(r[4 * n + 2]) << 16 | static_cast<uint32_t>(r[4 * n + 3]) << 24);
                counters_[n]->setText(QString::number(v));
            }
        });
}

// ---- the module window ----

DiscreteInputWindow::DiscreteInputWindow(Services &services, QWidget *parent)
    : ModuleWindow(services, di::TypeCode, di::typeName(), parent),
      config_(std::make_unique<DiscreteInputConfigWindow>(services, this)),
      test_(std::make_unique<DiscreteInputTestWindow>(services)),
      journal_(std::make_unique<ModuleJournalWindow>(services)),
      clock_(std::make_unique<ModuleClockWindow>(services)),
      fixed_(std::make_unique<FixedDataWindow>(services)) {
    // config_ is parented to this window. The test, journal, clock and fixed-data windows have no
    // parent and live only as long as their unique_ptr.
    setObjectName(QStringLiteral("TfmVX7302"));

    QGroupBox *identity = identityBox();
    auto *configButton = button(identity, "ConfigButton", QStringLiteral("&Конфигурация"));
    // The identity box's layout is assumed to be a QFormLayout, since the cast is unchecked.
    static_cast<QFormLayout *>(identity->layout())->addRow(configButton);

    auto *inputsBox = new QGroupBox(QStringLiteral("Состояние входов"), this);
    inputsBox->setLayout(indicatorRow(inputsBox, QStringLiteral("InD"), inputs_));
    auto *changesBox = new QGroupBox(QStringLiteral("Регистр изменений"), this);
    changesBox->setLayout(indicatorRow(changesBox, QStringLiteral("rInD"), changes_));

    auto *countersBox = new QGroupBox(QStringLiteral("Счетчики импульсов"), this);
    auto *countersGrid = new QGridLayout(countersBox);
    counterHeading_ = new QLabel(QStringLiteral("Счетчики"), countersBox);
    counterHeading_->setObjectName(QStringLiteral("HZLabelX"));
    // The filter lets eventFilter turn a click on this heading into opening the test dialog.
    counterHeading_->installEventFilter(this);
    countersGrid->addWidget(counterHeading_, 0, 0, 1, 2);
    for (int n = 0; n < 4; ++n) {
        countersGrid->addWidget(new QLabel(QLatin1String(di::CounterInputs[static_cast<size_t>(n)]), countersBox),
                                n + 1, 0);
        counters_[static_cast<size_t>(n)] = valueLabel(countersBox, QStringLiteral("CountN%1").arg(n + 1));
        countersGrid->addWidget(counters_[static_cast<size_t>(n)], n + 1, 1);
    }
    resetCountButton_ =
        button(countersBox, "ResetCountButton", QStringLiteral("&Сброс"), QStringLiteral("Сброс счетчиков"));
    countersGrid->addWidget(resetCountButton_, 5, 0, 1, 2);

    auto *methodRow = new QHBoxLayout;
    methodRow->addWidget(new QLabel(QStringLiteral("Метод чтения"), this));
    method_ = valueLabel(this, QStringLiteral("DeviceModeData"));
    methodRow->addWidget(method_);

    statusBox_ = new QGroupBox(QStringLiteral("Состояние"), this);
    statusBox_->setObjectName(QStringLiteral("StatusBox"));
    auto *statusGrid = new QGridLayout(statusBox_);
    // Each pair gives an indicator's object name and its visible text, in the order apply fills
    // status_ from statusLooks.
    static const char *const statusNames[8][2] = {
        {"SProcReset", "Сброс питания"},          {"SErrRWFlesh", "Ошибка  r/w флэш"},
        {"SErrFlashCRC", "Ошибка CRC флеш"},      {"SErrCanalCRC", "Ошибка CRC связи"},
        {"SErrCanalFrame", "Сбой  канала связи"}, {"SErrCanalBuffer", "Канальный буффер"},
        {"SErrLostRec", "Потеря записи"},         {"SErrProcReset", "Сброс процессора"}};
    for (int n = 0; n < 8; ++n) {
        const QString text = QString::fromUtf8(statusNames[n][1]);
        status_[static_cast<size_t>(n)] = new StatusIndicator(QLatin1String(statusNames[n][0]), text, statusBox_);
        statusGrid->addWidget(status_[static_cast<size_t>(n)], n, 0);
        statusGrid->addWidget(new QLabel(text, statusBox_), n, 1);
    }
    auto *resetButton =
        button(statusBox_, "ResetButton", QStringLiteral("&Сброс"), QStringLiteral("Сброс байта состояния"));
    statusGrid->addWidget(resetButton, 8, 0, 1, 2);

    bounceBox_ = new QGroupBox(QStringLiteral("Время дребезга"), this);
    bounceBox_->setObjectName(QStringLiteral("TimeNoiseBox"));
    auto *bounceGrid = new QGridLayout(bounceBox_);
    for (int n = 0; n < 8; ++n) {
        bounceGrid->addWidget(new QLabel(QString::number(n + 1), bounceBox_), n, 0);
        bounceTimes_[static_cast<size_t>(n)] = valueLabel(bounceBox_, QStringLiteral("Count%1").arg(n + 1));
        bounceGrid->addWidget(bounceTimes_[static_cast<size_t>(n)], n, 1);
    }
    stabilityBox_ = new QGroupBox(QStringLiteral("Стабильность  входов"), bounceBox_);
    stabilityBox_->setObjectName(QStringLiteral("AdoStateGroupBox"));
    stabilityBox_->setLayout(indicatorRow(stabilityBox_, QStringLiteral("IsAdo"), stability_));
    bounceGrid->addWidget(stabilityBox_, 8, 0, 1, 2);
    auto *closeBounce = button(bounceBox_, "CloseNoiseTimeBox", QStringLiteral("Закрыть"));
    bounceGrid->addWidget(closeBounce, 9, 0, 1, 2);
    // The bounce box starts hidden; showBounceTimes swaps it in for the identity and status boxes.
    bounceBox_->hide();

    runButton_ = button(this, "RunDInButton", QStringLiteral("Читать"));
    setReadButton(runButton_, false);
    bounceButton_ = button(this, "VideoTNButton", QStringLiteral("Дребезг"));
    // Stays disabled until a polling run starts on a module that supports bounce times.
    bounceButton_->setEnabled(false);
    auto *journal = button(this, "JornalButton", QStringLiteral("Журнал"), QStringLiteral("История изменения входов"));
    auto *time = button(this, "TimeButton", QStringLiteral("Время"), QStringLiteral("Операции с временем"));
    auto *fixed = button(this, "FixedDataButton", QStringLiteral("Фиксированные данные"));
    auto *fix = button(this, "FixDataButton", QStringLiteral("Фиксировать"));
    auto *exit = button(this, "ExitButton", QStringLiteral("Выход"));

    auto *left = new QVBoxLayout;
    left->addWidget(identity);
    left->addWidget(statusBox_);
    left->addWidget(bounceBox_);
    auto *right = new QVBoxLayout;
    right->addWidget(inputsBox);
    right->addWidget(changesBox);
    right->addLayout(methodRow);
    right->addWidget(countersBox);
    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {runButton_, bounceButton_, journal, time, fixed, fix}) buttons->addWidget(b);
    buttons->addWidget(stopButton(this));
    buttons->addStretch();
    buttons->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(runButton_, &QPushButton::clicked, this, &DiscreteInputWindow::toggleReading);
    connect(resetCountButton_, &QPushButton::clicked, this, &DiscreteInputWindow::resetCounters);
    connect(resetButton, &QPushButton::clicked, this, &DiscreteInputWindow::resetStatus);
    connect(configButton, &QPushButton::clicked, this, &DiscreteInputWindow::openConfig);
    connect(bounceButton_, &QPushButton::clicked, this, &DiscreteInputWindow::showBounceTimes);
    connect(closeBounce, &QPushButton::clicked, this, &DiscreteInputWindow::closeBounceTimes);
    connect(journal, &QPushButton::clicked, this, &DiscreteInputWindow::openJournal);
    connect(time, &QPushButton::clicked, this, &DiscreteInputWindow::openClock);
    connect(fixed, &QPushButton::clicked, this, &DiscreteInputWindow::openFixedData);
    connect(fix, &QPushButton::clicked, this, &DiscreteInputWindow::fixData);
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
}

// The worker is stopped first, because its polling callable captures this and posts to showReading
// and showBounce.
DiscreteInputWindow::~DiscreteInputWindow() { worker().stop(); }

void DiscreteInputWindow::clearDisplay() {
    // Clears every indicator, counter and bounce label, disables the bounce button and restores
    // the identity and status boxes.
    for (auto *set : {&inputs_, &changes_, &status_, &stability_}) StatusIndicator::clear(*set);
    for (QLabel *l : counters_) l->clear();
    for (QLabel *l : bounceTimes_) l->clear();
    method_->clear();
    setReadButton(runButton_, false);
    bounceButton_->setEnabled(false);
    closeBounceTimes();
}

// The version flags are cached from softVersion(). The reply argument is ignored, and the opening
// always passes.
bool DiscreteInputWindow::openingPassed(const std::optional<std::vector<uint8_t>> &) {
    supportsBounce_ = di::supportsBounceTimes(softVersion());
    version242_ = di::isVersion242(softVersion());
    return true;
}

void DiscreteInputWindow::toggleReading() {
    // The same button both starts and stops polling.
    if (polling()) {
        stopPolling();
        return;
    }
    const PortHandle c = canal();
    const uint16_t a = address();
    const bool bounce = supportsBounce_;
    // The first pass runs the version check (silently): the bounce reply's
    // length follows from it.
    const bool started = startPolling([this, c, a, bounce, checked = false, newBounce = false]() mutable {
        // checked and newBounce are mutable captures, so they keep their values across every pass
        // of one polling run. The version is queried once, on the first pass.
        if (!checked) {
            checked = true;
            const auto soft = readSoftVersion(c, a);
            newBounce = soft && di::isVersion242(*soft);
            // version242_ is set through a post rather than written from the worker, so
            // showBounceTimes reads the version this run found.
            worker().post(this, [this, v = newBounce] { version242_ = v; });
        }
        DiscreteInputData data{};
        bool ok = vx7302GetData(c, a, &data) == 1;
        if (ok) {
            const di::Reading r = di::readingOf(data);
            worker().post(this, [this, r] { showReading(r); });
            pw::clock::sleep(kLinePauseMs);
            // bounce is supportsBounce_ as it was when polling started. The bounce request is sent
            // only after a successful data read.
            if (bounce) {
                uint8_t reply[17] = {};
                // A module at version 242 or later uses the newer call and a 17-byte reply that
                // carries stability bits. Older modules give 16 bytes without them.
                ok = (newBounce ? vxNew7302GetTimeNoise(c, a, 0, reply) : vx7302GetTimeNoise(c, a, 0, reply)) == 1;
                if (ok) {
                    const di::BounceTimes b = di::bounceTimesOf(reply, newBounce);
                    worker().post(this, [this, b] { showBounce(b); });
                    pw::clock::sleep(kLinePauseMs);
                }
            }
        }
        // ok is false when either the data read or the bounce read failed.
        showPassResult(ok);
    });
    // If startPolling refuses, the buttons keep their idle state.
    if (!started) return;
    setReadButton(runButton_, true);
    if (supportsBounce_) bounceButton_->setEnabled(true);
}

// Unlike clearDisplay, this leaves the method label and the bounce box as they are.
void DiscreteInputWindow::pollingStopped() {
    setReadButton(runButton_, false);
    for (auto *set : {&inputs_, &changes_, &status_, &stability_}) StatusIndicator::clear(*set);
    for (QLabel *l : counters_) l->clear();
    for (QLabel *l : bounceTimes_) l->clear();
    if (supportsBounce_) bounceButton_->setEnabled(false);
}

void DiscreteInputWindow::showReading(const di::Reading &r) {
    // A reading posted just before polling stopped is dropped, so it cannot refill the display
    // that pollingStopped cleared.
    if (!polling()) return;
    StatusIndicator::apply(inputs_, bitLooks(r.inputs));
    StatusIndicator::apply(changes_, bitLooks(r.changes));
    for (size_t n = 0; n < 4; ++n) counters_[n]->setText(QString::number(r.counters[n]));
    method_->setText(di::methodText(r.method));
    StatusIndicator::apply(status_, statusLooks(r.status, kModuleStatus));
    emit readingShown();
}

void DiscreteInputWindow::showBounce(const di::BounceTimes &b) {
    // Bounce replies arriving while the box is hidden are discarded rather than stored.
    if (!bounceBox_->isVisibleTo(this)) return;
    for (size_t n = 0; n < 8; ++n) bounceTimes_[n]->setText(QString::number(b.times[n]));
    if (b.stability) StatusIndicator::apply(stability_, bitLooks(*b.stability));
}

void DiscreteInputWindow::showBounceTimes() {
    if (!polling() || !supportsBounce_) return;
    // The version is the one the polling checked as it started.
    bounceBox_->show();
    identityBox()->hide();
    statusBox_->hide();
    // The stability row appears only for version 242 or later, matching the 17-byte reply.
    stabilityBox_->setVisible(version242_);
}

void DiscreteInputWindow::closeBounceTimes() {
    bounceBox_->hide();
    identityBox()->show();
    statusBox_->show();
}

void DiscreteInputWindow::resetCounters() {
    const PortHandle c = canal();
    const uint16_t a = address();
    runJob([c, a](Job &job) {
        if (vx7302ClearICount(c, a, 15) != 1) return job.error(QStringLiteral("Ошибка передачи"));
        uint8_t counters[16] = {};
        if (vx7302GetICount(c, a, counters) != 1) return job.error(msg::noAnswer(a));
        // After the clear, the counters are read back, and any nonzero byte among the 16 is
        // reported as information rather than as an error.
        for (uint8_t b : counters)
            if (b != 0) return job.info(QStringLiteral("Состояние счетчиков не равно '0'"));
    });
}

void DiscreteInputWindow::resetStatus() {
    const PortHandle c = canal();
    const uint16_t a = address();
    runJob([c, a](Job &job) {
        if (usoResetStatus(c, a, di::TypeCode, nullptr) != 1) job.error(msg::noAnswer(a));
    });
}

void DiscreteInputWindow::openConfig() { config_->openFor(canal(), address()); }

// The test dialog is placed on each opening and shown without any device read.
void DiscreteInputWindow::openTest() {
    s_.ui.place(test_.get(), Placement::Standard);
    test_->openFor(canal(), address());
}

// The version is queried fresh on every call, and version242_ is updated even when the check
// fails. then runs only when the version passes and the job was not stopped.
void DiscreteInputWindow::whenVersion242(std::function<void()> then) {
    const PortHandle c = canal();
    const uint16_t a = address();
    auto passed = std::make_shared<bool>(false);
    runJob(
        [c, a, passed](Job &job) {
            const auto soft = readSoftVersion(c, a);
            *passed = soft && di::isVersion242(*soft);
            if (!*passed) job.error(di::versionTooOld());
        },
        [this, passed, then = std::move(then)](bool stopped) {
            version242_ = *passed;
            if (*passed && !stopped && then) then();
        });
}

void DiscreteInputWindow::openJournal() {
    whenVersion242([this] {
        s_.ui.place(journal_.get(), Placement::Standard);
        journal_->openFor(canal(), address());
    });
}

void DiscreteInputWindow::openClock() {
    whenVersion242([this] {
        s_.ui.place(clock_.get(), Placement::Standard);
        clock_->openFor(canal(), address());
    });
}

void DiscreteInputWindow::openFixedData() {
    whenVersion242([this] {
        s_.ui.place(fixed_.get(), Placement::Standard);
        fixed_->openFor(canal(), address());
    });
}

void DiscreteInputWindow::fixData() {
    whenVersion242([this] {
        const PortHandle c = canal();
        const uint16_t a = address();
        runJob([c, a](Job &job) {
            uint8_t params[9] = {};
            params[4] = 1;
            if (ipcCmdRun(c, a, IO5309_7302_FIX, params, nullptr, 0, 0, 0) != 1) {
                const QString text = QStringLiteral("Ошибка фиксации данных");
                // The failure goes through job.ask as a system message rather than job.error; the
                // callable returns true after showing it.
                job.ask([text](Ui &ui) {
                    ui.systemMessage(text);
                    return true;
                });
            }
        });
    });
}

// A release or double-click on the counters heading opens the test dialog and consumes the event.
// Every other event goes to ModuleWindow.
bool DiscreteInputWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == counterHeading_ &&
        (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick)) {
        openTest();
        return true;
    }
    return ModuleWindow::eventFilter(watched, event);
}

}  // namespace pw
