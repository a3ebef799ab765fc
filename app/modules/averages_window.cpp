/*
 * Shows per-phase averages of current, voltage, active and reactive power in a dialog and hands
 * them to the shell's report tool. getData pauses polling, checks that the device answers its type
 * query and starts a JobRunner job. The job reads averages::Readings replies and adds each one
 * that arrives to a shared Sums, while the runner drives the progress bar and the counted signal
 * fills the tick label. runFinished turns the sums into label texts, releases the polling pause
 * and enables the buttons again. While a run is going, the window's own event filter turns a close
 * or Escape into a stop request, and report builds its lines from whatever the labels show.
 */
#include "modules/averages_window.h"

#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/services/date_texts.h"
#include "shell/services/services.h"

namespace pw {

namespace {

// Auto-default is turned off so that Enter in the dialog does not press whichever button has
// focus.
QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &hint) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}


}  // namespace

AveragesWindow::AveragesWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), runner_(services.ui) {
    setObjectName(QStringLiteral("TfmmAvVal"));
    setWindowTitle(QStringLiteral("Средние значения по фазам"));

    auto *grid = new QGridLayout;
    static const char *const columns[averages::Phases] = {"Фаза A", "Фаза B", "Фаза C"};
    static const char *const rows[averages::Quantities] = {"Ток ", "Напряжение", "Мощность активная",
                                                           "Мощность реактивная"};
    static const char *const units[averages::Quantities] = {"A", "V", "W", "WAr"};
    // Row 0 holds the phase headings from column 1; each quantity gets row q + 1, with its name in
    // column 0, one value label per phase and its unit in column Phases + 1.
    for (int p = 0; p < averages::Phases; ++p)
        grid->addWidget(new QLabel(QString::fromUtf8(columns[p]), this), 0, p + 1, Qt::AlignCenter);
    for (int q = 0; q < averages::Quantities; ++q) {
        grid->addWidget(new QLabel(QString::fromUtf8(rows[q]), this), q + 1, 0);
        for (int p = 0; p < averages::Phases; ++p) {
            auto *label = new QLabel(this);
            label->setObjectName(averages::labelName(p, q));
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setMinimumWidth(90);
            // Labels are kept in the flat order of averages::valueIndex; runFinished assigns
            // valueTexts by the same index and labelTexts reads them back by it, so these orders
            // must agree.
            labels_[averages::valueIndex(p, q)] = label;
            grid->addWidget(label, q + 1, p + 1);
        }
        grid->addWidget(new QLabel(QLatin1String(units[q]), this), q + 1, averages::Phases + 1);
    }

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("ProgressAverageValue"));
    // The range is the number of readings a run takes; getData sets it again before each run.
    bar_->setRange(0, averages::Readings);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    tick_ = new QLabel(this);
    tick_->setObjectName(QStringLiteral("TickCount"));
    tick_->setMinimumWidth(24);
    // Hidden until a run starts; the counted signal then writes the number of the reading just
    // counted, padded to two characters.
    tick_->hide();
    auto *progress = new QHBoxLayout;
    progress->addWidget(bar_, 1);
    progress->addWidget(tick_);

    getButton_ =
        button(this, "ButtonGetData", QStringLiteral("Получить"), QStringLiteral("Начать получение показаний"));
    saveButton_ = button(this, "ButtonSave", QStringLiteral("Записать"), QStringLiteral("Запись журнала в файл"));
    printButton_ = button(this, "ButtonPrint", QStringLiteral("Печать"), QStringLiteral("Печать журнала"));
    exitButton_ = button(this, "ButtonExit", QStringLiteral("Выход"), QStringLiteral("Завершение операции"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {getButton_, saveButton_, printButton_, exitButton_}) buttons->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(progress);
    layout->addLayout(buttons);

    connect(getButton_, &QPushButton::clicked, this, &AveragesWindow::getData);
    connect(saveButton_, &QPushButton::clicked, this, [this] { report(ReportTool::Save); });
    connect(printButton_, &QPushButton::clicked, this, [this] { report(ReportTool::Print); });
    connect(exitButton_, &QPushButton::clicked, this, &QDialog::close);

    runner_.setProgressBar(bar_);
    connect(&runner_, &JobRunner::counted, this,
            [this](int done, int) { tick_->setText(QString::asprintf("%2d", done)); });
    connect(&runner_, &JobRunner::finished, this, &AveragesWindow::runFinished);
}

AveragesWindow::~AveragesWindow() = default;

