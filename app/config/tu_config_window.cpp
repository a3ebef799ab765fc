/*
 * Edits a transducer's setting slots and output logic records in a dialog and moves them to and
 * from the device through background jobs. A read runs readRecords in a JobRunner job that fills a
 * shared Result, and readFinished copies the records read into slots_ and logic_. The widgets then
 * edit those tables directly. Whenever code fills the widgets it sets showing_, so their change
 * signals do not write back into the tables. Writing sends a prepared copy of both tables, reads
 * them back and compares them, and it is allowed only after one complete read. SlotOptionsWindow
 * edits the same slots_ table by reference, one slot at a time.
 */
#include "config/tu_config_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

#include "config/job_wait.h"
#include "io5309_protocol.h"
#include "shell/services/services.h"

namespace pw {

using namespace tu;

namespace {

// Command 28 reads a setting record when byte 0 names a slot or an output.
constexpr uint8_t kReadSetting = IO5309_CMD_GET_TARIFF_ZONES;
const QString kErrorCaption = QStringLiteral("Ошибка");

// With autoDefault off, none of these buttons becomes the dialog's default, so pressing Enter in a
// spin box does not click one of them.
QPushButton *button(QWidget *parent, const char *name, const QString &text) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

void boxError(Job &job, const QString &text) { job.message(MessageKind::Error, text, kErrorCaption); }

// Reads the 24 records into slotRecords and logic (got counts those read). False
// after its message, or on a stop.
bool readRecords(Job &job, PortHandle canal, uint16_t address, Slots &slotRecords, Logic &logic, int &got) {
    // got is cleared first, so a stop or a failure on the first record reports zero records read.
    got = 0;
    for (int k = 0; k < kRecords; ++k) {
        // A stop is checked before each record and returns false without a message, leaving got at
        // the number of records already stored.
        if (job.stopRequested()) return false;
        const bool slot = k < kSlots;
        uint8_t params[IO5309_PARAM_SIZE] = {};
        // Indexes below kSlots read slot k and the rest read output k - kSlots; for example, k ==
        // kSlots reads the first output's logic record. Only byte 0 of the parameters is set.
        params[0] = slot ? slotQuery(k) : logicQuery(k - kSlots);
        Record record{};
        if (ipcCmdRun(canal, address, kReadSetting, params, record.data(), record.size(), 0, 0) != 1) {
            boxError(job, slot ? QStringLiteral("Ошибка чтения уставок") : QStringLiteral("Ошибка чтения TU"));
            return false;
        }
        (slot ? slotRecords[k] : logic[k - kSlots]) = record;
        // got counts only records that were read: a failure at index 5 leaves got at 5, so indexes
        // 0..4 hold valid data.
        got = k + 1;
        job.count(got, kRecords);
    }
    return true;
}

}  // namespace

// Held through a shared_ptr, so the job lambda fills it through its own copy of the pointer while
// readFinished reads it later through result_.
struct TuConfigWindow::Result {
    Slots slotRecords{};
    Logic logic{};
    int got = 0;
};

TuConfigWindow::TuConfigWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), runner_(services.ui) {
    setObjectName(QStringLiteral("TfmmSettingTC"));
    setWindowTitle(QStringLiteral("Конфигурация ТУ"));

    auto *slotGrid = new QGridLayout;
    slotGrid->addWidget(new QLabel(QStringLiteral("Тип Уставки"), this), 0, 0);
    slotGrid->addWidget(new QLabel(QStringLiteral("Номер"), this), 0, 1);
    for (int s = 0; s < kSlots; ++s) {
        auto *kind = new QComboBox(this);
        kind->setObjectName(QStringLiteral("LMDComboBox%1").arg(s + 1));
        // Each combo lists every kind entry in order, so a combo index is the entry number that
        // entryOf returns and chooseKind receives.
        for (int e = 0; e < kEntries; ++e) kind->addItem(QString::fromUtf8(kindEntry(e).text));
        // activated: the user's choice only; showing a slot never stores it.
        connect(kind, &QComboBox::activated, this, [this, s](int entry) { chooseKind(s, entry); });
        auto *number = button(this, "", QString::number(s + 1));
        number->setObjectName(QStringLiteral("BitBtn%1").arg(s + 1));
        // Each number button opens the options window on its own slot.
        connect(number, &QPushButton::clicked, this, [this, s] { openOptions(s); });
        slotGrid->addWidget(kind, s + 1, 0);
        slotGrid->addWidget(number, s + 1, 1);
        kinds_[s] = kind;
    }

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("PageControl1"));
    for (int o = 0; o < kOutputs; ++o) tabs_->addTab(QStringLiteral("TU%1").arg(o + 1));
    connect(tabs_, &QTabBar::currentChanged, this, &TuConfigWindow::selectOutput);
    currentTu_ = new QLabel(this);
    currentTu_->setObjectName(QStringLiteral("CurrentTULabel"));

    static const char *const maskTitles[3] = {"NOT", "AND", "OR"};
    static const Mask maskKinds[3] = {Mask::Not, Mask::And, Mask::Or};
    auto *maskRow = new QHBoxLayout;
    for (int m = 0; m < 3; ++m) {
        auto *group = new QGroupBox(QLatin1String(maskTitles[m]), this);
        group->setObjectName(QStringLiteral("%1Group").arg(QLatin1String(maskTitles[m])));
        if (m == 0) group->setToolTip(QStringLiteral("TU срабатывает когда уставка не активна"));
        auto *column = new QVBoxLayout(group);
        for (int s = 0; s < kSlots; ++s) {
            auto *box = new QCheckBox(QString::number(s + 1), group);
            // Object names run through all three groups as one sequence: NOT box s gets s, AND box
            // s gets kSlots + s, and OR box s gets 2 * kSlots + s. Number 0 alone is named Box1.
            const int number = m * kSlots + s;  // Box1, LMDCheckBox1..47
            box->setObjectName(number == 0 ? QStringLiteral("Box1") : QStringLiteral("LMDCheckBox%1").arg(number));
            // Each box edits its bit in the logic record of the currently selected output. While
            // showOutput fills the boxes, showing_ keeps these toggles from being stored.
            connect(box, &QCheckBox::toggled, this, [this, m, s](bool on) {
                if (showing_) return;
                setMaskBit(logic_[output_], maskKinds[m], s, on);
            });
            column->addWidget(box);
            masks_[m][s] = box;
        }
        maskRow->addWidget(group);
    }
    auto *link = new QGroupBox(QStringLiteral("Связь TU c уставкой"), this);
    auto *linkLayout = new QHBoxLayout(link);
    linkLayout->addWidget(new QLabel(QStringLiteral("Время удержания (ms)"), link));
    hold_ = new QSpinBox(link);
    hold_->setObjectName(QStringLiteral("TimeCalc"));
    hold_->setRange(0, 255);
    connect(hold_, &QSpinBox::valueChanged, this, [this](int v) {
        // The spin allows 0..255, and clampByte bounds the value again before setHoldTime stores
        // it.
        if (!showing_) setHoldTime(logic_[output_], clampByte(v));
    });
    linkLayout->addWidget(hold_);

    auto *right = new QVBoxLayout;
    right->addWidget(tabs_);
    right->addWidget(currentTu_);
    right->addLayout(maskRow);
    right->addWidget(link);

    updateButton_ = button(this, "UpdateButton", QStringLiteral("Обновить"));
    saveButton_ = button(this, "SaveButton", QStringLiteral("Записать"));
    auto *clear = button(this, "ClearButton", QStringLiteral("Очистить все"));
    auto *close = button(this, "LMDButton1", QStringLiteral("Закрыть"));
    auto *stop = button(this, "StopButton", QStringLiteral("Прервать"));
    stop->hide();
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("ReadProgress"));
    bar_->setTextVisible(false);
    bar_->setValue(0);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {updateButton_, saveButton_, clear, close, stop}) buttons->addWidget(b);
    buttons->addWidget(bar_, 1);

    auto *top = new QHBoxLayout;
    top->addLayout(slotGrid);
    top->addLayout(right);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(updateButton_, &QPushButton::clicked, this, &TuConfigWindow::readAll);
    connect(saveButton_, &QPushButton::clicked, this, &TuConfigWindow::writeAll);
    connect(clear, &QPushButton::clicked, this, &TuConfigWindow::clearAll);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // The runner shows job progress on bar_.
    runner_.setProgressBar(bar_);

    // The options window is built only after the widgets above exist, and selectOutput(0) relies
    // on the mask boxes and hold spin box created earlier.
    options_ = new SlotOptionsWindow(slots_, this);
    saveButton_->setEnabled(false);
    selectOutput(0);
}

