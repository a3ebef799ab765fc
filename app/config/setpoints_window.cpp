/*
 * Edits a sensor's setpoint block: numeric fields, a trigger check box per output and row, hold
 * times, and a separate window for trigger delays. prepare derives capabilities from the sensor
 * type, enables the matching widgets, and reads the block synchronously through runJobAndWait.
 * Reads and writes run on runner_ and return data through a shared Result. edited_ marks which
 * fields the user changed, so unchanged fields go back as raw bytes. A write asks for a password
 * inside the job, sends the block under a temporary exchange pause, reads it back and compares,
 * while a timer moves the progress bar by elapsed time. DelaysWindow edits delay bytes directly in
 * block_ through a reference.
 */
#include "config/setpoints_window.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "config/job_wait.h"
#include "shell/services/messages.h"
#include "shell/services/services.h"
#include "shell/services/text.h"

namespace pw {

using namespace setpoints;

namespace {

constexpr uint32_t kItemStoreMs = 1200;  // the library's pause after each item
constexpr uint32_t kBeforeCheckMs = 1000;
// Passed to pause_ for the duration of a write.
constexpr int32_t kWritePauseMs = 100;

// Same order as kRowTexts; index r is the trigger row passed to triggerEnabled, trigger and
// setTrigger.
const char *const kRowNames[kTriggerRows] = {"Current",       "MaxVoltage",  "MinVoltage",  "PowerActive",
                                             "PowerReactive", "MaxInAnalog", "MinInAnalog", "MaxInAnalog2",
                                             "MinInAnalog2",  "TC1",         "TC2",         "TC3",
                                             "TC4",           "TC5",         "TC6"};
const char *const kRowTexts[kTriggerRows] = {"Ток",
                                             "Напряжение максимальное",
                                             "Напряжение минимальное",
                                             "Мощность активная",
                                             "Мощность реактивная",
                                             "Ан/вход максимальный ток",
                                             "Ан/вход минимальный ток",
                                             "Ан/вход 2 максимальный ток",
                                             "Ан/вход 2 минимальный ток",
                                             "Вход телесигнализации ТС1",
                                             "Вход телесигнализации ТС2",
                                             "Вход телесигнализации ТС3",
                                             "Вход телесигнализации ТС4",
                                             "Вход телесигнализации ТС5",
                                             "Вход телесигнализации ТС6"};

// With autoDefault off, Enter in an edit does not press this button.
QPushButton *button(QWidget *parent, const char *name, const QString &text) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// What the job hands back; read on the GUI thread after the job ended.
struct SetpointsWindow::Result {
    // ok is set only by a complete read; after a write, writeFinished uses the block even when ok
    // is false.
    bool ok = false;
    Block block{};
};

SetpointsWindow::SetpointsWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), runner_(services.ui) {
    setObjectName(QStringLiteral("TfmUstavki"));
    setWindowTitle(QStringLiteral("Уставки"));

    auto *values = new QGridLayout;
    // Each field gets a caption, an edit and a unit. The caption and unit names are the edit's
    // name plus "Label" and "Unit", and applyCapabilities finds them by those names.
    for (int f = 0; f < FieldCount; ++f) {
        const FieldInfo &info = fieldInfo(static_cast<Field>(f));
        auto *caption = new QLabel(QString::fromUtf8(info.caption), this);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(info.edit));
        edit->setAlignment(Qt::AlignRight);
        auto *unit = new QLabel(QString::fromUtf8(info.unit), this);
        caption->setObjectName(QLatin1String(info.edit) + QStringLiteral("Label"));
        unit->setObjectName(QLatin1String(info.edit) + QStringLiteral("Unit"));
        caption->setBuddy(edit);
        values->addWidget(caption, f, 0);
        values->addWidget(edit, f, 1);
        values->addWidget(unit, f, 2);
        fields_[f] = edit;
        // textEdited fires only on user input, not on setText, so showBlock never marks a field as
        // edited.
        connect(edit, &QLineEdit::textEdited, this, [this, f](const QString &text) { fieldEdited(f, text); });
    }

