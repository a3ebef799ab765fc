/*
 * Builds what the journal viewer writes out: report lines framed by a title and single-space blank
 * lines, and a CSV file of the shown table. Cells are quoted only when needed, and the text is
 * encoded to Windows-1251.
 */
#include "journals/journal_report.h"

#include "shell/services/cp1251.h"
#include "shell/services/text.h"

namespace pw {

QString journalReportTitle(uint8_t journal, uint16_t address) {
    // The address is zero-padded to four hex digits, e.g. 0x1A gives "001A".
    return journalName(journal) + QStringLiteral(" датчика с адресом ") + QString::asprintf("%04X", address);
}

QStringList journalReportLines(uint8_t journal, uint16_t address, const QStringList &lines) {
    QStringList out{journalReportTitle(journal, address), QStringLiteral(" ")};
    out += lines;
    out << QStringLiteral(" ");
    return out;
}

// Example: a"b;c becomes "a""b;c", while abc passes through unchanged.
QString csvCell(const QString &cell) {
    const bool quote = cell.contains(QLatin1Char(';')) || cell.contains(QLatin1Char('"')) ||
                       cell.contains(QLatin1Char('\r')) || cell.contains(QLatin1Char('\n'));
    if (!quote) return cell;
    QString doubled = cell;
    doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QByteArray journalCsv(const QStringList &header, const QList<QStringList> &rows) {
    QString text;
    const auto row = [&](const QStringList &cells) {
        QStringList quoted;
        for (const QString &c : cells) quoted << csvCell(c);
        // Every row, the last one included, ends in CR LF.
        text += quoted.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    };
    row(header);
    for (const QStringList &r : rows) row(r);
    return toCp1251(text);
}

QString journalCsvName(uint8_t journal, uint16_t address) {
    // Journal 5 at address 0x1A gives "journal05_1A.csv"; addresses above 0xFF print more than two
    // digits.
    return QString::asprintf("journal%02d_%02X.csv", journal, address);
}

}  // namespace pw
