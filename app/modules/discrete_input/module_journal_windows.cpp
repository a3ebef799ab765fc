/*
 * Builds the journal, clock and fixed-data dialogs and runs each of their device exchanges through
 * runJob. The work lambda talks to the module with ipcCmdRun on the job and fills a shared_ptr
 * result; the done lambda shows that result only when the work stored it. A failed exchange hands
 * its message to the Ui through job.ask, so the done lambda just finds its result empty and the
 * window stays as it was. Each window takes canal and address from openFor, and every command
 * copies them at click time into its work lambda, so the job never reads the window.
 */
#include "modules/discrete_input/module_journal_windows.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "io5309_protocol.h"
#include "modules/discrete_input/module_clock.h"
#include "modules/engine/module_buttons.h"
#include "modules/engine/status_indicator.h"
#include "shell/services/messages.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"

namespace pw {

using modules::button;
using modules::stopButton;

namespace {

// A named label for one shown value, at least 160 pixels wide.
QLabel *valueLabel(QWidget *parent, const QString &name) {
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setMinimumWidth(160);
    return l;
}

// The standard error box, from a job.
void systemError(Job &job, const QString &text) {
    // The message is shown through the Ui that job.ask hands in, so a work lambda never touches a
    // widget itself; the lambda answers true.
    job.ask([text](Ui &ui) {
        ui.systemMessage(text);
        return true;
    });
}

// Little-endian 32-bit value from four bytes: {0x01, 0x02, 0x00, 0x00} gives 0x0201 = 513.
uint32_t u32(const uint8_t *b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

// A module time text with its fraction, or the format error in the box.
QString timeOrError(Ui &ui, uint32_t seconds, std::optional<uint8_t> fraction, bool &failed) {
    // With a fraction byte the text carries the fraction; without one (the fixed-data stamp) only
    // whole seconds are formatted.
    const auto text = fraction ? di::moduleTimeText(seconds, *fraction) : di::moduleTimeText(seconds);
    if (text) return *text;
    // failed is shared by a whole redraw, so any number of bad times gives one error box, not one
    // per field or row; the field itself gets an empty string.
    if (!failed) ui.systemMessage(di::timeFormatError());
    failed = true;
    return QString();
}

}  // namespace

// ---- journal ----

ModuleJournalWindow::ModuleJournalWindow(Services &services, QWidget *parent) : ModuleDialog(services, parent) {
    setObjectName(QStringLiteral("TfmUso73002Jornal"));
    setWindowTitle(QStringLiteral("Журнал"));
    // Ten columns, matching journalHeader and the ten cells showRecords writes per row; rows come
    // only from showRecords.
    grid_ = new QTableWidget(0, 10, this);
    grid_->setObjectName(QStringLiteral("JornalGrid"));
    grid_->setHorizontalHeaderLabels(di::journalHeader());
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setMinimumWidth(640);
    auto *read = button(this, "ButtonGetTime", QStringLiteral("Смотреть"));
    auto *emergency = button(this, "btnEmergencyLoad", QStringLiteral("Аварийное чтение"));
    auto *maskBox = new QGroupBox(QStringLiteral("Маска входов"), this);
    auto *maskRow = new QHBoxLayout(maskBox);
    const QString hint = QStringLiteral("В журнал заносятся изменеия тех входов ,чья маска равна 1 ");
    // Box n stands for bit n-1 of the journal mask: iD1 is bit 0, iD8 bit 7, as setMask and
    // writeMask read them.
    for (int n = 1; n <= 8; ++n) {
        auto *c = new QCheckBox(QString::number(n), maskBox);
        c->setObjectName(QStringLiteral("iD%1").arg(n));
        c->setToolTip(hint);
        mask_[static_cast<size_t>(n - 1)] = c;
        maskRow->addWidget(c);
    }
    auto *getMask = button(maskBox, "GetInputMaskButton", QStringLiteral("Читать"));
    auto *setMask = button(maskBox, "SetInputMaskButton", QStringLiteral("Писать"));
    maskRow->addWidget(getMask);
    maskRow->addWidget(setMask);
    size_ = new QLabel(this);
    size_->setObjectName(QStringLiteral("SizeLabel"));
    auto *exit = button(this, "RxSpeedButton1", QStringLiteral("Exit"));
    auto *csv = button(this, "CsvButton", QStringLiteral("CSV"), QStringLiteral("Записать журнал в файл CSV"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(read);
    buttons->addWidget(emergency);
    buttons->addWidget(csv);
    buttons->addWidget(new QLabel(QStringLiteral(" Размер:"), this));
    buttons->addWidget(size_);
    buttons->addStretch();
    // The hidden stop button, which the window's job runner shows while a job runs.
    buttons->addWidget(stopButton(this));
    buttons->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addWidget(maskBox);
    layout->addLayout(buttons);
    // Both buttons share readJournal; the flag picks which count from the size reply is walked.
    connect(read, &QPushButton::clicked, this, [this] { readJournal(false); });
    connect(emergency, &QPushButton::clicked, this, [this] { readJournal(true); });
    connect(csv, &QPushButton::clicked, this, &ModuleJournalWindow::exportCsv);
    connect(getMask, &QPushButton::clicked, this, &ModuleJournalWindow::readMask);
    connect(setMask, &QPushButton::clicked, this, &ModuleJournalWindow::writeMask);
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
}

void ModuleJournalWindow::openFor(PortHandle canal, uint16_t address) {
    // The target is stored before show, so an already open window only takes the new target and
    // comes to the front.
    setTarget(canal, address);
    show();
    raise();
}

void ModuleJournalWindow::readJournal(bool emergency) {
    // Copied now on the GUI thread, so the job works on the target of the click even if openFor
    // changes it meanwhile.
    const PortHandle c = canal();
    const uint16_t a = address();
    // Shared by job and done lambda: sized tells that the size reply arrived, complete that the
    // walk ran to its end without a stop or failure.
    struct Result {
        bool sized = false;
        uint8_t size = 0, emergencyCount = 0;
        std::vector<di::JournalRecord> records;
        bool complete = false;
    };
    auto result = std::make_shared<Result>();
    runJob(
        [c, a, emergency, result](Job &job) {
            uint8_t params[9] = {};
            uint8_t reply[10] = {};
            // The size comes first; when it fails nothing else is read and sized stays false.
            if (ipcCmdRun(c, a, IO5309_7302_JOURNAL_SIZE, params, reply, 10, 0, 0) != 1)
                return systemError(job, QStringLiteral("Ошибка чтения размера журнала"));
            result->sized = true;
            result->size = reply[0];
            result->emergencyCount = reply[1];
            // Byte 0 of the size reply is the normal count, byte 1 the emergency count: with {5,
            // 2} an emergency reading asks records 0 and 1, a normal one records 0 to 4.
            const int count = emergency ? reply[1] : reply[0];
            for (int k = 0; k < count; ++k) {
                // The record index goes in the first parameter byte, the rest zero; the count
                // comes from one byte, so indices stay below 255.
                uint8_t p[9] = {static_cast<uint8_t>(k)};
                uint8_t r[10] = {};
                if (ipcCmdRun(c, a, IO5309_7302_JOURNAL_RECORD, p, r, 10, 0, 0) != 1)
                    return systemError(job, QStringLiteral("Ошибка чтения журнала"));
                result->records.push_back(di::journalRecordOf(r));
                // Progress after each record, then the stop check, so a stop keeps the records
                // read so far.
                job.count(k + 1, count);
                if (job.stopRequested()) return;
            }
            // Reported through job.error only for an emergency reading whose emergency count was
            // zero; the loop then ran no records and complete is still set.
            if (emergency && reply[1] == 0) job.error(QStringLiteral("Доступно когда размер журнала равен 0"));
            result->complete = true;
        },
        [this, result](bool stopped) {
            // A size failure leaves both records_ and the table as they were.
            if (!result->sized) return;
            records_ = result->records;  // what was read stays, even when not shown
            // A partial or stopped reading still replaced records_ (records() and CSV see it) but
            // leaves the table and the size label unchanged.
            if (!result->complete || stopped) return;
            showRecords(static_cast<int>(records_.size()));
            size_->setText(di::journalSizeText(result->size, result->emergencyCount));
        });
}

// Rows are set to count first; a record that journalRow cannot turn into a row gets no new cells,
// and timeOrError on its time only raises the format error, once per redraw.
void ModuleJournalWindow::showRecords(int count) {
    grid_->setRowCount(count);
    bool failed = false;
    for (int k = 0; k < count; ++k) {
        const di::JournalRecord &r = records_[static_cast<size_t>(k)];
        const auto row = di::journalRow(k, r);
        if (!row) {
            timeOrError(s_.ui, r.seconds, r.fraction, failed);
            continue;
        }
        for (int col = 0; col < 10; ++col)
            grid_->setItem(k, col, new QTableWidgetItem((*row)[static_cast<size_t>(col)]));
    }
    grid_->resizeColumnsToContents();
}

// Writes all of records_, including what a stopped or failed reading kept.
bool ModuleJournalWindow::exportCsv() {
    const auto path =
        s_.ui.saveFileName(QStringLiteral("Журнал"), Settings::reportDir(), {QStringLiteral("CSV (*.csv)")});
    // A cancelled dialog returns false with no message.
    if (!path) return false;
    QString file = *path;
    // A name without a suffix gets .csv: "log" becomes "log.csv", while "log.txt" stays as it is.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".csv");
    const QByteArray bytes = di::journalCsv(records_);
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // open, short write or failed commit leaves an earlier file with that name unchanged.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return s_.ui.showError(msg::fileNotWritten(file));
    return true;
}

void ModuleJournalWindow::setMask(uint8_t mask) {
    // Bit n of the mask checks box n+1: mask 5 checks boxes 1 and 3.
    for (size_t n = 0; n < 8; ++n) mask_[n]->setChecked((mask >> n) & 1);
}

void ModuleJournalWindow::readMask() {
    const PortHandle c = canal();
    const uint16_t a = address();
    // Stays empty when the read fails, so the boxes keep what the user set.
    auto mask = std::make_shared<std::optional<uint8_t>>();
    runJob(
        [c, a, mask](Job &job) {
            uint8_t params[9] = {};
            uint8_t reply[10] = {};
            if (ipcCmdRun(c, a, IO5309_7302_GET_JOURNAL_MASK, params, reply, 10, 0, 0) != 1)
                return systemError(job, QStringLiteral("Ошибка чтения маски журнала"));
            *mask = reply[0];
        },
        [this, mask](bool) {
            if (*mask) setMask(**mask);
        });
}

void ModuleJournalWindow::writeMask() {
    // Built from the boxes: boxes 1 and 3 checked give 0b00000101 = 5.
    uint8_t wanted = 0;
    for (size_t n = 0; n < 8; ++n)
        if (mask_[n]->isChecked()) wanted |= static_cast<uint8_t>(1u << n);
    const PortHandle c = canal();
    const uint16_t a = address();
    auto mask = std::make_shared<std::optional<uint8_t>>();
    runJob(
        [c, a, wanted, mask](Job &job) {
            uint8_t params[9] = {wanted};
            // The write passes IO5309_PRE_ACCESS, where the read commands pass 0.
            if (ipcCmdRun(c, a, IO5309_7302_SET_JOURNAL_MASK, params, nullptr, 0, IO5309_PRE_ACCESS, 0) != 1)
                return systemError(job, QStringLiteral("Ошибка записи маски журнала"));
            // The mask is read back with zero parameters and compared, so the boxes are set only
            // when the device holds exactly the mask asked for.
            uint8_t zero[9] = {};
            uint8_t reply[10] = {};
            if (ipcCmdRun(c, a, IO5309_7302_GET_JOURNAL_MASK, zero, reply, 10, 0, 0) != 1)
                return systemError(job, QStringLiteral("Ошибка чтения маски журнала"));
            if (reply[0] != wanted)
                return systemError(job, QStringLiteral("Ошибка сравнения записанной и прчитанной маски журнала"));
            *mask = reply[0];
        },
        [this, mask](bool) {
            // After a failed write, read or comparison the boxes stay as the user set them.
            if (*mask) setMask(**mask);
        });
}

// ---- clock ----

ModuleClockWindow::ModuleClockWindow(Services &services, QWidget *parent) : ModuleDialog(services, parent) {
    setObjectName(QStringLiteral("TfmmUso7302Time"));
    setWindowTitle(QStringLiteral("Операции с временем"));
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Время системы"), this), 0, 0);
    computer_ = valueLabel(this, QStringLiteral("CompTimeLabel"));
    grid->addWidget(computer_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Время датчика"), this), 1, 0);
    device_ = valueLabel(this, QStringLiteral("DeviceTimeLabel"));
    grid->addWidget(device_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Время последнего включения"), this), 2, 0);
    lastUp_ = valueLabel(this, QStringLiteral("LastDateUp"));
    grid->addWidget(lastUp_, 2, 1);
    // When checked, readClock also reads the last power-on and power-off times; when unchecked it
    // clears those two fields.
    powerTimes_ = new QCheckBox(QStringLiteral("Читать"), this);
    powerTimes_->setObjectName(QStringLiteral("ReadLastTime"));
    grid->addWidget(powerTimes_, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Время последнего выключения"), this), 3, 0);
    lastDown_ = valueLabel(this, QStringLiteral("LastDateDown"));
    grid->addWidget(lastDown_, 3, 1);
    auto *read = button(this, "ButtonGetTime", QStringLiteral("Читать"));
    auto *write = button(this, "ButtonSetTime", QStringLiteral("Писать"));
    auto *exit = button(this, "RxSpeedButton1", QStringLiteral("Выход"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(read);
    buttons->addWidget(write);
    buttons->addStretch();
    buttons->addWidget(stopButton(this));
    buttons->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    connect(read, &QPushButton::clicked, this, &ModuleClockWindow::readClock);
    connect(write, &QPushButton::clicked, this, &ModuleClockWindow::writeClock);
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
}

void ModuleClockWindow::openFor(PortHandle canal, uint16_t address) {
    setTarget(canal, address);
    show();
    raise();
}

namespace {
// One clock reading shared by job and GUI: time is the raw clock reply (seconds in bytes 0 to 3,
// fraction in byte 4), powerTimes two such five-byte times (on, then off), computer the PC time
// taken right after the clock reply.
struct ClockReading {
    bool clock = false;
    uint8_t time[10] = {};
    bool power = false;
    uint8_t powerTimes[10] = {};
    QDateTime computer;
};

// Reads the clock (and the power times) on a job; false on a failure,
// whose message was shown.
bool readClockOn(Job &job, PortHandle c, uint16_t a, bool power, ClockReading &out) {
    uint8_t params[9] = {};
    if (ipcCmdRun(c, a, IO5309_7302_GET_CLOCK, params, out.time, 10, 0, 0) != 1) {
        systemError(job, QStringLiteral("Ошибка чтения времени"));
        return false;
    }
    // Taken just after the clock reply, so the two shown times belong to nearly the same moment.
    out.computer = QDateTime::currentDateTime();
    out.clock = true;
    // Without the power option the reading ends after the clock, with power false.
    if (!power) return true;
    if (ipcCmdRun(c, a, IO5309_7302_GET_POWER_TIMES, params, out.powerTimes, 10, 0, 0) != 1) {
        systemError(job, QStringLiteral("Ошибка чтения времени включениявыключения"));
        return false;
    }
    out.power = true;
    return true;
}
}  // namespace

void ModuleClockWindow::readClock() {
    const PortHandle c = canal();
    const uint16_t a = address();
    // The box is read once at the click; the done lambda uses this copy, not the box's later
    // state.
    const bool power = powerTimes_->isChecked();
    auto reading = std::make_shared<ClockReading>();
    auto show = [this, reading, power](bool) {
        // A failed clock read changes no field.
        if (!reading->clock) return;
        bool failed = false;
        // One failed flag for all three times: a single error box however many are malformed.
        device_->setText(timeOrError(s_.ui, u32(reading->time), reading->time[4], failed));
        computer_->setText(di::computerTimeText(reading->computer));
        // The power fields change only when asked for and read; a failed power read leaves their
        // old values, while an unchecked box clears them.
        if (power && reading->power) {
            lastUp_->setText(timeOrError(s_.ui, u32(reading->powerTimes), reading->powerTimes[4], failed));
            lastDown_->setText(timeOrError(s_.ui, u32(reading->powerTimes + 5), reading->powerTimes[9], failed));
        } else if (!power) {
            lastUp_->clear();
            lastDown_->clear();
        }
    };
    runJob([c, a, power, reading](Job &job) { readClockOn(job, c, a, power, *reading); }, show);
}

void ModuleClockWindow::writeClock() {
    const PortHandle c = canal();
    const uint16_t a = address();
    auto reading = std::make_shared<ClockReading>();
    runJob(
        [c, a, reading](Job &job) {
            // Blocks the job for up to about two seconds to put the frame on a second boundary; a
            // stop during that wait sends nothing and shows no error.
            if (di::writeModuleClock(c, a, [&job] { return job.stopRequested(); }) != 1) {
                if (!job.stopRequested()) systemError(job, QStringLiteral("Ошибка записи времени"));
                return;
            }
            // After job.wait(20) the clock is read back without power times; when the wait answers
            // false nothing is read and the fields stay.
            if (!job.wait(20)) return;
            readClockOn(job, c, a, false, *reading);
        },
        [this, reading](bool) {
            // The power fields are never touched by a write.
            if (!reading->clock) return;
            bool failed = false;
            device_->setText(timeOrError(s_.ui, u32(reading->time), reading->time[4], failed));
            computer_->setText(di::computerTimeText(reading->computer));
        });
}

// ---- fixed data ----

FixedDataWindow::FixedDataWindow(Services &services, QWidget *parent) : ModuleDialog(services, parent) {
    setObjectName(QStringLiteral("TfmFixedData"));
    setWindowTitle(QStringLiteral("Фикс. данные"));
    auto *inputsBox = new QGroupBox(QStringLiteral("Состояние входов"), this);
    auto *row = new QHBoxLayout(inputsBox);
    for (int n = 1; n <= 8; ++n) {
        auto *column = new QVBoxLayout;
        // Indicators named InD1 to InD8, one per input bit.
        inputs_[static_cast<size_t>(n - 1)] = new StatusIndicator(QStringLiteral("InD%1").arg(n), QString(), inputsBox);
        column->addWidget(inputs_[static_cast<size_t>(n - 1)], 0, Qt::AlignHCenter);
        column->addWidget(new QLabel(QString::number(n), inputsBox), 0, Qt::AlignHCenter);
        row->addLayout(column);
    }
    auto *countersBox = new QGroupBox(QStringLiteral("Счетчики импульсов"), this);
    auto *grid = new QGridLayout(countersBox);
    for (int n = 0; n < 4; ++n) {
        // Each counter row is labelled with its entry from di::CounterInputs.
        grid->addWidget(new QLabel(QLatin1String(di::CounterInputs[static_cast<size_t>(n)]), countersBox), n, 0);
        counters_[static_cast<size_t>(n)] = valueLabel(countersBox, QStringLiteral("CountN%1").arg(n + 1));
        grid->addWidget(counters_[static_cast<size_t>(n)], n, 1);
    }
    auto *stampRow = new QHBoxLayout;
    stampRow->addWidget(new QLabel(QStringLiteral("Временная метка"), this));
    stamp_ = valueLabel(this, QStringLiteral("FixDataStamp"));
    stampRow->addWidget(stamp_);
    auto *read = button(this, "ButtonFixData", QStringLiteral("Читать"));
    auto *exit = button(this, "RxSpeedButton1", QStringLiteral("Exit"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(read);
    buttons->addStretch();
    buttons->addWidget(stopButton(this));
    buttons->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(inputsBox);
    layout->addWidget(countersBox);
    layout->addLayout(stampRow);
    layout->addLayout(buttons);
    connect(read, &QPushButton::clicked, this, &FixedDataWindow::readFixed);
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
}

void FixedDataWindow::openFor(PortHandle canal, uint16_t address) {
    setTarget(canal, address);
    show();
    raise();
}

void FixedDataWindow::readFixed() {
    const PortHandle c = canal();
    const uint16_t a = address();
    // The 21-byte reply: bytes 0 to 3 the time stamp, 4 to 19 four 32-bit counters, byte 20 the
    // input bits; empty on failure, and then nothing is redrawn.
    auto reply = std::make_shared<std::optional<std::array<uint8_t, 21>>>();
    runJob(
        [c, a, reply](Job &job) {
            uint8_t params[9] = {};
            std::array<uint8_t, 21> r{};
            if (ipcCmdRun(c, a, IO5309_7302_GET_FIXED, params, r.data(), 21, 0, 0) != 1)
                return systemError(job, QStringLiteral("Ошибка чтения фиксированных данных"));
            *reply = r;
        },
        [this, reply](bool) {
            if (!*reply) return;
            const auto &r = **reply;
            // All eight indicators take their look from the bits of byte 20 through bitLooks.
            StatusIndicator::apply(inputs_, bitLooks(r[20]));
            // Counter n sits at bytes 4+4n: counter 0 at 4 to 7, counter 3 at 16 to 19.
            for (size_t n = 0; n < 4; ++n) counters_[n]->setText(QString::number(u32(r.data() + 4 + 4 * n)));
            bool failed = false;
            // The stamp has no fraction byte, so it is formatted in whole seconds.
            stamp_->setText(timeOrError(s_.ui, u32(r.data()), std::nullopt, failed));
        });
}

}  // namespace pw
