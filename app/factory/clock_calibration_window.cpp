/*
 * Drives the clock calibration window. It can start three kinds of run on the window's JobRunner:
 * preparation alone, calibration after it, or both at once for the station. Each run pauses
 * polling, hands the job fresh shared result cells and passes a WindowView to the rtc sequences.
 * WindowView forwards each view change through the job's sink to the window's display methods.
 * finishRun, connected to the runner's finished signal, releases the pause, copies the results
 * back and, after a preparation, keeps the switched flag for start() and emits prepared. saveList
 * writes the list rows as a CSV file.
 */
#include "factory/clock_calibration_window.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "factory/factory_job.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"

namespace pw {

namespace {

using rtc::Indicator;
using rtc::Lamp;

// The window's view of a running sequence: every change in order with the
// sequence's messages.
class WindowView : public rtc::CalibrationView {
public:
    // The sink is held by reference, so a WindowView lives only as long as the job function that
    // creates it.
    WindowView(JobSink &sink, ClockCalibrationWindow *window) : sink_(sink), w_(window) {}
    void reset() override {
        sink_.onWindow([w = w_] { w->resetView(); });
    }
    void lamp(Indicator which, Lamp lamp) override {
        sink_.onWindow([w = w_, which, lamp] { w->setLamp(which, lamp); });
    }
    void addLine(const QString &line) override {
        // The lambdas capture their arguments by value, so the strings stay valid after the call
        // has returned.
        sink_.onWindow([w = w_, line] { w->addLine(line); });
    }
    void setLines(const QStringList &lines) override {
        sink_.onWindow([w = w_, lines] { w->setLines(lines); });
    }
    void setCalibrator(const QString &text) override {
        sink_.onWindow([w = w_, text] { w->setCalibrator(text); });
    }
    void setPercent(const QString &text) override {
        sink_.onWindow([w = w_, text] { w->setPercent(text); });
    }

private:
    JobSink &sink_;
    ClockCalibrationWindow *w_;
};

QString lampStyle(Lamp lamp) {
    // Done is green and Failed red; NotRun falls through to the grey style below.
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

}  // namespace

ClockCalibrationWindow::ClockCalibrationWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), runner_(services.ui) {
    setObjectName(QStringLiteral("TfmCalibratorRTC"));
    auto *title = new QLabel(QStringLiteral("Каалибровка  RTC"), this);
    title->setObjectName(QStringLiteral("TitleLabel"));

    auto *group = new QGroupBox(QStringLiteral("Операции"), this);
    auto *groupLayout = new QVBoxLayout(group);
    // Rows follow the order of Indicator (Validity, Processing, Decision), because setLamp indexes
    // indicators_ and lamps_ by the enum value.
    const char *const names[3] = {"TimerRunOK", "Processing", "Termination"};
    const char *const captions[3] = {"Достоверность", "Обработка", "Решение принято"};
    for (int i = 0; i < 3; ++i) {
        auto *row = new QHBoxLayout;
        auto *lamp = new QLabel(group);
        lamp->setObjectName(QLatin1String(names[i]));
        lamp->setFixedSize(14, 14);
        indicators_[i] = lamp;
        row->addWidget(lamp);
        row->addWidget(new QLabel(QString::fromUtf8(captions[i]), group));
        row->addStretch();
        groupLayout->addLayout(row);
    }
    runButton_ = new QPushButton(QStringLiteral("Старт"), group);
    runButton_->setObjectName(QStringLiteral("ButtonRun"));
    runButton_->setAutoDefault(false);
    auto *stopButton = new QPushButton(QStringLiteral("Стоп"), group);
    stopButton->setObjectName(QStringLiteral("StopButton"));
    stopButton->setAutoDefault(false);
    stopButton->hide();  // shown by the runner while a run goes
    groupLayout->addWidget(runButton_);
    groupLayout->addWidget(stopButton);

    calibrator_ = new QLabel(this);
    calibrator_->setObjectName(QStringLiteral("WrkCalibratorLabel"));
    percent_ = new QLabel(this);
    percent_->setObjectName(QStringLiteral("WrkPercentLabel"));
    auto *labels = new QHBoxLayout;
    labels->addWidget(new QLabel(QStringLiteral("Калибратор"), this));
    labels->addWidget(calibrator_);
    labels->addWidget(new QLabel(QStringLiteral("% отклонений"), this));
    labels->addWidget(percent_);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("BoxData"));
    auto *saveButton = new QPushButton(QStringLiteral("Сохранить"), this);
    saveButton->setObjectName(QStringLiteral("SaveButton"));
    saveButton->setAutoDefault(false);

