/*
 * Three dialogs of the journal viewer. JournalInfoBox fills eight caption/value rows and a time
 * line from journalInfoView. JournalViewer reads on a JobRunner worker and posts progress and the
 * outcome back to the main thread, where the table, lines_, context_ and info_ are updated.
 * JournalChooser maps its ten radio buttons to journal codes and hands the choice to the viewer.
 * While a job runs, a PollingPause is held and every button but Stop is disabled; endJob,
 * connected to the runner's finished signal, releases both.
 */
#include "journals/journal_windows.h"

#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

#include "journals/journal_info_view.h"
#include "journals/journal_read.h"
#include "journals/journal_report.h"
#include "shell/services/messages.h"
#include "shell/services/report_tool.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"
#include "shell/services/text.h"

namespace pw {

namespace {

constexpr int kColumns = 7;  // "№" and the six captions
constexpr int kIndexWidth = 48;

// The chooser's buttons and the journals they select.
struct JournalButton {
    const char *name;
    uint8_t journal;
};
// The order here is the order of the chooser's radio buttons; a button's index picks its journal
// code.
constexpr JournalButton kJournalButtons[10] = {
    {"RadioMAGAZINE_CRASH", 4},      {"RadioMAGAZINE_FLESH", 5},      {"RadioMAGAZINE_FRAMES", 1},
    {"RadioMAGAZINE_OVERPOWER", 13}, {"RadioMAGAZINE_A_DAY", 9},      {"RadioMAGAZINE_A_MONTH", 10},
    {"RadioMAGAZINE_A_YEAR", 11},    {"RadioMAGAZINE_A_YEARSUM", 12}, {"RadioMAGAZINE_INTERCEPT", 14},
    {"RadioMAGAZINE_TMCORRECT", 15},
};

QPushButton *button(QWidget *parent, const QString &text, const char *name) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Without this, Enter in the dialog could click a button.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// ---- the information box ----

JournalInfoBox::JournalInfoBox(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("JournalInfoBox"));
    auto *grid = new QGridLayout(this);
    // Grid rows 0-7 hold the caption/value pairs, row 8 the time line and row 9 the OK button.
    for (int row = 0; row < 8; ++row) {
        captions_[row] = new QLabel(this);
        values_[row] = new QLabel(this);
        values_[row]->setObjectName(QStringLiteral("InfoValue%1").arg(row));
        grid->addWidget(captions_[row], row, 0);
        grid->addWidget(values_[row], row, 1);
    }
    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("InfoTime"));
    grid->addWidget(time_, 8, 0, 1, 2);
    auto *ok = button(this, QStringLiteral("OK"), "InfoOk");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    grid->addWidget(ok, 9, 1);
}

void JournalInfoBox::show(const JournalInfo &info, uint8_t journal, uint16_t periodMinutes) {
    const JournalInfoView v = journalInfoView(info, journal, periodMinutes);
    setWindowTitle(journalName(journal));
    // When the view has fewer than eight rows, the remaining labels keep whatever text they had
    // before.
    for (int row = 0; row < 8 && row < v.rows.size(); ++row) {
        captions_[row]->setText(v.rows[row].first);
        values_[row]->setText(v.rows[row].second);
        // Rows 6 and 7 show their values only when the view says so; their captions always stay
        // visible.
        values_[row]->setVisible(row < 6 || v.periodRowsShown);
    }
    time_->setText(v.time);
}

QString JournalInfoBox::value(int row) const { return values_[row]->text(); }
QString JournalInfoBox::caption(int row) const { return captions_[row]->text(); }
// isHidden reflects the label's own flag, so this answers correctly even before the box is shown.
bool JournalInfoBox::valueShown(int row) const { return !values_[row]->isHidden(); }
QString JournalInfoBox::timeText() const { return time_->text(); }

// ---- the viewer ----

