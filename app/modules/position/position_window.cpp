/*
 * Runs the position indicator window. Opening reads the configured position count into the spin
 * box. Each polling pass reads the 10-byte reply on the worker and posts the decoded reading to
 * showReading. showReading fills the labels, the gauge, the status indicators and a strip chart of
 * the absolute position over the last 120 passes. Writing the count and resetting the status run
 * as worker jobs on the opened canal and address.
 */
#include "modules/position/position_window.h"

#include <QChart>
#include <QChartView>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValueAxis>
#include <memory>

#include "modules/engine/module_buttons.h"
#include "modules/engine/status_indicator.h"
#include "shell/services/messages.h"
#include "shell/services/services.h"

namespace pw {

using modules::button;

namespace {
const QString countText = QStringLiteral("Конфигурация количества позиций");
constexpr int kStripPoints = 120;  // the passes the strip keeps
}  // namespace

// The absolute position over the last passes of a polling.
class PositionStrip : public QChartView {
public:
    explicit PositionStrip(QWidget *parent) : QChartView(parent) {
        setObjectName(QStringLiteral("PositionStrip"));
        series_ = new QLineSeries;
        auto *chart = new QChart;
        chart->addSeries(series_);
        chart->legend()->hide();
        x_ = new QValueAxis;
        y_ = new QValueAxis;
        x_->setLabelFormat(QStringLiteral("%d"));
        y_->setLabelFormat(QStringLiteral("%d"));
        chart->addAxis(x_, Qt::AlignBottom);
        chart->addAxis(y_, Qt::AlignLeft);
        series_->attachAxis(x_);
        series_->attachAxis(y_);
        setChart(chart);
        setMinimumHeight(150);
        clear();
    }
    void clear() {
        series_->clear();
        pass_ = 0;
        x_->setRange(0, kStripPoints);
        y_->setRange(0, 1);
    }
    // The x value is a running pass count, and only the last 120 points are kept. At pass 200 the
    // axis spans 80..200; before pass 120 it stays 0..120. The y top is at least 1, so an all-zero
    // reading still gives a valid range.
    void add(int position, int top) {
        series_->append(pass_, position);
        if (series_->count() > kStripPoints) series_->remove(0);
        x_->setRange(std::max(0, pass_ - kStripPoints), std::max(kStripPoints, pass_));
        y_->setRange(0, std::max(1, top));
        ++pass_;
    }
    int points() const { return series_->count(); }

private:
    QLineSeries *series_;
    QValueAxis *x_, *y_;
    int pass_ = 0;
};

PositionWindow::PositionWindow(Services &services, QWidget *parent)
    : ModuleWindow(services, pir::TypeCode, QStringLiteral("Указатель положения автотрансформатора"), parent) {
    setObjectName(QStringLiteral("TfmPIR36"));
    auto value = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setMinimumWidth(40);
        return l;
    };
    actual_ = value("ActualPositionLabel");
    count_ = value("CountPositionLabel");
    absolute_ = value("AbsPositionLabel");
    code_ = value("CodeDataLabel");
    auto *values = new QGroupBox(this);
    auto *form = new QFormLayout(values);
    form->addRow(QStringLiteral("Текущая позиция"), actual_);
    form->addRow(QStringLiteral("Количество позиций"), count_);
    form->addRow(QStringLiteral("Абсолютная позиция"), absolute_);
    form->addRow(QStringLiteral("Значение кода Грея"), code_);
    gauge_ = new QProgressBar(this);
    gauge_->setObjectName(QStringLiteral("CurrentPos"));
    gauge_->setFormat(QStringLiteral("%v"));
    gauge_->setRange(0, 1);
    gauge_->setValue(0);

    auto *status = new QGroupBox(QStringLiteral("Состояние"), this);
    auto *statusForm = new QFormLayout(status);
    // Seven indicators, one for each of status bits 0 to 6.
    const char *const names[7][2] = {{"ProcReset", "Сброс процессора"},      {"ErrCRCFlesh", "Ошибка CRC  данных"},
                                     {"ErrCRCCanal", "Ошибка CRC связи"},    {"ErrCanalFrame", "Сбой  канала связи"},
                                     {"ErrCanalBuffer", "Канальный буффер"}, {"ErrRWFlesh", "Ошибка  r/w флэш"},
                                     {"ErrPosPtr", "Ошибка положения"}};
    for (size_t n = 0; n < 7; ++n) {
        status_[n] = new StatusIndicator(QLatin1String(names[n][0]), QString(), status);
        statusForm->addRow(status_[n], new QLabel(QString::fromUtf8(names[n][1]), status));
    }

    auto *countBox = new QGroupBox(QStringLiteral("Количество позиций"), this);
    auto *countRow = new QHBoxLayout(countBox);
    countEdit_ = new QSpinBox(countBox);
    countEdit_->setObjectName(QStringLiteral("CountPosition"));
    countEdit_->setRange(0, 255);  // one byte: never wraps
    setCount_ = button(countBox, "SetPosCount", QStringLiteral("Ok"), QStringLiteral("Установить количество позиций"));
    countRow->addWidget(new QLabel(QStringLiteral("Кп"), countBox));
    countRow->addWidget(countEdit_);
    countRow->addWidget(setCount_);

