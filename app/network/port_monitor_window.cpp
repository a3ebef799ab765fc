// The port monitor window.
#include "network/port_monitor_window.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "network/port_statistics_view.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"

namespace pw::net {

// Builds one caption/value row per entry of portStatisticsRows(), in that order, and then the
// reset row. Each value label is stored in values_ under its row's label, so refresh() finds it by
// the same key. The timer is created stopped and starts only in open().
PortMonitorWindow::PortMonitorWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), timer_(new QTimer(this)) {
    setObjectName("TfmPortStat");
    auto *grid = new QGridLayout(this);
    int row = 0;
    for (const PortStatisticsRow &r : portStatisticsRows()) {
        grid->addWidget(new QLabel(r.caption), row, 0);
        auto *value = new QLabel;
        value->setObjectName(r.label);
        value->setMinimumWidth(80);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, row, 1);
        values_.insert(r.label, value);
        ++row;
    }
    grid->addWidget(new QLabel(QStringLiteral("Сброс статистики")), row, 0);
    auto *ok = new QPushButton(QStringLiteral("Ok"));
    ok->setObjectName("ResetButton");
    ok->setAutoDefault(false);
    grid->addWidget(ok, row, 1);
    // reset() zeroes the library's counters and refreshes at once, so the zeros show without
    // waiting for the next tick.
    connect(ok, &QPushButton::clicked, this, &PortMonitorWindow::reset);
    connect(timer_, &QTimer::timeout, this, &PortMonitorWindow::refresh);
}

void PortMonitorWindow::openForWorkingCanal() {
    if (!s_.canal.requireCanal()) return;
    open(s_.canal.handle());
}

// canal_ is set before refresh() because refresh reads it. exec() blocks until done() stops the
// timer and forgets the canal.
void PortMonitorWindow::open(PortHandle canal) {
    canal_ = canal;
    const char *name = comGetPortName(canal);
    // A null port name from the library gives a title with no name.
    setWindowTitle(QStringLiteral("Статистика коммуникационного порта ") + QString::fromUtf8(name ? name : ""));
    refresh();
    // The period goes through monitorPeriodMs, so a SleepRead of 0 gives a 500 ms period.
    timer_->start(monitorPeriodMs(Settings::sleepRead()));
    exec();
}

void PortMonitorWindow::refresh() {
    PortStatistics copy{};
    // Only a return of 1 counts as a fresh copy.
    if (comGetStatIOCopy(canal_, &copy) != 1) {
        // The canal has closed: the labels keep their values, and the
        // period is read again.
        timer_->setInterval(monitorPeriodMs(Settings::sleepRead()));
        return;
    }
    // The label is used without a null check; the constructor inserted one label for every row of
    // this same list.
    for (const PortStatisticsRow &r : portStatisticsRows())
        values_.value(r.label)->setText(portStatisticsValue(r, copy));
}

void PortMonitorWindow::reset() {
    comSetZeroStatIO(canal_);
    refresh();
}

void PortMonitorWindow::blank() {
    for (QLabel *l : values_) l->clear();
}

// The timer stops first, so no tick can refresh after the canal is forgotten. Blanking makes the
// next open start from empty labels until its first refresh.
void PortMonitorWindow::done(int result) {
    timer_->stop();
    blank();
    canal_ = IO5309_INVALID_HANDLE;
    QDialog::done(result);
}

}  // namespace pw::net