TuConfigWindow::~TuConfigWindow() = default;

void TuConfigWindow::prepare(PortHandle canal, uint16_t address) {
    canal_ = canal;
    address_ = address;
    // Both tables are emptied and complete_ is cleared, so nothing left from a previous device can
    // be saved to this one.
    slots_ = {};
    logic_ = {};
    complete_ = false;
    saveButton_->setEnabled(false);
    tabs_->setCurrentIndex(0);
    selectOutput(0);
    showSlots();
    // The window waits for the first read before it opens.
    QEventLoop loop;
    // The quit is connected before the read starts, so the finished signal cannot be missed. If
    // the runner refuses to start, the loop is never entered, because nothing would end it.
    connect(&runner_, &JobRunner::finished, &loop, &QEventLoop::quit);
    if (startRead()) loop.exec();
}

void TuConfigWindow::openSettings(PortHandle canal, uint16_t address) {
    // The wait cursor while the first read runs.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    prepare(canal, address);
    QApplication::restoreOverrideCursor();
    s_.ui.place(this, Placement::Standard);
    exec();
    // The non-modal options window is hidden once the dialog's exec returns.
    options_->hide();
}

void TuConfigWindow::readAll() {
    // A read request is ignored while any job is running.
    if (runner_.running()) return;
    startRead();
}