    auto *rows = new QVBoxLayout;
    rows->addSpacing(20);
    for (const char *text : kRowTexts) rows->addWidget(new QLabel(QString::fromUtf8(text), this));
    rows->addWidget(new QLabel(QStringLiteral("Время удержания ТУ"), this));
    auto *tuColumns = new QHBoxLayout;
    tuColumns->addLayout(rows);
    for (int o = 0; o < kOutputs; ++o) {
        auto *group = new QGroupBox(QStringLiteral("ТУ %1").arg(o + 1), this);
        group->setObjectName(QStringLiteral("GroupBoxTU%1").arg(o + 1));
        auto *column = new QVBoxLayout(group);
        for (int r = 0; r < kTriggerRows; ++r) {
            auto *box = new QCheckBox(group);
            // Output 2, row "TC3" gives "TU2TC3CheckBox".
            box->setObjectName(QStringLiteral("TU%1%2CheckBox").arg(o + 1).arg(QLatin1String(kRowNames[r])));
            box->setToolTip(QString::fromUtf8(kRowTexts[r]));
            column->addWidget(box);
            triggers_[o][r] = box;
        }
        auto *hold = new QSpinBox(group);
        hold->setObjectName(QStringLiteral("TU%1TimeOffEdit").arg(o + 1));
        hold->setRange(0, 255);
        column->addWidget(hold);
        holds_[o] = hold;
        columns_[o] = group;
        tuColumns->addWidget(group);
    }

    readButton_ = button(this, "ReadButton", QStringLiteral("&Получить"));
    saveButton_ = button(this, "SaveButton", QStringLiteral("&Установить"));
    delaysButton_ = button(this, "ButtonHoldTime", QStringLiteral("Просмотр"));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("WriteProgress"));
    bar_->setTextVisible(false);
    bar_->setValue(0);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(readButton_);
    buttons->addWidget(saveButton_);
    buttons->addWidget(delaysButton_);
    buttons->addWidget(bar_, 1);

    auto *top = new QHBoxLayout;
    top->addLayout(values);
    top->addLayout(tuColumns);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(readButton_, &QPushButton::clicked, this, &SetpointsWindow::readBlock);
    connect(saveButton_, &QPushButton::clicked, this, &SetpointsWindow::writeBlock);
    connect(delaysButton_, &QPushButton::clicked, this, &SetpointsWindow::openDelays);

    // The write's bar runs on the elapsed time: the library writes the
    // items in one call, so there is nothing to count.
    runner_.setProgressBar(bar_);
    // Every 100 ms the bar shows the elapsed milliseconds, capped at its maximum.
    barTimer_.setInterval(100);
    connect(&barTimer_, &QTimer::timeout, this,
            [this] { bar_->setValue(static_cast<int>(std::min<qint64>(elapsed_.elapsed(), bar_->maximum()))); });
    // The job's count call arrives here as counted and restarts the clock for each write.
    connect(&runner_, &JobRunner::counted, this, [this](int, int) {
        elapsed_.start();
        barTimer_.start();
    });
}

SetpointsWindow::~SetpointsWindow() = default;

bool SetpointsWindow::prepare(PortHandle canal, uint16_t address, const SensorType &type) {
    canal_ = canal;
    address_ = address;
    type_ = type;
    caps_ = capabilities(type);
    applyCapabilities();
    // The old block and texts are cleared before the read, so a failed read shows nothing from the
    // previous sensor.
    block_ = {};
    for (QLineEdit *e : fields_) e->clear();
    edited_ = {};
    const PortHandle c = canal;
    const uint16_t a = address;
    const uint32_t statusType = type.StatusType;
    auto result = std::make_shared<Result>();
    // Blocks until the job ends; false when the job did not run.
    const bool ran = runJobAndWait(
        runner_, this,
        [c, a, statusType, result](Job &job) {
            result->ok = ipcGetStatus(c, a, statusType, result->block.data()) == 1;
            if (!result->ok) job.error(msg::noAnswer(a));
        },
        QStringLiteral("Чтение уставок.."));
    if (!ran || !result->ok) return false;
    block_ = result->block;
    showBlock();
    return true;
}

