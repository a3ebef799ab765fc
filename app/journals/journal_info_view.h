// The journal information box's content, built from a JournalInfo: the
// rows the viewer's "  Инфо" box shows and the journal's time stamp. No
// widget.
//
// Any thread (pure functions).
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>

#include "io5309.h"

namespace pw {

struct JournalInfoView {
    // Caption and value, in the box's order; the last two rows are the
    // time-slice capacity and period (journal 1) or "Резерв" with their
    // values hidden.
    QList<QPair<QString, QString>> rows;
    bool periodRowsShown = false;
    QString time;  // the time stamp, short with milliseconds
};

JournalInfoView journalInfoView(const JournalInfo &info, uint8_t journal, uint16_t periodMinutes);

// "%.2d,%.2d,%.2d": days, hours and minutes of `minutes`.
QString capacityText(uint32_t minutes);

}  // namespace pw