    strip_ = new PositionStrip(this);

    runButton_ = button(this, "RunButton", QStringLiteral("Читать"), QStringLiteral("Цикловое чтение данных"));
    auto *reset =
        button(this, "ResetButton", QStringLiteral("Сброс состояния"), QStringLiteral("Сброс байта состояния"));
    auto *exit = button(this, "ExitButton", QStringLiteral("&Выход"));

    auto *left = new QVBoxLayout;
    left->addWidget(identityBox());
    left->addWidget(values);
    left->addWidget(gauge_);
    left->addWidget(countBox);
    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(status);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(runButton_);
    buttons->addWidget(reset);
    buttons->addWidget(modules::stopButton(this));
    buttons->addStretch();
    buttons->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(strip_);
    layout->addLayout(buttons);

    connect(runButton_, &QPushButton::clicked, this, &PositionWindow::toggleReading);
    connect(setCount_, &QPushButton::clicked, this, &PositionWindow::writeCount);
    connect(reset, &QPushButton::clicked, this, &PositionWindow::resetStatus);
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
}

// The worker is stopped while the strip and labels that posted readings write to still exist.
PositionWindow::~PositionWindow() { worker().stop(); }

int PositionWindow::stripPoints() const { return strip_->points(); }

void PositionWindow::clearDisplay() {
    for (QLabel *l : {actual_, count_, absolute_, code_}) l->clear();
    for (StatusIndicator *i : status_) i->setLook(Look::Off);
    gauge_->setRange(0, 1);
    gauge_->setValue(0);
    strip_->clear();
    setReadButton(runButton_, false);
}

// The count read during opening goes to openingPassed as a single byte, or as no value when the
// module did not answer.
std::optional<std::vector<uint8_t>> PositionWindow::openingExchange(PortHandle canal, uint16_t address) {
    uint8_t count = 0;
    if (vxGetCountPosition(canal, address, &count) != 1) return std::nullopt;
    return std::vector<uint8_t>{count};
}

bool PositionWindow::openingPassed(const std::optional<std::vector<uint8_t>> &extra) {
    // A failed read fails the opening with whatever showError returns.
    if (!extra || extra->empty()) return s_.ui.showError(msg::readError(countText));
    countEdit_->setValue(extra->front());
    return true;
}

void PositionWindow::toggleReading() {
    if (polling()) return stopPolling();
    const PortHandle c = canal();
    const uint16_t a = address();
    // Cleared before the start, so every polling draws its strip from pass 0.
    strip_->clear();
    const bool started = startPolling([this, c, a] {
        uint8_t bytes[pir::ReplySize] = {};
        const bool ok = vxGet7320Data(c, a, bytes) == 1;
        if (ok) {
            const pir::Reading r = pir::readingOf(bytes);
            // Only the decoded fields cross to the main thread, not the raw buffer.
            worker().post(this, [this, r] { showReading(r); });
        }
        showPassResult(ok);
    });
    if (started) setReadButton(runButton_, true);
}

void PositionWindow::pollingStopped() {
    setReadButton(runButton_, false);
    for (QLabel *l : {actual_, count_, absolute_, code_}) l->clear();
    for (StatusIndicator *i : status_) i->setLook(Look::Off);
    // The strip and the gauge's range are kept, so the trace stays visible after a stop.
    gauge_->setValue(0);
}

void PositionWindow::showReading(const pir::Reading &r) {
    if (!polling()) return;
    actual_->setText(QString::number(r.actual));
    count_->setText(QString::number(r.count));
    absolute_->setText(QString::number(r.absolute));
    code_->setText(QString::number(r.code));
    // The top is at least 1: a 0..0 range would turn the progress bar into a busy indicator.
    gauge_->setRange(0, std::max(1, pir::gaugeMaximum(r)));
    gauge_->setValue(r.absolute);
    const auto looks = statusLooks(r.status, pir::kStatus);
    for (size_t n = 0; n < status_.size(); ++n) status_[n]->setLook(looks[n]);
    // The strip's y top follows the same maximum as the gauge, so the two scale together.
    strip_->add(r.absolute, pir::gaugeMaximum(r));
    emit readingShown();
}

void PositionWindow::writeCount() {
    const auto count = static_cast<uint8_t>(countEdit_->value());
    const PortHandle c = canal();
    const uint16_t a = address();
    runJob(
        [c, a, count](Job &job) {
            // When the wait does not succeed, the job ends without writing.
            if (!job.wait(500)) return;
            if (vxSetCountPosition(c, a, count) != 1) return job.error(msg::noAnswer(a));
            uint8_t back = 0;
            // Reads the count back after writing it; an unanswered read and a different value both
            // report the read error.
            if (vxGetCountPosition(c, a, &back) != 1 || back != count) job.error(msg::readError(countText));
        },
        {}, QStringLiteral("Запись конфигурации"));
}

void PositionWindow::resetStatus() {
    const PortHandle c = canal();
    const uint16_t a = address();
    runJob([c, a](Job &job) {
        if (usoResetStatus(c, a, pir::TypeCode, nullptr) != 1) job.error(msg::noAnswer(a));
    });
}

}  // namespace pw