void SetpointsWindow::openSetpoints(PortHandle canal, uint16_t address, const SensorType &type) {
    if (!prepare(canal, address, type)) return;
    // Opens only after a successful read.
    s_.ui.place(this, QPoint(1, 50));
    exec();
}

void SetpointsWindow::applyCapabilities() {
    delaysButton_->setVisible(caps_.delays);
    for (int f = 0; f < FieldCount; ++f) {
        const bool on = fieldEnabled(static_cast<Field>(f), caps_);
        fields_[f]->setEnabled(on);
        // Caption and unit follow their edit's enabled state, matched by the names given in the
        // constructor.
        for (const char *suffix : {"Label", "Unit"})
            if (auto *w = findChild<QWidget *>(fields_[f]->objectName() + QLatin1String(suffix))) w->setEnabled(on);
    }
    for (int o = 0; o < kOutputs; ++o) {
        for (int r = 0; r < kTriggerRows; ++r) triggers_[o][r]->setEnabled(triggerEnabled(o, r, caps_));
        // Hold times for outputs 1-3 are editable; output index 3 and above depend on
        // fourthOutput.
        holds_[o]->setEnabled(o < 3 || caps_.fourthOutput);
    }
}

void SetpointsWindow::showBlock() {
    for (int f = 0; f < FieldCount; ++f) {
        const auto field = static_cast<Field>(f);
        // accepted_ keeps the last valid text, so refused input can be rolled back to it.
        accepted_[f] = QString::fromStdString(displayText(field, raw(block_, field), type_));
        fields_[f]->setText(accepted_[f]);
    }
    // Cleared after filling, so a write sends the raw values until the user changes a field again.
    edited_ = {};
    for (int o = 0; o < kOutputs; ++o) {
        for (int r = 0; r < kTriggerRows; ++r) triggers_[o][r]->setChecked(trigger(block_, o, r));
        holds_[o]->setValue(holdTime(block_, o));
    }
}

void SetpointsWindow::fieldEdited(int field, const QString &text) {
    // Input kind 2: digits and '.' only; anything else is refused with the alert.
    if (!inputAccepted(InputKind::DigitsDot, text)) {
        s_.ui.inputAlert();
        fields_[field]->setText(accepted_[field]);
        return;
    }
    // The text is kept for rollback, and the field is marked for conversion on write.
    accepted_[field] = text;
    edited_[field] = true;
}

std::optional<Block> SetpointsWindow::collect() {
    // Only edited fields are converted. Every other field keeps its bytes from block_, so the
    // display's rounding never changes a value.
    Block b = block_;
    for (int f = 0; f < FieldCount; ++f) {
        if (!edited_[f]) continue;  // as read, whatever the display rounded
        const auto field = static_cast<Field>(f);
        const auto value = parseNumber(fields_[f]->text().toStdString());
        const auto code = value ? fromUnits(field, *value, type_) : std::nullopt;
        // Either a failed parse or a failed conversion selects the bad field and returns nothing;
        // b is discarded.
        if (!code) {
            s_.ui.inputAlert();
            fields_[f]->setFocus();
            fields_[f]->selectAll();
            return std::nullopt;
        }
        setRaw(b, field, *code);
    }
    for (int o = 0; o < kOutputs; ++o) {
        // Triggers and hold times are taken from the widgets on every write, edited or not.
        for (int r = 0; r < kTriggerRows; ++r) setTrigger(b, o, r, triggers_[o][r]->isChecked());
        setHoldTime(b, o, static_cast<uint8_t>(holds_[o]->value()));
    }
    return b;
}

void SetpointsWindow::readBlock() {
    if (runner_.running()) return;
    result_ = std::make_shared<Result>();
    const PortHandle c = canal_;
    const uint16_t a = address_;
    const uint32_t statusType = type_.StatusType;
    auto result = result_;
    // Same pattern as the initial read: connect single-shot, and disconnect if start refuses.
    connect(&runner_, &JobRunner::finished, this, &SetpointsWindow::readFinished, Qt::SingleShotConnection);
    if (!runner_.start(
            this,
            [c, a, statusType, result](Job &job) {
                result->ok = ipcGetStatus(c, a, statusType, result->block.data()) == 1;
                if (!result->ok) job.error(msg::noAnswer(a));
            },
            QStringLiteral("Чтение уставок..")))
        disconnect(&runner_, &JobRunner::finished, this, nullptr);
}

