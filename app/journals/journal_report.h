// What the journal viewer writes out, without a window: the lines of a
// report (title, a blank, every line, a blank) and the CSV file of the
// table (Windows-1251, CR LF, ';', quoted where a cell needs it).
//
// Any thread (pure functions).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace pw {

// The journal name, " датчика с адресом " and the address in four hex digits.
QString journalReportTitle(uint8_t journal, uint16_t address);
// The title, " ", every line, " ".
QStringList journalReportLines(uint8_t journal, uint16_t address, const QStringList &lines);

// One CSV cell: quoted (with inner quotes doubled) when it holds ';', '"',
// CR or LF.
QString csvCell(const QString &cell);
// The header row and the rows, ';' between cells, CR LF after each row,
// in Windows-1251.
QByteArray journalCsv(const QStringList &header, const QList<QStringList> &rows);
// "journal<code:02>_<address:02X>.csv".
QString journalCsvName(uint8_t journal, uint16_t address);

}  // namespace pw