// Only stores the target; Save and Print stay off until runFinished enables every button.
void AveragesWindow::openFor(PortHandle canal, uint16_t address) {
    canal_ = canal;
    address_ = address;
    saveButton_->setEnabled(false);
    printButton_->setEnabled(false);
}

void AveragesWindow::getData() {
    // A second press while a job runs is ignored.
    if (runner_.running()) return;
    bar_->setRange(0, averages::Readings);
    // Each run starts from fresh sums; the pointer is shared so the job keeps its own reference
    // after runFinished drops the window's one.
    sums_ = std::make_shared<averages::Sums>();
    // Polling stays paused from here until runFinished or a failed start resets the optional.
    pause_.emplace(*s_.polling);
    SensorType type{};
    // A return other than 1 means no answer: the pause is dropped, the user is told, no job
    // starts, and the labels keep their old values.
    if (ipcGetType(canal_, address_, &type) != 1) {
        pause_.reset();
        s_.ui.noAnswer(address_);
        return;
    }
    type_ = type;
    tick_->setText(QString());
    tick_->show();
    // The job captures plain copies and not this, so a later openFor cannot change the canal or
    // address of a run in progress.
    const PortHandle canal = canal_;
    const uint16_t address = address_;
    const uint8_t countPhase = type.CountPhase;
    std::shared_ptr<averages::Sums> sums = sums_;
    const bool started = runner_.start(
        this,
        [canal, address, countPhase, sums](Job &job) {
            // k counts attempts from 1 to Readings; a failed reply adds nothing and reports no
            // count but still waits, so the tick can skip numbers and the sums hold only the
            // replies that arrived.
            for (int k = 1; k <= averages::Readings; ++k) {
                uint8_t reply[averages::ReplyBytes] = {};
                if (ipcGetData(canal, address, averages::DataMask, reply, sizeof reply) == 1) {
                    averages::addReading(*sums, reply, countPhase);
                    job.count(k, averages::Readings);
                }
                if (!job.wait(averages::PauseMs)) return;  // stopped: the window was closed
            }
        },
        QStringLiteral("Средние значения по фазам"));
    // When the runner refuses to start, the pause and the tick are undone and the event filter is
    // never installed.
    if (!started) {
        pause_.reset();
        tick_->hide();
        return;
    }
    // Ahead of the runner's own filter: closing the window stops the run
    // after its current reading (the runner then closes it).
    installEventFilter(this);
}

void AveragesWindow::runFinished(bool stopped) {
    pause_.reset();
    removeEventFilter(this);
    bar_->setValue(0);
    tick_->setText(QString());
    // Nothing is shown after a stop or when no reading arrived (count 0); the labels then keep the
    // previous run's texts.
    if (!stopped && sums_ && sums_->count > 0) {
        const auto texts = averages::valueTexts(averages::averagesOf(*sums_));
        for (int i = 0; i < averages::Values; ++i) labels_[i]->setText(texts[i]);
    }
    sums_.reset();
    // All four buttons are enabled whatever the outcome, Save and Print included after a stopped
    // or empty run.
    for (QPushButton *b : {getButton_, saveButton_, printButton_, exitButton_}) b->setEnabled(true);
}

bool AveragesWindow::eventFilter(QObject *watched, QEvent *event) {
    // Only events on the dialog itself count, and only while the runner is busy; once runFinished
    // removes the filter this no longer runs.
    if (watched == this && runner_.running()) {
        const bool escape =
            event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
        if (event->type() == QEvent::Close || escape) runner_.requestStop();
    }
    return QDialog::eventFilter(watched, event);  // the runner's filter still takes the close
}

std::array<QString, averages::Values> AveragesWindow::labelTexts() const {
    std::array<QString, averages::Values> texts;
    for (int i = 0; i < averages::Values; ++i) texts[i] = labels_[i]->text();
    return texts;
}

// mode is passed unchanged to the report tool's output.
void AveragesWindow::report(int mode) {
    s_.report.clear();
    SensorType type{};
    {
        PollingPause pause(*s_.polling);
        // The identity is read again; when it does not answer, the run's stands.
        if (ipcGetType(canal_, address_, &type) != 1) type = type_;
    }
    // Lines are built from the label texts, so the report shows what the window shows, stamped
    // with the local time of the report.
    for (const QString &line : averages::reportLines(localSysTimeNow(), type, address_, labelTexts())) s_.report.addLine(line);
    s_.report.output(mode);
}

}  // namespace pw