void SetpointsWindow::readFinished(bool stopped) {
    // A stopped or failed read keeps the current block and widgets.
    if (stopped || !result_ || !result_->ok) return;
    block_ = result_->block;
    showBlock();
}

void SetpointsWindow::writeBlock() {
    if (runner_.running()) return;
    const auto written = collect();
    if (!written) return;  // refused on its field: nothing sent
    // The exchange pause as the items need it, restored when the job ends.
    pause_.emplace(kWritePauseMs);
    result_ = std::make_shared<Result>();
    auto result = result_;
    const PortHandle c = canal_;
    const uint16_t a = address_;
    const uint32_t statusType = type_.StatusType;
    // Copied into the job, so later edits in the window do not affect the bytes being sent.
    const Block block = *written;
    // Expected duration in ms for the bar. For 10 items: 10 × 1200 + 1000 = 13000.
    const int total = static_cast<int>(type_.StatusCount * kItemStoreMs + kBeforeCheckMs);
    connect(&runner_, &JobRunner::finished, this, &SetpointsWindow::writeFinished, Qt::SingleShotConnection);
    const bool started = runner_.start(this, [c, a, statusType, block, total, result](Job &job) {
        // The password dialog runs through Ui from inside the job. Cancelling ends the job with ok
        // false and nothing sent.
        const auto password = job.ask([](Ui &ui) -> std::optional<uint32_t> {
            uint32_t p = 0;
            if (!ui.askPassword(p)) return std::nullopt;
            return p;
        });
        if (!password) return;
        job.progress(QStringLiteral("Запись уставок..."));
        job.count(0, total);  // starts the bar's clock
        if (ipcSetStatus(c, a, statusType, *password, block.data()) != 1) {
            job.error(QStringLiteral("Запись уставок окончилась неудачно"));
            return;
        }
        job.progress(QStringLiteral("Проверка записи уставок"));
        if (!job.wait(kBeforeCheckMs)) return;
        Block check{};
        if (ipcGetStatus(c, a, statusType, check.data()) != 1) {
            job.error(msg::noAnswer(a));
            return;
        }
        // Stored even on a mismatch, so writeFinished can keep the device's contents in check_.
        result->block = check;
        // A read-back that differs from what was sent is reported with the wrong-password message.
        if (check != block) {
            job.error(QStringLiteral("Неверный пароль"));
            return;
        }
        result->ok = true;
    });
    // A refused start also has to undo the connection and the exchange pause that were set up
    // above.
    if (!started) {
        disconnect(&runner_, &JobRunner::finished, this, nullptr);
        pause_.reset();
    }
}

void SetpointsWindow::writeFinished(bool) {
    // Runs on every finish, stopped or not, so the timer, the bar and the pause are always reset.
    barTimer_.stop();
    bar_->setValue(0);
    pause_.reset();
    if (!result_) return;
    // check_ keeps the last read-back whatever the outcome; block_ and the widgets change only
    // after a verified write.
    check_ = result_->block;
    if (result_->ok) {
        block_ = check_;
        showBlock();
    }
}

void SetpointsWindow::openDelays() {
    if (runner_.running()) return;
    // The delays window edits block_ through a reference. Its values reach the device only on the
    // next write.
    DelaysWindow delays(s_, block_, this);
    s_.ui.place(&delays, QPoint(5, 73));
    delays.exec();
}