JournalViewer::JournalViewer(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), job_(services.ui, this), infoBox_(new JournalInfoBox(this)) {
    setObjectName(QStringLiteral("TfmMagView"));
    resize(900, 500);
    table_ = new QTableWidget(0, kColumns, this);
    table_->setObjectName(QStringLiteral("MagazineList"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("ReadCount"));
    refresh_ = button(this, QStringLiteral("Обновить"), "RefreshButton");
    stop_ = button(this, QStringLiteral("Стоп"), "StopButton");
    clear_ = button(this, QStringLiteral("Очистить"), "ClearButton");
    save_ = button(this, QStringLiteral("Записать"), "SaveButton");
    print_ = button(this, QStringLiteral("Печать"), "PrintButton");
    csv_ = button(this, QStringLiteral("CSV"), "CsvButton");
    infoButton_ = button(this, QStringLiteral("  Инфо"), "InfoButton");
    exit_ = button(this, QStringLiteral("Выход"), "ExitButton");
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {refresh_, stop_, clear_, save_, print_, csv_, infoButton_, exit_}) buttons->addWidget(b);
    buttons->addWidget(count_, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    connect(refresh_, &QPushButton::clicked, this, &JournalViewer::refresh);
    connect(stop_, &QPushButton::clicked, this, &JournalViewer::stop);
    connect(clear_, &QPushButton::clicked, this, &JournalViewer::clearJournal);
    connect(save_, &QPushButton::clicked, this, [this] { report(1); });
    connect(print_, &QPushButton::clicked, this, [this] { report(2); });
    connect(csv_, &QPushButton::clicked, this, &JournalViewer::saveCsv);
    connect(infoButton_, &QPushButton::clicked, this, &JournalViewer::showInfoBox);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
    connect(&job_, &JobRunner::finished, this, &JournalViewer::endJob);
    // No information is held yet, so this also leaves Clear disabled.
    setReading(false);
    clear_->setEnabled(false);
}

JournalViewer::~JournalViewer() {
    // The worker is joined before the members it touches go away; endJob then pops any pushed
    // progress and releases the pause.
    job_.stopAndJoin();
    endJob();
}

void JournalViewer::setReading(bool on) {
    stop_->setEnabled(on);
    for (QPushButton *b : {refresh_, clear_, save_, print_, csv_, infoButton_}) b->setEnabled(!on);
    // Clearing is offered only when information is held and its ClearLevel is non-zero.
    if (!on) clear_->setEnabled(info_.has_value() && info_->ClearLevel != 0);
}

void JournalViewer::setCaptions() {
    const auto captions = journalCaptions(context_.journal);
    const auto shown = journalColumnsShown(context_);
    QStringList header{QStringLiteral("№")};
    for (const QString &c : captions) header << c;
    table_->setHorizontalHeaderLabels(header);
    table_->setColumnWidth(0, kIndexWidth);
    // Column 0 (the index) is never hidden; the six flags cover the caption columns.
    for (int c = 0; c < 6; ++c) table_->setColumnHidden(c + 1, !shown[c]);
}

void JournalViewer::showJournal(PortHandle canal, uint16_t address, uint8_t journal, const SensorType &type) {
    canal_ = canal;
    address_ = address;
    context_ = journalContext(journal, type);
    // Dropped so information from an earlier journal cannot enable Clear or the box.
    info_.reset();
    setWindowTitle(journalName(journal));
    refresh();
}

void JournalViewer::refresh() {
    // A second read is ignored while one is running.
    if (job_.running()) return;
    table_->setRowCount(0);
    lines_.clear();
    count_->clear();
    setCaptions();
    // A journal that is not viewable leaves an empty table with its captions and starts no job.
    if (!journalViewable(context_.journal)) return;
    // Polling stays paused until endJob runs.
    pause_ = std::make_unique<PollingPause>(*s_.polling);
    s_.ui.pushProgress(QStringLiteral("Чтение:") + journalName(context_.journal));
    progressShown_ = true;
    setReading(true);
    // Copies are captured so the worker never reads these members while the main thread may change
    // them.
    const PortHandle canal = canal_;
    const uint16_t address = address_;
    const JournalContext context = context_;
    job_.start(nullptr, [this, canal, address, context](Job &job) {
        JournalReadOutcome out = readJournal(canal, address, context, [this, &job](uint32_t read, uint32_t total) {
            // count_ is a widget, so the text is posted to the main thread; returning false once a
            // stop is requested ends the read before its next request.
            job.post([this, read, total] { count_->setText(QStringLiteral("%1/%2").arg(read).arg(total)); });
            return !job.stopRequested();
        });
        // The outcome's context carries the frame type, period, stamp and tariff count, and
        // captions are redone because the shown columns depend on them; a stopped read leaves the
        // table emptied by refresh.
        job.post([this, out = std::move(out)] {
            context_ = out.context;
            if (out.haveInfo) info_ = out.info;
            setCaptions();
            if (!out.stopped) addLines(out.lines);
            if (!out.message.isEmpty()) s_.ui.showError(out.message);
        });
    });
}

void JournalViewer::addLines(const QStringList &lines) {
    lines_ = lines;
    table_->setRowCount(int(lines.size()));
    for (int row = 0; row < lines.size(); ++row) {
        const QStringList cells = journalLineCells(context_, lines[row]);
        // Cells beyond kColumns are dropped, and a line with fewer cells leaves the remaining
        // items unset.
        for (int c = 0; c < kColumns && c < cells.size(); ++c) table_->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
}

void JournalViewer::endJob() {
    // endJob can run several times (on finished, in the destructor, on close and on reject); the
    // flag makes each pop match one push.
    if (progressShown_) {
        s_.ui.popProgress();
        progressShown_ = false;
    }
    pause_.reset();
    setReading(false);
    emit readDone();
}

void JournalViewer::stop() { job_.requestStop(); }

void JournalViewer::clearJournal() {
    if (job_.running() || !info_) return;
    if (!s_.ui.confirm(Confirmation::ClearJournal)) return;
    uint32_t password = 0;
    if (!s_.ui.askPassword(password)) return;
    // No progress is pushed for a clear, so endJob pops nothing.
    pause_ = std::make_unique<PollingPause>(*s_.polling);
    setReading(true);
    const PortHandle canal = canal_;
    const uint16_t address = address_;
    const uint8_t journal = context_.journal;
    job_.start(nullptr, [this, canal, address, journal, password](Job &job) {
        const bool cleared = ipcMClear(canal, address, journal, password) == 1;
        job.post([this, cleared, journal] {
            if (!cleared) {
                s_.ui.showError(msg::journalClearError(journal));
                return;
            }
            table_->setRowCount(0);
            lines_.clear();
            // Raw[0..1] is the record count journalRecordsToRead uses; zeroing it keeps the held
            // information in step with the emptied table.
            if (info_) info_->Raw[0] = info_->Raw[1] = 0;
        });
    });
}

void JournalViewer::report(int mode) {
    s_.report.clear();
    // The report comes from the stored lines, not from the table's cells.
    for (const QString &line : journalReportLines(context_.journal, address_, lines_)) s_.report.addLine(line);
    s_.report.output(mode);
}

QStringList JournalViewer::shownHeader() const {
    QStringList header;
    for (int c = 0; c < kColumns; ++c)
        if (!table_->isColumnHidden(c)) header << table_->horizontalHeaderItem(c)->text();
    return header;
}

QList<QStringList> JournalViewer::shownRows() const {
    QList<QStringList> rows;
    for (int r = 0; r < table_->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < kColumns; ++c)
            if (!table_->isColumnHidden(c)) cells << (table_->item(r, c) ? table_->item(r, c)->text() : QString());
        rows << cells;
    }
    return rows;
}

bool JournalViewer::saveCsvTo(const QString &path) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(journalCsv(shownHeader(), shownRows()));
    return file.commit();
}