    auto *side = new QVBoxLayout;
    side->addWidget(group);
    side->addLayout(labels);
    side->addWidget(saveButton);
    side->addStretch();
    auto *body = new QHBoxLayout;
    body->addLayout(side);
    body->addWidget(list_, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(body);

    connect(runButton_, &QPushButton::clicked, this, &ClockCalibrationWindow::start);
    connect(saveButton, &QPushButton::clicked, this, &ClockCalibrationWindow::saveList);
    connect(&runner_, &JobRunner::finished, this, &ClockCalibrationWindow::finishRun);
    // Gives every lamp its NotRun style and fills lamps_ before the first run.
    resetView();
}

ClockCalibrationWindow::~ClockCalibrationWindow() = default;

// The title shows the constant as Settings hold it at the call; preparing and station runs call
// this, start() does not.
void ClockCalibrationWindow::applyCaption() { setWindowTitle(rtc::caption(Settings::constantRTC())); }

void ClockCalibrationWindow::resetView() {
    list_->clear();
    calibrator_->clear();
    percent_->clear();
    for (int i = 0; i < 3; ++i) setLamp(static_cast<Indicator>(i), Lamp::NotRun);
}

void ClockCalibrationWindow::setLamp(Indicator which, Lamp lamp) {
    const int i = static_cast<int>(which);
    // The enum value indexes both arrays, so lamp() reports what was last set.
    lamps_[i] = lamp;
    indicators_[i]->setStyleSheet(lampStyle(lamp));
}

void ClockCalibrationWindow::addLine(const QString &line) { list_->addItem(line); }

void ClockCalibrationWindow::setLines(const QStringList &lines) {
    list_->clear();
    list_->addItems(lines);
}

void ClockCalibrationWindow::setCalibrator(const QString &text) { calibrator_->setText(text); }
void ClockCalibrationWindow::setPercent(const QString &text) { percent_->setText(text); }

void ClockCalibrationWindow::startPreparing(PortHandle canal, uint16_t address) {
    // A call while a job runs is ignored, and no prepared signal follows it.
    if (runner_.running()) return;
    canal_ = canal;
    address_ = address;
    applyCaption();
    resetView();
    run_ = Run::Preparing;
    // Each run gets fresh result cells. The job keeps its own copies of the shared pointers, and
    // finishRun reads these members afterwards.
    ok_ = std::make_shared<bool>(false);
    switchedOut_ = std::make_shared<bool>(false);
    // Polling stays paused from here until finishRun, or until the start below fails.
    pause_.emplace(*s_.polling);
    auto ok = ok_;
    auto switched = switchedOut_;
    if (!runner_.start(nullptr, [canal, address, ok, switched, this](Job &job) {
            JobSink sink(job);
            WindowView view(sink, this);
            *ok = rtc::prepare(canal, address, sink, view, *switched);
        })) {
        // When the runner refuses the job, the pause is released and prepared(false) is emitted
        // here.
        pause_.reset();
        run_ = Run::None;
        emit prepared(false);
    }
}

void ClockCalibrationWindow::runWithoutWindow(PortHandle canal, uint16_t address) {
    if (runner_.running()) return;
    canal_ = canal;
    address_ = address;
    applyCaption();
    resetView();
    run_ = Run::Station;
    ok_ = std::make_shared<bool>(false);
    entriesOut_ = std::make_shared<std::vector<rtc::Entry>>();
    pause_.emplace(*s_.polling);
    const int32_t reference = Settings::constantRTC();
    auto ok = ok_;
    auto entries = entriesOut_;
    if (!runner_.start(nullptr, [canal, address, reference, ok, entries, this](Job &job) {
            JobSink sink(job);
            WindowView view(sink, this);
            // The flag is local, so a station run leaves switched_ as it was; a failed preparation
            // ends the job with ok still false.
            bool switched = false;
            if (!rtc::prepare(canal, address, sink, view, switched)) return;
            *ok = rtc::calibrate(canal, address, reference, switched, sink, view, entries.get());
        })) {
        pause_.reset();
        run_ = Run::None;
    }
}

void ClockCalibrationWindow::start() {
    if (runner_.running()) return;
    run_ = Run::Calibrating;
    resetView();
    ok_ = std::make_shared<bool>(false);
    entriesOut_ = std::make_shared<std::vector<rtc::Entry>>();
    pause_.emplace(*s_.polling);
    // canal_, address_ and switched_ come from the last preparation, and the job is given copies
    // of them rather than the members.
    const PortHandle canal = canal_;
    const uint16_t address = address_;
    const bool switched = switched_;
    const int32_t reference = Settings::constantRTC();
    auto ok = ok_;
    auto entries = entriesOut_;
    if (!runner_.start(this, [canal, address, reference, switched, ok, entries, this](Job &job) {
            JobSink sink(job);
            WindowView view(sink, this);
            *ok = rtc::calibrate(canal, address, reference, switched, sink, view, entries.get());
        })) {
        pause_.reset();
        run_ = Run::None;
    }
}

void ClockCalibrationWindow::finishRun(bool stopped) {
    // run_ is read before it is reset, so the kind of run that just ended decides whether prepared
    // is emitted.
    pause_.reset();
    const Run run = run_;
    run_ = Run::None;
    if (entriesOut_) entries_ = *entriesOut_;
    if (run == Run::Preparing) {
        // switched_ keeps what prepare reported, for the calibration start() runs next and its
        // request to switch the converter back.
        switched_ = switchedOut_ && *switchedOut_;
        // A stopped preparation reports false even if the job had already set ok.
        emit prepared(!stopped && ok_ && *ok_);
    }
}

void ClockCalibrationWindow::saveList() {
    const std::optional<QString> path =
        s_.ui.saveFileName(QStringLiteral("Сохранить"), Settings::reportDir(), {QStringLiteral("CSV (*.csv)")});
    // A cancelled dialog or an empty name writes nothing.
    if (!path || path->isEmpty()) return;
    QByteArray text;
    for (int i = 0; i < list_->count(); ++i) {
        // trimmed() drops the leading space of each row, e.g. " 3;2;100;131170;98" is saved as
        // 3;2;100;131170;98 followed by CRLF.
        QString line = list_->item(i)->text().trimmed();
        text += line.toLatin1() + "\r\n";
    }
    // A missing directory is created; QSaveFile replaces the file only on commit, so a failed
    // write leaves an existing file as it was.
    QDir().mkpath(QFileInfo(*path).absolutePath());
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        s_.ui.showError(QStringLiteral("Файл не записан"));
}

}  // namespace pw