void SetpointsWindow::keyPressEvent(QKeyEvent *event) {
    // Escape with Shift, Alt or Ctrl is swallowed; a plain Escape reaches QDialog and closes the
    // window. Plain F2 writes and plain F3 reads, under the same running-job guard as the buttons.
    const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier));
    if (!plain) {
        if (event->key() == Qt::Key_Escape) return;  // not a close with a modifier held
        QDialog::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_F2:
            writeBlock();
            return;
        case Qt::Key_F3:
            readBlock();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

// ---- the delay window ----

DelaysWindow::DelaysWindow(Services &services, Block &block, QWidget *parent)
    : QDialog(parent), s_(services), block_(block) {
    setObjectName(QStringLiteral("TfmHoldTime"));
    setWindowTitle(QStringLiteral("Время задержки срабатывания уставок"));
    // Both tables are indexed like delayByte(i), one entry per delay.
    static const char *const names[kDelays] = {
        "MaxCurrentEdit",    "VoltageMaxEdit", "VoltageMinEdit", "PowerActiveEdit",
        "PowerReactiveEdit", "TC1Edit",        "TC2Edit",        "TC3Edit",
        "TC4Edit",           "TC5Edit",        "TC6Edit"};
    static const char *const captions[kDelays] = {
        "Ток максимальный",          "Напряжение  максимальное",  "Напряжение минимальное",
        "Мощность активная",         "Мощность реактивная",       "Вход телесигнализации ТС1",
        "Вход телесигнализации ТС2", "Вход телесигнализации ТС3", "Вход телесигнализации ТС4",
        "Вход телесигнализации ТС5", "Вход телесигнализации ТС6"};
    auto *heading =
        new QLabel(QStringLiteral("Задержка срабатывания уствок  в  миллисекундах (0-31,875)  кратно 125 ms"), this);
    heading->setObjectName(QStringLiteral("HeadingLabel"));
    auto *grid = new QGridLayout;
    for (int i = 0; i < kDelays; ++i) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(names[i]));
        edit->setAlignment(Qt::AlignRight);
        // Each delay byte is shown in seconds with three decimals.
        accepted_[i] = QString::number(delaySeconds(block_[delayByte(i)]), 'f', 3);
        edit->setText(accepted_[i]);
        grid->addWidget(new QLabel(QString::fromUtf8(captions[i]), this), i, 0);
        grid->addWidget(edit, i, 1);
        edits_[i] = edit;
        // editingFinished snaps the value, while textEdited refuses characters other than digits
        // and '.' as they are typed.
        connect(edit, &QLineEdit::editingFinished, this, [this, i] { edited(i); });
        connect(edit, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            if (inputAccepted(InputKind::DigitsDot, text)) return;
            s_.ui.inputAlert();
            edits_[i]->setText(accepted_[i]);
        });
    }
    auto *clear = button(this, "ButtonClear", QStringLiteral("Очистить"));
    auto *exit = button(this, "ButtonExit", QStringLiteral("Закрыть"));
    connect(clear, &QPushButton::clicked, this, &DelaysWindow::clearAll);
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

// Snapped down to 0.125 s; a value beyond 31.875 s is refused (stored as
// a byte it would wrap: 40 s would become 8 s).
void DelaysWindow::edited(int index) {
    const auto value = parseNumber(edits_[index]->text().toStdString());
    const auto snapped = value ? snapDelay(*value) : std::nullopt;
    if (!snapped) {
        s_.ui.inputAlert();
        edits_[index]->setText(accepted_[index]);
        return;
    }
    // Shown snapped, for example 1.3 becomes 1.250.
    accepted_[index] = QString::number(*snapped, 'f', 3);
    edits_[index]->setText(accepted_[index]);
}

// Only the texts change; block_ gets the zeros when the window closes.
void DelaysWindow::clearAll() {
    for (int i = 0; i < kDelays; ++i) {
        accepted_[i] = QString::number(0.0, 'f', 3);
        edits_[i]->setText(accepted_[i]);
    }
}

void DelaysWindow::done(int result) {
    // done runs on every close path, including the "Закрыть" button through close, so the delays
    // are written back to block_ each time the window closes.
    for (int i = 0; i < kDelays; ++i) {
        edited(i);  // a value typed but not yet confirmed counts too
        // If the text cannot be parsed or converted, the byte becomes 0.
        const auto code = delayCode(parseNumber(accepted_[i].toStdString()).value_or(0));
        block_[delayByte(i)] = code.value_or(0);
    }
    QDialog::done(result);
}

}  // namespace pw