void JournalViewer::saveCsv() {
    // The report directory is created first so the save dialog can open in it.
    QDir().mkpath(Settings::reportDir());
    const QString suggested = QDir(Settings::reportDir()).filePath(journalCsvName(context_.journal, address_));
    const auto path = s_.ui.saveFileName(QStringLiteral("CSV"), suggested, {QStringLiteral("CSV (*.csv)")});
    // An empty result means the dialog was cancelled.
    if (!path) return;
    if (!saveCsvTo(*path)) s_.ui.showError(QStringLiteral("Ошибка записи файла ") + *path);
}

void JournalViewer::showInfoBox() {
    if (!info_) return;
    infoBox_->show(*info_, context_.journal, context_.periodMinutes);
    s_.ui.place(infoBox_, Placement::Centred);
    infoBox_->exec();
}

void JournalViewer::showInformation(PortHandle canal, uint16_t address, uint8_t journal, const SensorType &type) {
    if (job_.running()) return;
    canal_ = canal;
    address_ = address;
    context_ = journalContext(journal, type);
    info_.reset();
    pause_ = std::make_unique<PollingPause>(*s_.polling);
    setReading(true);
    job_.start(nullptr, [this, canal, address, journal](Job &job) {
        // Starts from the context_ set above on the main thread, before start.
        JournalContext context = context_;
        QString message;
        JournalInfo info{};
        if (journal == JOURNAL_TIME_SLICES) {
            uint8_t frames[IO5309_CURVE_FRAMES_SIZE] = {};
            if (ipcGetConfigFrames(canal, address, frames) == 1) {
                context.frameType = frames[0];
                context.periodMinutes = uint16_t(frames[1] | frames[2] << 8);
            } else {
                message = frameConfigMessage();
            }
        }
        // The information is not asked for when the slice configuration already failed.
        const bool read = message.isEmpty() && ipcMGetInfo2(canal, address, journal, &info) == 1;
        // A failed information read is reported as if nothing was read.
        if (message.isEmpty() && !read) message = journalReadStatusMessage(JOURNAL_READ_NOTHING);
        job.post([this, context, info, read, message] {
            context_ = context;
            if (read) info_ = info;
            if (!message.isEmpty()) s_.ui.showError(message);
        });
    });
    // The box alone: shown once the information is in.
    connect(
        &job_, &JobRunner::finished, this,
        [this] {
            // Connected after endJob's connection, so it runs after the pause is released and the
            // buttons are enabled; the box opens only if the information arrived.
            if (info_) showInfoBox();
        },
        Qt::SingleShotConnection);
}

