// Operation messages and input dialogs: the one service through
// which every window reports results and asks for small inputs.
//
// The logic (texts, the address state, conversions and limits, the
// progress stack, the input alert, placement) lives here; the windows that
// show it are behind UiBackend: WidgetBackend shows the real dialogs,
// ScriptedBackend answers from a script and collects what was shown, so
// tests run without a display. Main thread only.
#pragma once

#include <QList>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

#include "shell/services/interfaces.h"
#include "shell/services/progress_stack.h"
#include "shell/services/text.h"

class QTextDocument;
class QWidget;

namespace pw {

enum class MessageKind { Error, Info };

// What the value prompt TGetData shows.
struct PromptRequest {
    QString title;
    QString label;
    InputKind kind = InputKind::Any;
    QString preset;
    bool password = false;  // echo "*"
    bool boldFont = true;   // the clock constant prompt shows a regular font
};

// A number prompt: the value is the text as a real number, truncated, then
// raised to minimum and (when maximum is not 0) lowered to maximum. Mend:
// the result is also clamped to the field's own range, so no conversion is
// undefined and no setting wraps.
struct NumberPrompt {
    QString title;
    QString label;
    int64_t maximum = 0;  // 0 = no maximum
    int64_t minimum = 0;
    int64_t preset = 0;
    bool password = false;
    bool boldFont = true;
    int64_t fieldMin = std::numeric_limits<int32_t>::min();
    int64_t fieldMax = std::numeric_limits<int32_t>::max();
};

// The value prompts that take a number.
namespace prompts {
NumberPrompt pollingInterval();   // SleepRead
NumberPrompt passes();            // BuildPass
NumberPrompt adjustmentPeriod();  // BuildSleep
NumberPrompt receiveTimeOut();    // TimeOutConstant
NumberPrompt clockConstant();     // ConstantRTC
}  // namespace prompts

// The device information window's content (TfmDeviceType).
struct DeviceInfoView {
    bool transducer = true;  // BoxType5309 shown, else BoxTypeVXxx
    QString caption;
    QList<QPair<QString, QString>> fields;  // label name -> text
    QString field(const QString &name) const;
};

// The confirmations.
enum class Confirmation { Exit, ClearJournal, AdjustAnother, Destructive };

// Window placement, relative to the main window.
enum class Placement {
    Standard,  // (main left + 7, main top + 186)
    Centred,   // prompts and the confirmation: centred horizontally
    Beside,    // beside the status area: (main left, main top + 51)
};

class UiBackend {
public:
    virtual ~UiBackend() = default;
    // TVideoMessage, modal. The text is already cut to 255 characters.
    virtual void message(MessageKind kind, const QString &text) = 0;
    // TYesNo: true only when "Да" was pressed.
    virtual bool confirm(const QString &question, const QString &caption) = 0;
    // TGetData: the accepted text, or nothing on cancel. onRejected is
    // called when a key release leaves a text its kind does not accept
    // (the field is then emptied).
    virtual std::optional<QString> prompt(const PromptRequest &request, const std::function<void()> &onRejected) = 0;
    // TGetPortNum: the chosen port number, 0 on cancel.
    virtual uint32_t choosePort(const QList<uint32_t> &ports) = 0;
    // TGetSpeed: the chosen speed, 0 on cancel; preset is in the list.
    virtual uint32_t chooseSpeed(const QString &caption, uint32_t preset) = 0;
    // TfmDeviceType, modal.
    virtual void showDeviceInfo(const DeviceInfoView &info) = 0;
    // A plain system message box, no caption ("Inavalid Speed").
    virtual void systemMessage(const QString &text) = 0;
    // The main window, for placement; may be null.
    virtual void setView(ShellView *) {}

    // TVideoMessage with a caption of the caller's ("Ошибка" boxes of the
    // device windows). The text is already cut to 255 characters.
    virtual void captionedMessage(MessageKind kind, const QString &text, const QString &caption) = 0;
    // The file dialogs: the chosen path, or nothing on cancel. filters are
    // "Name (*.ext)" entries; selectedFilter, when given, comes in as the
    // preset and goes out as the filter chosen.
    virtual std::optional<QString> saveFileName(const QString &caption, const QString &dir, const QStringList &filters,
                                                QString *selectedFilter) = 0;
    virtual std::optional<QString> openFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    // The print dialog, then the document on the printer chosen; false when
    // cancelled or nothing was printed.
    virtual bool print(QTextDocument &document) = 0;
    // The print preview (which can print); true when it printed.
    virtual bool preview(QTextDocument &document) = 0;
};

class Ui {
public:
    explicit Ui(UiBackend *backend = nullptr, ShellView *view = nullptr, Beeper *beeper = nullptr);