bool TuConfigWindow::startRead() {
    // Each read gets a fresh Result, so a job still holding an older one cannot write into this
    // read's data.
    result_ = std::make_shared<Result>();
    auto result = result_;
    const PortHandle c = canal_;
    const uint16_t a = address_;
    // readFinished is connected for one emission only. If the start fails, that pending connection
    // is removed, so the finish of a later job does not call it.
    connect(&runner_, &JobRunner::finished, this, &TuConfigWindow::readFinished, Qt::SingleShotConnection);
    if (runner_.start(this, [c, a, result](Job &job) {
            readRecords(job, c, a, result->slotRecords, result->logic, result->got);
        }))
        return true;
    disconnect(&runner_, &JobRunner::finished, this, nullptr);
    return false;
}

void TuConfigWindow::readFinished(bool stopped) {
    // A stopped read, or a missing result, changes nothing in the tables.
    if (!stopped && result_) {
        // What was read replaces the tables; a failed read leaves the rest.
        for (int k = 0; k < result_->got; ++k) {
            if (k < kSlots)
                slots_[k] = result_->slotRecords[k];
            else
                logic_[k - kSlots] = result_->logic[k - kSlots];
        }
        // complete_ becomes true only when every record arrived, and only prepare clears it again.
        // A later partial read therefore keeps saving allowed.
        if (result_->got == kRecords) complete_ = true;
    }
    // The widgets are redrawn from the tables whether or not anything was copied.
    saveButton_->setEnabled(complete_);
    showSlots();
    showOutput();
}

