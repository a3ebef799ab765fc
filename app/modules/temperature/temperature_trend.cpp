/*
 * Draws one line series per sensor against a pass counter, each series keeping at most its last
 * 300 points. add creates series when a pass brings more sensors than before. After each pass it
 * rescales the y axis to the points held and slides the x axis to span 300 passes ending at the
 * latest. clear deletes every series and resets the counter and both axes.
 */
#include "modules/temperature/temperature_trend.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <limits>

namespace pw {

namespace {
constexpr int kPasses = 300;  // the passes each line keeps
}

TemperatureTrend::TemperatureTrend(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TemperatureTrend"));
    setWindowTitle(QStringLiteral("Температура сенсоров"));
    chart_ = new QChart;
    x_ = new QValueAxis;
    y_ = new QValueAxis;
    x_->setLabelFormat(QStringLiteral("%d"));
    y_->setTitleText(QStringLiteral("°C"));
    chart_->addAxis(x_, Qt::AlignBottom);
    chart_->addAxis(y_, Qt::AlignLeft);
    auto *view = new QChartView(chart_, this);
    view->setObjectName(QStringLiteral("TrendChart"));
    view->setMinimumSize(480, 300);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(view);
    clear();
}

void TemperatureTrend::clear() {
    for (QLineSeries *s : series_) {
        chart_->removeSeries(s);
        delete s;
    }
    series_.clear();
    pass_ = 0;
    // These ranges hold only until the first pass that brings a point, when add sets both axes
    // again.
    x_->setRange(0, kPasses);
    y_->setRange(0, 1);
}

void TemperatureTrend::add(const QList<double> &celsius) {
    while (series_.size() < celsius.size()) {
        auto *s = new QLineSeries;
        // Series are named 1, 2, ... in the order sensors first appear, and they are never removed
        // until clear.
        s->setName(QString::number(series_.size() + 1));
        chart_->addSeries(s);
        s->attachAxis(x_);
        s->attachAxis(y_);
        series_ << s;
    }
    double low = std::numeric_limits<double>::max(), high = std::numeric_limits<double>::lowest();
    for (int i = 0; i < series_.size(); ++i) {
        QLineSeries *s = series_[i];
        if (i < celsius.size()) s->append(pass_, celsius[i]);
        // One point is added per pass at most, so dropping the single oldest point keeps the count
        // at 300.
        if (s->count() > kPasses) s->remove(0);
        for (const QPointF &p : s->points()) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
    }
    // low > high only when no series holds a point. The half-degree margin keeps a flat line off
    // the edges: all points at 25.0 give 24.5 to 25.5.
    if (low <= high) y_->setRange(low - 0.5, high + 0.5);
    // Pass 50 shows 0 to 300; pass 420 shows 120 to 420.
    x_->setRange(std::max(0, pass_ - kPasses), std::max(kPasses, pass_));
    ++pass_;
}

int TemperatureTrend::points(int sensor) const {
    return sensor >= 0 && sensor < series_.size() ? static_cast<int>(series_[sensor]->count()) : 0;
}

}  // namespace pw
