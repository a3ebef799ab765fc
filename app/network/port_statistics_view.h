// What the port monitor shows of a canal's exchange counters: one value
// label per shown counter, named and formatted once (decimal, or
// upper-case hex of at least two digits). Counters 12, 13, 20, 23 and 28
// are not shown. No widgets.
// Any thread.
#pragma once

#include <QList>
#include <QString>

#include "io5309.h"

namespace pw::net {

struct PortStatisticsRow {
    const char *label;  // object name of the value label
    QString caption;
    uint32_t PortStatistics::*counter;
    bool hex;
};

const QList<PortStatisticsRow> &portStatisticsRows();

// The text of a row's value.
QString portStatisticsValue(const PortStatisticsRow &row, const PortStatistics &counters);

// The period of the monitor: SleepRead as an unsigned 16-bit number of
// milliseconds, 500 when that is 0.
int monitorPeriodMs(int32_t sleepRead);

}  // namespace pw::net