void TuConfigWindow::writeAll() {
    // Writing needs one complete read and no running job.
    if (runner_.running() || !complete_) return;
    // The job writes this copy and compares the re-read with it: the
    // tables themselves stay the window's.
    Slots slotRecords = slots_;
    Logic logic = logic_;
    // prepareForWrite changes only the copies. The read-back below is compared with these prepared
    // copies, not with slots_ and logic_.
    prepareForWrite(slotRecords, logic);
    const PortHandle c = canal_;
    const uint16_t a = address_;
    const bool started = runner_.start(this, [c, a, slotRecords, logic](Job &job) {
        // The prompt runs through job.ask, which returns the answer. A declined prompt ends the
        // job before anything is written.
        const auto password = job.ask([](Ui &ui) -> std::optional<uint32_t> {
            uint32_t p = 0;
            if (!ui.askPassword(p)) return std::nullopt;
            return p;
        });
        if (!password) return;
        // Records go out in the order readRecords uses, slots first. The first failed write ends
        // the job with its message and leaves the later records unwritten.
        for (int k = 0; k < kRecords; ++k) {
            const bool slot = k < kSlots;
            const Record &record = slot ? slotRecords[k] : logic[k - kSlots];
            if (ipcSetSetting(c, a, *password, record.data()) != 1) {
                boxError(job, slot ? QStringLiteral("Ошибка записи уставок") : QStringLiteral("Ошибка записи TU"));
                return;
            }
            job.count(k + 1, kRecords);
        }
        Slots readSlots{};
        Logic readLogic{};
        int got = 0;
        // The read-back reuses readRecords, which reports its own errors. Slot differences are
        // checked first, so a slot mismatch is the only message even when the logic also differs.
        if (!readRecords(job, c, a, readSlots, readLogic, got)) return;
        if (readSlots != slotRecords)
            boxError(job, QStringLiteral("Ошибка Уставки не совпадают"));
        else if (readLogic != logic)
            boxError(job, QStringLiteral("Ошибка TU не совпадают"));
    });
    // Only a started job gets the one-shot handler that sets the save button from complete_ when
    // the job finishes.
    if (started)
        connect(
            &runner_, &JobRunner::finished, this, [this] { saveButton_->setEnabled(complete_); },
            Qt::SingleShotConnection);
}

void TuConfigWindow::clearAll() {
    if (runner_.running()) return;
    // Clearing asks for a destructive confirmation and changes only the window's tables; the
    // device keeps its records until they are written.
    if (!s_.ui.confirm(Confirmation::Destructive)) return;
    tu::clearAll(slots_, logic_);
    showSlots();
    showOutput();
}

void TuConfigWindow::chooseKind(int slot, int entry) {
    // choose stores the picked entry in the slot record. slotChanged then sets the combo from
    // entryOf of that record, so the combo shows what the record holds.
    choose(slots_[slot], slot, entry);
    slotChanged(slot);
}

void TuConfigWindow::slotChanged(int slot) {
    showing_ = true;
    kinds_[slot]->setCurrentIndex(entryOf(slots_[slot]));
    showing_ = false;
    // The options window is redrawn only when it is showing this slot.
    if (options_->slot() == slot) options_->showSlot(slot);
}

void TuConfigWindow::openOptions(int slot) {
    options_->showSlot(slot);
    options_->show();
    options_->raise();
}

void TuConfigWindow::selectOutput(int output) {
    // Out-of-range outputs are clamped; for example, -1 becomes 0. The tab is set only when it
    // differs, so a call that comes from the tab's own currentChanged does not set it again.
    output_ = std::clamp(output, 0, kOutputs - 1);
    if (tabs_->currentIndex() != output_) tabs_->setCurrentIndex(output_);
    currentTu_->setText(QStringLiteral("TU%1").arg(output_ + 1));
    showOutput();
}

void TuConfigWindow::showSlots() {
    showing_ = true;
    // After the combos are set, the options window redraws the slot it already has.
    for (int s = 0; s < kSlots; ++s) kinds_[s]->setCurrentIndex(entryOf(slots_[s]));
    showing_ = false;
    options_->showSlot(options_->slot());
}