void JournalViewer::closeEvent(QCloseEvent *event) {
    // Closing stops and joins any read so none outlives the window, then releases the pause and
    // the progress.
    job_.stopAndJoin();
    endJob();
    QDialog::closeEvent(event);
}

void JournalViewer::reject() {
    // Esc and Exit take this path, with the same cleanup as closing.
    job_.stopAndJoin();
    endJob();
    QDialog::reject();
}

// ---- the chooser ----

JournalChooser::JournalChooser(Services &services, JournalViewer &viewer, QWidget *parent)
    : QDialog(parent), s_(services), viewer_(viewer) {
    setObjectName(QStringLiteral("TfmMagInfo"));
    setWindowTitle(QStringLiteral("Журналы"));
    auto *layout = new QVBoxLayout(this);
    device_ = new QLabel(this);
    device_->setObjectName(QStringLiteral("DeviceLabel"));
    layout->addWidget(device_);
    // One radio button per entry of kJournalButtons, labelled with that journal's name.
    for (int i = 0; i < 10; ++i) {
        radios_[i] = new QRadioButton(journalName(kJournalButtons[i].journal), this);
        radios_[i]->setObjectName(QString::fromLatin1(kJournalButtons[i].name));
        layout->addWidget(radios_[i]);
    }
    auto *buttons = new QHBoxLayout;
    auto *view = button(this, QStringLiteral("Просмотр"), "ViewButton");
    auto *info = button(this, QStringLiteral("  Инфо"), "InfoButton");
    auto *exit = button(this, QStringLiteral("Выход"), "ExitButton");
    for (QPushButton *b : {view, info, exit}) buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(view, &QPushButton::clicked, this, &JournalChooser::view);
    connect(info, &QPushButton::clicked, this, &JournalChooser::information);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

void JournalChooser::open(PortHandle canal, uint16_t address, const SensorType &type) {
    canal_ = canal;
    address_ = address;
    type_ = type;
    // Model and model number are printed in four hex digits, the serial number in decimal.
    device_->setText(QString::asprintf("Модель %04X-%04X. Серийный номер: %d", type.Model, type.ModelNumber,
                                       int(type.SerialNumber)));
}

QString JournalChooser::deviceText() const { return device_->text(); }

uint8_t JournalChooser::selectedJournal() const {
    for (int i = 0; i < 10; ++i)
        if (radios_[i]->isChecked()) return kJournalButtons[i].journal;
    // Returning 0 means no button is checked; view and information then do nothing.
    return 0;
}

void JournalChooser::select(uint8_t journal) {
    for (int i = 0; i < 10; ++i)
        if (kJournalButtons[i].journal == journal) radios_[i]->setChecked(true);
}

void JournalChooser::view() {
    const uint8_t journal = selectedJournal();
    if (journal == 0) return;
    // The read starts here, before the modal exec below shows the viewer.
    viewer_.showJournal(canal_, address_, journal, type_);
    s_.ui.place(&viewer_, Placement::Standard);
    viewer_.exec();
}

void JournalChooser::information() {
    const uint8_t journal = selectedJournal();
    if (journal == 0) return;
    // The viewer itself is not opened; only its box appears, once the job finishes.
    viewer_.showInformation(canal_, address_, journal, type_);
}

}  // namespace pw