    void setBackend(UiBackend *backend) { backend_ = backend; }
    void setView(ShellView *view);
    void setBeeper(Beeper *beeper) { beeper_ = beeper; }
    void setCanal(CanalGate *canal) { canal_ = canal; }
    UiBackend *backend() const { return backend_; }
    ShellView *view() const { return view_; }

    // ---- messages ----
    bool showError(const QString &text);  // false
    bool showInfo(const QString &text);   // true
    bool showMessage(MessageKind kind, const QString &text);
    // The message box with a caption of the caller's instead of the kind's.
    bool showMessage(MessageKind kind, const QString &text, const QString &caption);
    void systemMessage(const QString &text);

    // Ready-made messages: each shows its text and returns its result.
    bool noAnswer(uint32_t address);
    bool nothingAtSpeed(const QString &portName, uint32_t speed);
    bool networkError(int systemError, const QString &serverName);
    bool noOpenPort();
    bool badAddress();
    bool noFreePort();
    bool wrongModuleModel(uint32_t address, uint32_t found, uint32_t expected);

    bool confirm(const QString &question, const QString &caption);
    bool confirm(Confirmation which);

    // ---- prompts ----
    // AskAddress: RequireCanal, the one-time rule, then the prompt. A bad
    // entry shows "Адрес введен неверно..." and counts as cancelled.
    bool askAddress(uint16_t &address);
    bool askNewAddress(uint16_t &address);
    bool askOldNewAddress(uint16_t &oldAddress, uint16_t &newAddress);
    bool askPassword(uint32_t &password, const QString &title = QString());
    bool askOldNewPassword(uint32_t &oldPassword, uint32_t &newPassword);
    std::optional<int64_t> askNumber(const NumberPrompt &prompt);
    bool askDataMask(uint16_t &mask);
    // TGetPortNum over the free ports (comGetFree, 10): port or 0.
    uint32_t askPort();
    // TGetSpeed: "Нет открытого COM порта" and 0 without a canal.
    uint32_t askSpeed(const QString &caption);
    void showDeviceInfo(const DeviceInfoView &info);

    // ---- files and printing ----
    // Nothing without a backend.
    std::optional<QString> saveFileName(const QString &caption, const QString &dir, const QStringList &filters,
                                        QString *selectedFilter = nullptr);
    std::optional<QString> openFileName(const QString &caption, const QString &dir, const QString &filter);
    bool print(QTextDocument &document);
    bool preview(QTextDocument &document);

    // Address prompt state (process-wide).
    uint16_t rememberedAddress() const { return remembered_; }
    void setRememberedAddress(uint16_t address) { remembered_ = address; }
    bool addressKnown() const { return addressKnown_; }
    // Back to the start-up state (the address not known yet); for tests.
    void forgetAddress() { addressKnown_ = false; }
    void setOneSensor(bool on) { oneSensor_ = on; }
    bool oneSensor() const { return oneSensor_; }
    QString lastEntry() const { return lastEntry_; }

    // ---- progress text ----
    static QString readingDataText();    // "Чтение данных..."
    static QString checkingWriteText();  // "Проверка записи ..."
    void pushProgress(const QString &text, bool replace = false);
    void popProgress();
    const ProgressStack &progress() const { return progress_; }

    // ---- input alert ----
    // Panel 0 red "Неверный ввод", a 3000 Hz 50 ms beep, and after 500 ms
    // the previous text comes back in navy (on a timer; the caller is not blocked).
    void inputAlert();
    bool alertActive() const { return alertActive_; }
    void endInputAlert();  // restore now (the timer calls it)

    // ---- placement ----
    static QPoint dialogPosition(const QRect &mainFrame, const QSize &dialog, Placement placement);
    void place(QWidget *window, Placement placement) const;
    // By an offset from the main window's top left corner: (0, 51) beside
    // the status area, (7, 186) the usual place of a device window.
    static QPoint dialogPosition(const QRect &mainFrame, QPoint offset) { return mainFrame.topLeft() + offset; }
    void place(QWidget *window, QPoint offset) const;

    // Conversions of the prompts, usable alone.
    static int64_t addressValue(const QString &text);    // "$"+text, 0xFFFF when it does not convert
    static uint16_t dataMaskValue(const QString &text);  // "$"+text, 255 when it does not convert
    static int64_t numberValue(const QString &text, const NumberPrompt &prompt);

private:
    bool askAddressWith(const QString &title, uint16_t &address, bool oneTimeRule);
    std::optional<QString> prompt(const PromptRequest &request);

    UiBackend *backend_ = nullptr;
    ShellView *view_ = nullptr;
    Beeper *beeper_ = nullptr;
    CanalGate *canal_ = nullptr;

    uint16_t remembered_ = 1;
    bool addressKnown_ = false;
    bool oneSensor_ = false;
    QString lastEntry_;

    ProgressStack progress_;
    bool alertActive_ = false;
    QString alertSavedText_;
    int alertGeneration_ = 0;
};

}  // namespace pw
