#include "support/scripted_backend.h"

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

void ScriptedBackend::clear() {
    messages.clear();
    promptsShown.clear();
    confirmsShown.clear();
    portListsShown.clear();
    speedPromptsShown.clear();
    deviceInfos.clear();
    systemMessages.clear();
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
    return ports.contains(p) ? p : 0;
}

uint32_t ScriptedBackend::chooseSpeed(const QString &caption, uint32_t preset) {
    speedPromptsShown.append({caption, preset});
    return speeds_.isEmpty() ? 0 : speeds_.dequeue();
}

}  // namespace pw
