// A UiBackend that answers from a script and collects what was shown, so
// tests drive the messages and prompts (and every window that uses them)
// without a display. Unanswered prompts cancel, unanswered confirmations
// answer "Нет". Main thread only.
#pragma once

#include <QList>
#include <QQueue>
#include <QString>
#include <optional>

#include "shell/services/ui.h"

namespace pw {

class ScriptedBackend : public UiBackend {
public:
    struct Shown {
        MessageKind kind;
        QString text;
        QString caption;  // empty: the kind's own
    };

    // ---- the script ----
    void answerPrompt(const QString &text) { prompts_.enqueue(text); }
    void cancelPrompt() { prompts_.enqueue(std::nullopt); }
    void answerConfirm(bool yes) { confirms_.enqueue(yes); }
    void answerPort(uint32_t port) { ports_.enqueue(port); }
    void answerSpeed(uint32_t speed) { speeds_.enqueue(speed); }

    // ---- what was shown ----
    QList<Shown> messages;
    QList<PromptRequest> promptsShown;
    QList<QPair<QString, QString>> confirmsShown;  // question, caption
    QList<QList<uint32_t>> portListsShown;
    QList<QPair<QString, uint32_t>> speedPromptsShown;  // caption, preset
    QList<DeviceInfoView> deviceInfos;
    QStringList systemMessages;
    QStringList errors() const;
    QStringList infos() const;
    void clear();

    // UiBackend
    void message(MessageKind kind, const QString &text) override { messages.append({kind, text, QString()}); }
    void captionedMessage(MessageKind kind, const QString &text, const QString &caption) override {
        messages.append({kind, text, caption});
    }
    bool confirm(const QString &question, const QString &caption) override;
    std::optional<QString> prompt(const PromptRequest &request, const std::function<void()> &onRejected) override;
    uint32_t choosePort(const QList<uint32_t> &ports) override;
    uint32_t chooseSpeed(const QString &caption, uint32_t preset) override;
    void showDeviceInfo(const DeviceInfoView &info) override { deviceInfos.append(info); }
    void systemMessage(const QString &text) override { systemMessages.append(text); }

private:
    QQueue<std::optional<QString>> prompts_;
    QQueue<bool> confirms_;
    QQueue<uint32_t> ports_;
    QQueue<uint32_t> speeds_;
};

// A view that keeps the status panels and the progress label in memory.
class MemoryView : public ShellView {
public:
    QString panels[4];
    QColor colors[4];
    QString progressText;
    bool progressVisible = false;
    QRect frame{100, 50, 652, 480};

    void setStatusText(int panel, const QString &text, const QColor &color) override {
        if (panel < 0 || panel > 3) return;
        panels[panel] = text;
        colors[panel] = color;
    }
    QString statusText(int panel) const override { return panel >= 0 && panel < 4 ? panels[panel] : QString(); }
    void showProgressText(const QString &text) override {
        progressText = text;
        progressVisible = true;
    }
    void hideProgressText() override { progressVisible = false; }
    QRect mainFrame() const override { return frame; }
    QWidget *dialogParent() override { return nullptr; }
};

// A speaker that counts.
class CountingBeeper : public Beeper {
public:
    int count = 0;
    int lastHz = 0, lastMs = 0;
    void beep(int hz, int ms) override {
        ++count;
        lastHz = hz;
        lastMs = ms;
    }
};

}  // namespace pw
