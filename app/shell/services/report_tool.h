// The report tool: the lines of a text report (phase averages, journals)
// and its one output, saved as a file, printed or previewed. The document
// is emptied after every output, done or cancelled.
//
//     s_.report.clear();
//     s_.report.addLine(...);   // each line of the report
//     s_.report.output(ReportTool::Save);
//
// Save asks for the file (starting in the ReportDir setting) and writes it
// whole or not at all: rich text by our own writer, or Windows-1251 text
// with CR LF, as the chosen filter or the name's extension says. Print and
// preview show the lines in a fixed-pitch font with an empty title. The
// dialogs and the printer are the Ui backend's.
// Main thread only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QTextDocument;

namespace pw {

class Ui;

class ReportTool {
public:
    // 1 save, 2 print (as every mode other than 1 and 3), 3 preview.
    enum Mode { Save = 1, Print = 2, Preview = 3 };

    explicit ReportTool(Ui &ui);
    ReportTool(const ReportTool &) = delete;
    ReportTool &operator=(const ReportTool &) = delete;

    void clear() { lines_.clear(); }
    void addLine(const QString &line) { lines_.append(line); }
    const QStringList &lines() const { return lines_; }

    // Outputs the report, then clears it. True when a file was written or
    // the printer took the document; a failed write shows its message.
    bool output(int mode);

    // "Запись файла  в  формате  RTF ", the save dialog's caption.
    static QString saveCaption();
    // "RTF (*.rtf)", "Текст (*.txt)".
    static QStringList saveFilters();
    // The text form: each line in Windows-1251, ended by CR LF.
    static QByteArray textBytes(const QStringList &lines);
    // The printed form: the lines in a fixed-pitch font, no title.
    static void fillDocument(QTextDocument &document, const QStringList &lines);

private:
    bool save();
    bool print(bool preview);

    Ui &ui_;
    QStringList lines_;
};

}  // namespace pw
