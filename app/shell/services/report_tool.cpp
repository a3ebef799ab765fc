/*
 * Collects the lines of a text report and sends them to one output. output() dispatches on the
 * mode: Save asks the Ui for a path and writes rich text from rtf::document or Windows-1251 text
 * from textBytes, while every other mode fills a QTextDocument and hands it to the Ui's print or
 * preview. The stored lines are cleared after each output, whatever its result, so callers refill
 * them before every output.
 */
#include "shell/services/report_tool.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QSaveFile>
#include <QTextDocument>

#include "shell/services/cp1251.h"
#include "shell/services/messages.h"
#include "shell/services/rtf_writer.h"
#include "shell/services/settings.h"
#include "shell/services/ui.h"

namespace pw {
namespace {
const QString kRtfFilter = QStringLiteral("RTF (*.rtf)");
const QString kTextFilter = QStringLiteral("Текст (*.txt)");
}  // namespace

ReportTool::ReportTool(Ui &ui) : ui_(ui) {}

QString ReportTool::saveCaption() { return QStringLiteral("Запись файла  в  формате  RTF "); }

QStringList ReportTool::saveFilters() { return {kRtfFilter, kTextFilter}; }

QByteArray ReportTool::textBytes(const QStringList &lines) {
    QByteArray out;
    // CR LF follows every line, including the last one, so an empty list gives an empty array.
    for (const QString &line : lines) out += toCp1251(line) + "\r\n";
    return out;
}

void ReportTool::fillDocument(QTextDocument &document, const QStringList &lines) {
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(10);
    document.setDefaultFont(font);
    document.setMetaInformation(QTextDocument::DocumentTitle, QString());
    // setPlainText makes one block per joined line, and an empty list gives an empty document.
    document.setPlainText(lines.join(QLatin1Char('\n')));
}

bool ReportTool::output(int mode) {
    bool done = false;
    // Only Save and Preview are tested for, so 2 and any unknown value such as 0 or 7 print.
    if (mode == Save)
        done = save();
    else
        done = print(mode == Preview);
    // This runs after a cancelled dialog or a failed write too, so the report has to be rebuilt
    // before trying again.
    clear();
    return done;
}

bool ReportTool::save() {
    const QString dir = Settings::reportDir();
    // Creates the report directory and its parents so the dialog can open there.
    QDir().mkpath(dir);
    // Passed by pointer so the Ui can hand back the filter the user picked, which the extension
    // check below reads.
    QString filter = kRtfFilter;
    const auto chosen = ui_.saveFileName(saveCaption(), dir, saveFilters(), &filter);
    if (!chosen) return false;
    // The name's extension decides; without one of ours the filter does,
    // and a name without any extension gets the filter's (rtf by default).
    QString path = *chosen;
    // Examples: "a.TXT" with the RTF filter gives text, "a" with the text filter becomes "a.txt",
    // and "a.doc" keeps its name and takes the filter's format without an added extension.
    const QString suffix = QFileInfo(path).suffix().toLower();
    bool text = filter == kTextFilter;
    if (suffix == QLatin1String("txt"))
        text = true;
    else if (suffix == QLatin1String("rtf"))
        text = false;
    else if (suffix.isEmpty())
        path += text ? QStringLiteral(".txt") : QStringLiteral(".rtf");

    const QByteArray bytes = text ? textBytes(lines_) : rtf::document(lines_);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // open, short write or commit leaves any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ui_.showError(msg::fileNotWritten(QDir::toNativeSeparators(path)));
        return false;
    }
    return true;
}

bool ReportTool::print(bool preview) {
    QTextDocument document;
    fillDocument(document, lines_);
    return preview ? ui_.preview(document) : ui_.print(document);
}

}  // namespace pw