void TuConfigWindow::showOutput() {
    static const Mask maskKinds[3] = {Mask::Not, Mask::And, Mask::Or};
    // showing_ covers the whole fill, so the toggled and valueChanged handlers from the
    // constructor store nothing while the boxes and the spin box are set from logic_[output_].
    showing_ = true;
    for (int m = 0; m < 3; ++m)
        for (int s = 0; s < kSlots; ++s) masks_[m][s]->setChecked(maskBit(logic_[output_], maskKinds[m], s));
    hold_->setValue(holdTime(logic_[output_]));
    showing_ = false;
}

// ---- the slot options window ----

SlotOptionsWindow::SlotOptionsWindow(Slots &slotRecords, TuConfigWindow *owner)
    : QDialog(owner), slots_(slotRecords), owner_(owner) {
    setObjectName(QStringLiteral("TfmmSettingOption"));
    setWindowTitle(QStringLiteral("Уставки"));
    setModal(false);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("PageControl1"));
    for (int s = 0; s < kSlots; ++s) tabs_->addTab(QStringLiteral("Уст%1").arg(s + 1));
    // showSlot sets the tab index itself, which emits currentChanged. showing_ stops that signal
    // from entering showSlot a second time.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int s) {
        if (!showing_) showSlot(s);
    });
    current_ = new QLabel(this);
    current_->setObjectName(QStringLiteral("CurrentTSLabel"));
    valueLabel_ = new QLabel(this);
    valueLabel_->setObjectName(QStringLiteral("ValueLabel"));
    value_ = new QSpinBox(this);
    value_->setObjectName(QStringLiteral("ValueCalc"));
    // Both spins cover 0..0xFFFF, and store bounds each value again with clampWord.
    value_->setRange(0, 0xFFFF);
    presence_ = new QSpinBox(this);
    presence_->setObjectName(QStringLiteral("TimeBeforeCalc"));
    presence_->setRange(0, 0xFFFF);
    setTu_ = new QCheckBox(QStringLiteral("Включить TU"), this);
    setTu_->setObjectName(QStringLiteral("SetTUCheckBox"));
    // Any change in either spin box or the check box stores the widgets into the current slot
    // through store.
    for (QSpinBox *spin : {value_, presence_}) connect(spin, &QSpinBox::valueChanged, this, [this] { store(); });
    connect(setTu_, &QCheckBox::toggled, this, [this] { store(); });

    auto *grid = new QGridLayout;
    grid->addWidget(valueLabel_, 0, 0);
    grid->addWidget(value_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Время наличия (ms)"), this), 1, 0);
    grid->addWidget(presence_, 1, 1);
    grid->addWidget(setTu_, 2, 0, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(current_);
    layout->addLayout(grid);
    showSlot(0);
}

void SlotOptionsWindow::showSlot(int slot) {
    // The slot index is clamped into range before the record is looked up.
    slot_ = std::clamp(slot, 0, kSlots - 1);
    const Record &r = slots_[slot_];
    showing_ = true;
    tabs_->setCurrentIndex(slot_);
    current_->setText(QStringLiteral("Уставка%1").arg(slot_ + 1));
    // The value label follows the slot's kind, and the value spin box is disabled whenever
    // valueEnabled is false for the record.
    valueLabel_->setText(QString::fromUtf8(kindEntry(entryOf(r)).valueLabel));
    value_->setValue(value(r));
    value_->setEnabled(valueEnabled(r));
    presence_->setValue(presence(r));
    setTu_->setChecked(tuEnabled(r));
    showing_ = false;
}

void SlotOptionsWindow::store() {
    // Nothing is stored while showSlot fills the widgets.
    if (showing_) return;
    Record &r = slots_[slot_];
    // When the value is disabled, the record keeps its stored value; presence is always written
    // from its spin box.
    if (valueEnabled(r)) setValue(r, clampWord(value_->value()));
    setPresence(r, clampWord(presence_->value()));
    // A byte that is neither 0 nor 1 stays as read until the box changes.
    if (setTu_->isChecked() != tuEnabled(r)) setTuEnabled(r, setTu_->isChecked());
}

}  // namespace pw
