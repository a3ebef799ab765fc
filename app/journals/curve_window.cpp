/*
 * Shows one sensor's emergency curve in a dialog. It reads the sample-count limit and the curve
 * blocks, then draws currents and voltages on two charts that share one visible sample range.
 * Device work runs through job_ on a worker, using values copied from canal_ and address_. Results
 * come back through job.post to update the widgets, and endJob, connected to the runner's finished
 * signal, restores the controls. setVisible is where first_ and width_ are set, and refill thins
 * the samples to the plot width. refilling_ keeps the axis and scroll signals they raise from
 * re-entering setVisible.
 */
#include "journals/curve_window.h"
#include "journals/push_button.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSaveFile>
#include <QScatterSeries>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>

#include "journals/curve_read.h"
#include "shell/services/clock.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"

namespace pw {

namespace {

// Fewest samples any zoom may show; also the smallest plot width taken as laid out.
constexpr int kLeastVisible = 10;
constexpr int kUnlaidColumns = 1920;
// One wheel notch up shows 1/1.25 of the samples; one notch down shows 1.25 times as many.
constexpr double kWheelStep = 1.25;
constexpr uint32_t kBeforeTextMs = 1000;
const QString kErrorCaption = QStringLiteral("Ошибка");
const QColor kPhaseColours[3] = {Qt::red, Qt::blue, Qt::darkGreen};

using journals::button;

}  // namespace

// A chart view that reports the wheel (zoom at the cursor), a double click
// (back to 80 samples) and a dragged band (zoom to it).
class CurveChartView : public QChartView {
public:
    // A horizontal rubber band only changes the x axis, and the window learns of it through
    // rangeChanged.
    CurveChartView(QChart *chart, QWidget *parent) : QChartView(chart, parent) {
        setRubberBand(QChartView::HorizontalRubberBand);
        setRenderHint(QPainter::Antialiasing, false);
    }
    std::function<void(double sample, double factor)> wheel;
    std::function<void()> doubleClick;

protected:
    // The cursor's x is mapped to a sample number so the zoom can keep that sample under the
    // cursor. A wheel event with no vertical movement is ignored.
    void wheelEvent(QWheelEvent *event) override {
        if (!wheel || event->angleDelta().y() == 0) return;
        const double sample = chart()->mapToValue(event->position()).x();
        wheel(sample, event->angleDelta().y() > 0 ? 1 / kWheelStep : kWheelStep);
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override {
        if (doubleClick) doubleClick();
        event->accept();
    }
};

CurveWindow::CurveWindow(Services &services, QWidget *parent) : QDialog(parent), s_(services), job_(services.ui, this) {
    setObjectName(QStringLiteral("TfmCurve"));
    setWindowTitle(QStringLiteral("Форма кривой"));
    resize(1000, 720);

    get_ =
        button(this, QStringLiteral("Получить"), QStringLiteral("Получить данные для построения кривой"), "ButtonGet");
    count_ = new QSpinBox(this);
    count_->setObjectName(QStringLiteral("GetRecordCount"));
    count_->setToolTip(QStringLiteral("Количество записей для чтения"));
    // The minimum is the chart width. openFor and readDivisionThen later lower the maximum to what
    // one buffer holds.
    count_->setRange(curve::kVisibleSamples, curve::kMostSamples);
    buffer_ = new QSpinBox(this);
    buffer_->setObjectName(QStringLiteral("CurveBufferNumber"));
    buffer_->setRange(0, 7);
    min_ = button(this, QStringLiteral("Min"), QStringLiteral("Минимальное количество"), "WorkRecordButton");
    max_ = button(this, QStringLiteral("Max"), QStringLiteral("Максимальное количество"), "MaxRecordButton");
    resume_ =
        button(this, QStringLiteral("Продолжить"), QStringLiteral("Продолжить запись кривой"), "ButtonDoneWriteCurve");
    stopped_ = button(this, QStringLiteral("Получить "), QStringLiteral("Показать остановленные буферы кривой"),
                      "RxSpeedButton1");
    text_ = button(this, QStringLiteral("Curve.txt"), QString(), "LMDLabel3");
    text_->setFlat(true);
    csv_ = button(this, QStringLiteral("CSV"), QString(), "CurveCsvButton");
    operation_ = new QLabel(this);
    operation_->setObjectName(QStringLiteral("LabelGetData"));
    operation_->setToolTip(QStringLiteral("Операция"));
    operation_->setMinimumWidth(60);
    recording_ = new QLabel(this);
    recording_->setObjectName(QStringLiteral("LabelStopWriteCurve"));
    // Starts with the blank, unknown recording indicator.
    setRecording(std::nullopt);

    auto *top = new QHBoxLayout;
    for (QWidget *w :
         std::initializer_list<QWidget *>{get_, count_, min_, max_, buffer_, operation_, resume_, recording_, stopped_})
        top->addWidget(w);
    auto *indicators = new QHBoxLayout;
    indicators->addWidget(new QLabel(QStringLiteral("Номер Буфера"), this));
    for (int b = 0; b < 8; ++b) {
        buffers_[b] = new QLabel(QString::number(b), this);
        buffers_[b]->setObjectName(QStringLiteral("BufferIndicator%1").arg(b));
        buffers_[b]->setAlignment(Qt::AlignCenter);
        buffers_[b]->setMinimumWidth(22);
        buffers_[b]->setToolTip(QStringLiteral("Буфер %1 остановлен").arg(b));
        indicators->addWidget(buffers_[b]);
    }
    lightBuffers(0);
    indicators->addStretch(1);
    indicators->addWidget(text_);
    indicators->addWidget(csv_);

    const char *chartNames[2] = {"CurveChart", "CurveChart2"};
    const QString hints[2] = {QStringLiteral("Ток по фазам"), QStringLiteral("Напряжение по фазам")};
    const char *zoomNames[4] = {"ZoomPlus", "ZoomMinus", "ZoomPlus2", "ZoomMinus2"};
    auto *charts = new QGridLayout;
    // Chart 0 shows currents and chart 1 voltages, each with phases A, B, C in red, blue and dark
    // green.
    for (int c = 0; c < 2; ++c) {
        charts_[c] = new QChart;
        charts_[c]->legend()->hide();
        xAxes_[c] = new QValueAxis;
        yAxes_[c] = new QValueAxis;
        charts_[c]->addAxis(xAxes_[c], Qt::AlignBottom);
        charts_[c]->addAxis(yAxes_[c], Qt::AlignLeft);
        for (int p = 0; p < 3; ++p) {
            series_[c][p] = new QLineSeries;
            series_[c][p]->setColor(kPhaseColours[p]);
            charts_[c]->addSeries(series_[c][p]);
            series_[c][p]->attachAxis(xAxes_[c]);
            series_[c][p]->attachAxis(yAxes_[c]);
        }
        views_[c] = new CurveChartView(charts_[c], this);
        views_[c]->setObjectName(QString::fromLatin1(chartNames[c]));
        views_[c]->setToolTip(hints[c]);
        // Keeps the sample under the cursor at the same fraction of the view. With width 80, first
        // 0 and the cursor at 40, a notch up gives count 64 and first 40 - 40*64/80 = 8, so sample
        // 40 sits mid-way in 8..72.
        views_[c]->wheel = [this](double sample, double factor) {
            const int count = std::max(kLeastVisible, int(width_ * factor));
            setVisible(int(sample - (sample - first_) * count / width_), count);
        };
        views_[c]->doubleClick = [this] { setVisible(first_, curve::kVisibleSamples); };
        // setVisible moves the axes with refilling_ set, so only a dragged band reaches the call.
        // The new width is never below 10.
        connect(xAxes_[c], &QValueAxis::rangeChanged, this, [this](qreal low, qreal high) {
            if (refilling_) return;  // a band dragged: show what it covers
            setVisible(int(low), std::max(kLeastVisible, int(high - low)));
        });
        // A resize changes the plot width, so the points are thinned again for the new column
        // count.
        connect(charts_[c], &QChart::plotAreaChanged, this, [this] {
            if (!refilling_) refill();
        });
        zoom_[2 * c] = button(this, QStringLiteral("Увеличить"), QString(), zoomNames[2 * c]);
        zoom_[2 * c + 1] = button(this, QStringLiteral("Уменьшить"), QString(), zoomNames[2 * c + 1]);
        // 1.01 narrows the vertical range by about 1% around its middle; 0.99 widens it.
        connect(zoom_[2 * c], &QPushButton::clicked, this, [this, c] { zoomVertical(c, 1.01); });
        connect(zoom_[2 * c + 1], &QPushButton::clicked, this, [this, c] { zoomVertical(c, 0.99); });
        charts->addWidget(views_[c], c, 0, 2, 1);
        charts->addWidget(zoom_[2 * c], c * 2, 1);
        charts->addWidget(zoom_[2 * c + 1], c * 2 + 1, 1);
    }
    // Yellow markers for corrected voltage A samples, on the voltage chart's axes.
    highlight_ = new QScatterSeries;
    highlight_->setColor(Qt::yellow);
    highlight_->setMarkerSize(7);
    charts_[1]->addSeries(highlight_);
    highlight_->attachAxis(xAxes_[1]);
    highlight_->attachAxis(yAxes_[1]);

    scroll_ = new QScrollBar(Qt::Horizontal, this);
    scroll_->setObjectName(QStringLiteral("CurveScroll"));
    scroll_->setRange(0, 0);
    range_ = new QLabel(this);
    range_->setObjectName(QStringLiteral("CurveRange"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(scroll_, 1);
    bottom->addWidget(range_);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(indicators);
    layout->addLayout(charts, 1);
    layout->addLayout(bottom);

    connect(get_, &QPushButton::clicked, this, &CurveWindow::get);
    connect(min_, &QPushButton::clicked, this, &CurveWindow::minimum);
    connect(max_, &QPushButton::clicked, this, &CurveWindow::maximum);
    connect(resume_, &QPushButton::clicked, this, &CurveWindow::resume);
    connect(stopped_, &QPushButton::clicked, this, &CurveWindow::showStopped);
    connect(text_, &QPushButton::clicked, this, &CurveWindow::writeCurveText);
    connect(csv_, &QPushButton::clicked, this, &CurveWindow::saveCsv);
    // Every change of the count, by hand or by a division read, is saved as the next default.
    connect(count_, &QSpinBox::valueChanged, this, [](int v) { Settings::setRecordCrash(v); });
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int v) {
        if (!refilling_) setVisible(v, width_);
    });
    // endJob runs after each job started through job_, whatever its outcome.
    connect(&job_, &JobRunner::finished, this, &CurveWindow::endJob);
    // Begins with an empty 80-sample view and a scroll range of 0..0.
    setVisible(0, curve::kVisibleSamples);
}

void CurveWindow::endJob() {
    // Pops only a progress pushed by resume or writeCurveText, then drops the PollingPause made in
    // startJob.
    if (progressShown_) s_.ui.popProgress();
    progressShown_ = false;
    pause_.reset();
    setReadingControls(false);
    emit jobDone();
}

CurveWindow::~CurveWindow() {
    // The worker's lambdas capture this, so the job is stopped and joined before the window's
    // members go.
    job_.stopAndJoin();
    if (progressShown_) s_.ui.popProgress();
}

QLineSeries *CurveWindow::series(int chart, int phase) const { return series_[chart][phase]; }
QString CurveWindow::operationText() const { return operation_->text(); }
QString CurveWindow::recordingText() const { return recording_->text(); }
// Reads the property that lightBuffers sets.
bool CurveWindow::bufferLit(int buffer) const { return buffers_[buffer]->property("lit").toBool(); }

void CurveWindow::setRecording(std::optional<bool> stopped) {
    if (!stopped) {
        recording_->setText(QString());
        recording_->setToolTip(QStringLiteral("Состояние записи кривой"));
    } else if (*stopped) {
        recording_->setText(QStringLiteral("Останов"));
        recording_->setToolTip(QStringLiteral("Запись кривой остановлена"));
    } else {
        recording_->setText(QStringLiteral("Запись"));
        recording_->setToolTip(QStringLiteral("Запись кривой активна"));
    }
}

// Bit b of stopped lights indicator b, so 0x05 lights 0 and 2. The lit property carries the state
// for bufferLit.
void CurveWindow::lightBuffers(uint8_t stopped) {
    for (int b = 0; b < 8; ++b) {
        const bool lit = stopped >> b & 1;
        buffers_[b]->setProperty("lit", lit);
        buffers_[b]->setStyleSheet(lit ? QStringLiteral("background: red; color: white")
                                       : QStringLiteral("background: palette(button)"));
    }
}

// The count and buffer spin boxes stay enabled. The Get button reads Stop while a read runs.
void CurveWindow::setReadingControls(bool reading) {
    for (QPushButton *b : {min_, max_, resume_, stopped_, text_, csv_}) b->setEnabled(!reading);
    for (QPushButton *b : zoom_) b->setEnabled(!reading);
    get_->setText(reading ? QStringLiteral("Стоп") : QStringLiteral("Получить"));
}

// The PollingPause is held from before the job starts until endJob resets it.
void CurveWindow::startJob(std::function<void(Job &)> work) {
    pause_ = std::make_unique<PollingPause>(*s_.polling);
    job_.start(nullptr, std::move(work));
}

// Drops the previous sensor's samples and loads the saved count with signals blocked, so the
// clamped value is not saved back. Allows buffer 8 for the -17 from version 10, then starts a
// division read through minimum().
void CurveWindow::openFor(PortHandle canal, uint16_t address, const SensorType &type) {
    canal_ = canal;
    address_ = address;
    type_ = type;
    releaseSamples();
    count_->blockSignals(true);
    count_->setValue(std::clamp(int(Settings::recordCrash()), curve::kVisibleSamples, curve::kMostSamples));
    count_->blockSignals(false);
    buffer_->setRange(0, Is5309Model17Ver10(&type, 10) ? 8 : 7);
    buffer_->setValue(0);
    setRecording(std::nullopt);
    lightBuffers(0);
    minimum();
}

// Does nothing while any job runs. canal and address are copied so the worker reads no members. A
// division of 0 buffers leaves the count at 80 even for Max, and the maximum never drops below 80.
void CurveWindow::readDivisionThen(bool setMaximum) {
    if (job_.running()) return;
    const PortHandle canal = canal_;
    const uint16_t address = address_;
    startJob([this, canal, address, setMaximum](Job &job) {
        const auto division = curve::readDivision(canal, address);
        job.post([this, division, setMaximum] {
            if (!division) {
                s_.ui.showError(curve::bufferCountReadError());
                return;
            }
            const int largest = curve::largestSampleCount(division->buffers);
            count_->setMaximum(std::max(largest, curve::kVisibleSamples));
            count_->setValue(setMaximum && division->buffers != 0 ? largest : curve::kVisibleSamples);
        });
    });
}

void CurveWindow::minimum() { readDivisionThen(false); }
void CurveWindow::maximum() { readDivisionThen(true); }

// A press during a read asks the job to stop and relabels the button at once; the other controls
// come back in endJob. Otherwise the charts are cleared and the spin values copied before the
// worker starts.
void CurveWindow::get() {
    if (job_.running()) {
        job_.requestStop();
        get_->setText(QStringLiteral("Получить"));
        return;
    }
    const PortHandle canal = canal_;
    const uint16_t address = address_;
    const int requested = count_->value();
    const int buffer = buffer_->value();
    setReadingControls(true);
    for (auto &chart : series_)
        for (QLineSeries *s : chart) s->clear();
    highlight_->clear();
    for (QValueAxis *x : xAxes_) x->setRange(0, curve::kVisibleSamples);
    startJob([this, canal, address, requested, buffer](Job &job) {
        const auto division = curve::readDivision(canal, address);
        if (!division) {
            job.post([this] { s_.ui.showMessage(MessageKind::Error, curve::bufferCountReadError(), kErrorCaption); });
            return;
        }
        // The division is read again to cap the count: 20000 requested with 4 buffers reads 10920,
        // and the spin box is lowered to show it.
        const int samples = std::min(requested, curve::largestSampleCount(division->buffers));
        job.post([this, samples] {
            if (samples < count_->value()) count_->setValue(samples);
        });
        curve::ReadEvents events;
        // Each event posts its update to the UI thread. job is captured by reference and stays
        // valid while readCurve runs.
        events.operation = [&job, this](const QString &text) { job.post([this, text] { operation_->setText(text); }); };
        events.recording = [&job, this](bool stopped) { job.post([this, stopped] { setRecording(stopped); }); };
        events.stopRequested = [&job] { return job.stopRequested(); };
        curve::ReadResult r = curve::readCurve(canal, address, samples, buffer, events);
        job.post([this, r = std::move(r), address] {
            switch (r.end) {
                // Only a finished read replaces raw_ and type_. A stopped or failed read leaves
                // raw_ as it was and the charts cleared.
                case curve::ReadEnd::Done:
                    raw_ = r.raw;
                    type_ = r.type;
                    draw();
                    // Byte 2 of the extended parameters is the stopped-buffer mask.
                    if (r.params) lightBuffers((*r.params)[2]);
                    if (r.recordingStopped) setRecording(r.recordingStopped);
                    break;
                case curve::ReadEnd::NoAnswer:
                    s_.ui.noAnswer(address);
                    break;
                case curve::ReadEnd::StateUnread:
                case curve::ReadEnd::ReadByOther:
                    s_.ui.showError(curve::readEndMessage(r.end));
                    break;
                case curve::ReadEnd::BadBuffer:
                    s_.ui.showMessage(MessageKind::Error, curve::readEndMessage(r.end), kErrorCaption);
                    break;
                case curve::ReadEnd::BlockFailed:
                case curve::ReadEnd::Stopped:
                    break;
            }
        });
    });
}

void CurveWindow::draw() {
    // scaleSamples may rewrite voltage A codes in raw_, so afterwards raw_ holds the corrected
    // bytes.
    samples_ = curve::scaleSamples(raw_, type_, curve::correctsVoltageA(type_));
    const auto currents = curve::valueRange(samples_.ia, samples_.ib, samples_.ic);
    const auto voltages = curve::valueRange(samples_.ua, samples_.ub, samples_.uc);
    yAxes_[0]->setRange(currents.first, currents.second);
    yAxes_[1]->setRange(voltages.first, voltages.second);
    width_ = curve::kVisibleSamples;
    setVisible(0, curve::kVisibleSamples);
}

// The width never falls below 10, and first is clamped to 0..n-width: n 200, width 80 and first
// 150 give 120. refilling_ stays set while the scroll bar and axes move, so their signals do not
// call back here.
void CurveWindow::setVisible(int first, int count) {
    const int n = samples_.size();
    width_ = std::max(kLeastVisible, count);
    first_ = std::clamp(first, 0, std::max(0, n - width_));
    refilling_ = true;
    scroll_->setRange(0, std::max(0, n - width_));
    scroll_->setPageStep(width_);
    scroll_->setSingleStep(1);
    scroll_->setValue(first_);
    for (QValueAxis *x : xAxes_) x->setRange(first_, first_ + width_);
    // With no samples last is -1, and the label shows first:first.
    const int last = std::min(n, first_ + width_) - 1;
    range_->setText(QStringLiteral("%1:%2").arg(first_).arg(std::max(last, first_)));
    refill();
    refilling_ = false;
}

void CurveWindow::refill() {
    // One past the visible count. visiblePoints takes last as inclusive, so the sample at the
    // axis's right edge is drawn too.
    const int last = first_ + width_;
    const QVector<float> *values[2][3] = {{&samples_.ia, &samples_.ib, &samples_.ic},
                                          {&samples_.ua, &samples_.ub, &samples_.uc}};
    for (int c = 0; c < 2; ++c) {
        // Before the chart is laid out it has no width: a wide screen's.
        const int plotWidth = int(charts_[c]->plotArea().width());
        // Each pixel of plot width becomes one column for visiblePoints.
        const int columns = plotWidth >= kLeastVisible ? plotWidth : kUnlaidColumns;
        for (int p = 0; p < 3; ++p) series_[c][p]->replace(curve::visiblePoints(*values[c][p], first_, last, columns));
    }
    QList<QPointF> marked;
    // Only voltage A samples are marked, at their scaled values.
    for (int i = first_; i <= last && i < samples_.size(); ++i)
        if (samples_.highlighted[i]) marked.append(QPointF(i, samples_.ua[i]));
    highlight_->replace(marked);
}

// Keeps the middle and divides the half-range by factor: -10..10 with 1.01 becomes about
// -9.90..9.90.
void CurveWindow::zoomVertical(int chart, double factor) {
    const double middle = (yAxes_[chart]->min() + yAxes_[chart]->max()) / 2;
    const double half = (yAxes_[chart]->max() - yAxes_[chart]->min()) / 2 / factor;
    yAxes_[chart]->setRange(middle - half, middle + half);
}

// Pushes a progress that endJob pops. If the state after the resume is unknown, the indicator is
// blanked.
void CurveWindow::resume() {
    if (job_.running()) return;
    s_.ui.pushProgress(QStringLiteral("Возобновление записи кривой"));
    progressShown_ = true;
    const PortHandle canal = canal_;
    const uint16_t address = address_;
    startJob([this, canal, address](Job &job) {
        const curve::ResumeResult r = curve::resumeRecording(canal, address);
        job.post([this, r] {
            if (r.params) lightBuffers((*r.params)[2]);
            if (!r.message.isEmpty()) r.messageIsError ? s_.ui.showError(r.message) : s_.ui.showInfo(r.message);
            setRecording(r.recordingStopped);
        });
    });
}

// Lights the indicators from byte 2 when the parameters come back; nothing is shown on failure.
void CurveWindow::showStopped() {
    if (job_.running()) return;
    const PortHandle canal = canal_;
    const uint16_t address = address_;
    startJob([this, canal, address](Job &job) {
        const auto params = curve::readStoppedBuffers(canal, address);
        job.post([this, params] {
            if (params) lightBuffers((*params)[2]);
        });
    });
}

// QSaveFile writes to a temporary file and replaces path only on commit, so a failed write leaves
// any old file in place.
bool CurveWindow::writeCurveTextTo(const QString &path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(curve::curveTextFile(samples_));
    return file.commit();
}

bool CurveWindow::writeCsvTo(const QString &path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(curve::curveCsvFile(samples_));
    return file.commit();
}

// The text is built on the UI thread from samples_ before the job starts, so the worker only waits
// 1 s and writes it. Success needs the open, a full write and the commit; on failure the path is
// shown.
void CurveWindow::writeCurveText() {
    if (job_.running()) return;
    s_.ui.pushProgress(QStringLiteral("Формирование отчета"));
    progressShown_ = true;
    QDir().mkpath(Settings::reportDir());
    const QString path = QDir(Settings::reportDir()).filePath(QStringLiteral("Curve.txt"));
    const QByteArray text = curve::curveTextFile(samples_);
    job_.start(nullptr, [this, path, text](Job &job) {
        pw::clock::sleep(kBeforeTextMs);
        QSaveFile file(path);
        const bool ok = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
        job.post([this, ok, path] {
            if (!ok) s_.ui.showError(QStringLiteral("Ошибка записи файла ") + path);
        });
    });
}

// Runs on the UI thread. A cancelled dialog returns no path, and nothing is written.
void CurveWindow::saveCsv() {
    QDir().mkpath(Settings::reportDir());
    const auto path =
        s_.ui.saveFileName(QStringLiteral("CSV"), QDir(Settings::reportDir()).filePath(QStringLiteral("Curve.csv")),
                           {QStringLiteral("CSV (*.csv)")});
    if (!path) return;
    if (!writeCsvTo(*path)) s_.ui.showError(QStringLiteral("Ошибка записи файла ") + *path);
}

// Empties the data and charts and resets the view, leaving the scroll bar at 0..0.
void CurveWindow::releaseSamples() {
    raw_.clear();
    samples_ = curve::Samples{};
    for (auto &chart : series_)
        for (QLineSeries *s : chart) s->clear();
    highlight_->clear();
    operation_->clear();
    setVisible(0, curve::kVisibleSamples);
}

void CurveWindow::closeEvent(QCloseEvent *event) {
    // The read ends before its next block; the samples go only after it has.
    job_.stopAndJoin();
    // If pause_ or the progress is still held after the join, endJob is called here to release
    // them and restore the controls.
    if (pause_ || progressShown_) endJob();
    releaseSamples();
    QDialog::closeEvent(event);
}

// Escape takes the same path as closing: stop and join the job, end it, drop the samples.
void CurveWindow::reject() {
    job_.stopAndJoin();
    if (pause_ || progressShown_) endJob();
    releaseSamples();
    QDialog::reject();
}

}  // namespace pw
