/*
 * Carries out the scripted answers: each dialog call first records what it was asked in a
 * shown-list, then takes the next queued answer. An empty queue gives the cancelling value (false,
 * nullopt or 0). errors() and infos() filter the one message log by kind. clear() empties the
 * records but leaves queued answers in place, so a script can span several clears.
 */
#include "support/scripted_backend.h"

#include <QPrinter>
#include <QTextDocument>

namespace pw {

QStringList ScriptedBackend::errors() const {
    QStringList out;
    for (const auto &m : messages)
        if (m.kind == MessageKind::Error) out << m.text;
    return out;
}

QStringList ScriptedBackend::infos() const {
    QStringList out;
    for (const auto &m : messages)
        if (m.kind == MessageKind::Info) out << m.text;
    return out;
}

// Only the records are emptied; answers queued with answerPrompt and the like stay queued.
void ScriptedBackend::clear() {
    messages.clear();
    promptsShown.clear();
    confirmsShown.clear();
    portListsShown.clear();
    speedPromptsShown.clear();
    deviceInfos.clear();
    systemMessages.clear();
    fileDialogsShown.clear();
    printJobs.clear();
}

bool ScriptedBackend::confirm(const QString &question, const QString &caption) {
    confirmsShown.append({question, caption});
    return confirms_.isEmpty() ? false : confirms_.dequeue();
}

std::optional<QString> ScriptedBackend::prompt(const PromptRequest &request, const std::function<void()> &) {
    promptsShown.append(request);
    return prompts_.isEmpty() ? std::nullopt : prompts_.dequeue();
}

uint32_t ScriptedBackend::choosePort(const QList<uint32_t> &ports) {
    portListsShown.append(ports);
    if (ports_.isEmpty()) return 0;
    const uint32_t p = ports_.dequeue();
    // A queued port that was not offered counts as no choice; queuing 3 against ports {1, 2}
    // returns 0.
    return ports.contains(p) ? p : 0;
}

uint32_t ScriptedBackend::chooseSpeed(const QString &caption, uint32_t preset) {
    speedPromptsShown.append({caption, preset});
    return speeds_.isEmpty() ? 0 : speeds_.dequeue();
}

// Shared by both file dialogs. An empty queue and a queued nullopt both cancel. A queued filter
// overwrites the caller's only when it is non-empty.
std::optional<QString> ScriptedBackend::fileAnswer(QString *selectedFilter) {
    if (files_.isEmpty()) return std::nullopt;
    const auto answer = files_.dequeue();
    if (!answer) return std::nullopt;
    if (selectedFilter && !answer->second.isEmpty()) *selectedFilter = answer->second;
    return answer->first;
}

std::optional<QString> ScriptedBackend::saveFileName(const QString &caption, const QString &dir,
                                                     const QStringList &filters, QString *selectedFilter) {
    // The caller's preset filter is copied into the record before fileAnswer may overwrite it
    // through the same pointer.
    fileDialogsShown.append({true, caption, dir, filters, selectedFilter ? *selectedFilter : QString()});
    return fileAnswer(selectedFilter);
}

std::optional<QString> ScriptedBackend::openFileName(const QString &caption, const QString &dir,
                                                     const QString &filter) {
    fileDialogsShown.append({false, caption, dir, QStringList{filter}, QString()});
    return fileAnswer(nullptr);
}

bool ScriptedBackend::printTo(QTextDocument &document, bool preview) {
    // The job is recorded before any answer is taken, so a cancelled print still appears in
    // printJobs.
    printJobs.append({preview, document.toPlainText(), document.defaultFont()});
    if (printers_.isEmpty()) return false;
    const auto path = printers_.dequeue();
    if (!path) return false;
    // Renders to the queued path as PDF; success is judged from the printer's state after print().
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(*path);
    printer.setDocName(QString());
    document.print(&printer);
    return printer.printerState() != QPrinter::Error;
}

}  // namespace pw
