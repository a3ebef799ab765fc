/*
 * Implements the Ui service: message and confirmation boxes, value prompts with their conversions
 * and limits, the remembered device address, the progress text, the red input alert and window
 * placement. Each visible step is forwarded to the UiBackend, and each forwarding call does
 * nothing, or returns false, 0 or nothing, when no backend is set. Every prompt goes through the
 * private prompt(), which checks the returned text against its input kind; askNumber,
 * askAddressWith and askDataMask then turn that text into values. Calls share the remembered
 * address and its known flag, the progress stack and the alert generation counter that the restore
 * timer reads.
 */
#include "shell/services/ui.h"

#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstring>

#include "io5309.h"
#include "shell/services/clock.h"
#include "shell/services/messages.h"
#include "shell/services/settings.h"

namespace pw {

namespace prompts {
NumberPrompt pollingInterval() {
    NumberPrompt p{QStringLiteral("Введите интервал для чтения данных"), QStringLiteral("Интервал (ms)")};
    // Only the low 16 bits of the stored value become the preset: a stored 70000 shows as 4464.
    p.preset = static_cast<uint16_t>(Settings::readInt("SleepRead"));  // low 16 bits
    return p;
}
NumberPrompt passes() {
    NumberPrompt p{QStringLiteral("Введите количество проходов "), QStringLiteral("Количество проходов")};
    p.preset = Settings::buildPass();
    return p;
}
NumberPrompt adjustmentPeriod() {
    NumberPrompt p{QStringLiteral("Введите периодичность чтения "), QStringLiteral("Периодичность (ms)")};
    p.preset = Settings::buildSleep();
    return p;
}
NumberPrompt receiveTimeOut() {
    NumberPrompt p{QStringLiteral("Введите константу тайм-аута чтения"), QStringLiteral("Тайм-аут(ms)")};
    p.preset = Settings::timeOutConstant();
    return p;
}
NumberPrompt clockConstant() {
    NumberPrompt p{QStringLiteral("Введите константу калибровки RTC"), QStringLiteral("Константа")};
    p.preset = Settings::constantRTC();
    p.boldFont = false;
    return p;
}
}  // namespace prompts

// Returns the text of the first pair with that label name, so a duplicate name never shows its
// later text; empty when no pair matches.
QString DeviceInfoView::field(const QString &name) const {
    for (const auto &f : fields)
        if (f.first == name) return f.second;
    return {};
}

// Going through setView passes the view to the backend at construction as well.
Ui::Ui(UiBackend *backend, ShellView *view, Beeper *beeper) : backend_(backend), beeper_(beeper) { setView(view); }

void Ui::setView(ShellView *view) {
    view_ = view;
    if (backend_) backend_->setView(view);
}

// ---- messages ----

bool Ui::showMessage(MessageKind kind, const QString &text) {
    if (backend_) backend_->message(kind, cutMessage(text));
    // Only Info returns true, so a caller can end with "return showError(...)" to fail after
    // showing the message.
    return kind == MessageKind::Info;
}

bool Ui::showMessage(MessageKind kind, const QString &text, const QString &caption) {
    if (backend_) backend_->captionedMessage(kind, cutMessage(text), caption);
    return kind == MessageKind::Info;
}

bool Ui::showError(const QString &text) { return showMessage(MessageKind::Error, text); }
bool Ui::showInfo(const QString &text) { return showMessage(MessageKind::Info, text); }

void Ui::systemMessage(const QString &text) {
    if (backend_) backend_->systemMessage(text);
}

bool Ui::noAnswer(uint32_t address) { return showError(msg::noAnswer(address)); }
bool Ui::nothingAtSpeed(const QString &portName, uint32_t speed) {
    return showError(msg::nothingAtSpeed(portName, speed));
}
bool Ui::networkError(int systemError, const QString &serverName) {
    return showError(msg::networkError(systemError, serverName));
}
bool Ui::noOpenPort() { return showError(msg::noOpenPort()); }
bool Ui::badAddress() { return showError(msg::badAddress()); }
bool Ui::noFreePort() { return showError(msg::noFreePort()); }
bool Ui::wrongModuleModel(uint32_t address, uint32_t found, uint32_t expected) {
    return showError(msg::wrongModuleModel(address, found, expected));
}

bool Ui::confirm(const QString &question, const QString &caption) {
    return backend_ ? backend_->confirm(question, caption) : false;
}

bool Ui::confirm(Confirmation which) {
    switch (which) {
        case Confirmation::Exit:
            return confirm(QStringLiteral("Завершить работу?"), QStringLiteral("Выход из программы"));
        case Confirmation::ClearJournal:
            return confirm(QStringLiteral("Очистить журнал?"), QStringLiteral("Очистка журнала"));
        case Confirmation::AdjustAnother:
            return confirm(QStringLiteral("Подстроить еще один"), QStringLiteral("Продолжить подстройку"));
        case Confirmation::Destructive:
            return confirm(QStringLiteral("Действительно необходимо ?"),
                           QStringLiteral("Уничтожит настройку прибора !"));
    }
    return false;
}

// ---- prompts ----

std::optional<QString> Ui::prompt(const PromptRequest &request) {
    if (!backend_) return std::nullopt;
    // The backend calls inputAlert through this lambda each time a key release leaves a text the
    // kind does not accept.
    auto text = backend_->prompt(request, [this] { inputAlert(); });
    // The key check empties a text that its kind does not accept; an
    // accepted text has passed it.
    if (text && !text->isEmpty() && !inputAccepted(request.kind, *text)) {
        inputAlert();
        text = QString();
    }
    // An empty text is returned as it is: askNumber treats it as nothing entered, while
    // askAddressWith and askDataMask convert it and fall back to their defaults (a bad address,
    // mask 255).
    return text;
}

// The fallback 0xFFFF lies outside 0..0xFE, so a text that does not convert is reported as a bad
// address; "FFFFFFFF" converts to -1 and fails the lower bound instead.
int64_t Ui::addressValue(const QString &text) {
    const auto v = convertHex(text);
    return v ? static_cast<int64_t>(*v) : 0xFFFF;
}

// A converted value keeps only its low 16 bits: "12345" gives 0x2345.
uint16_t Ui::dataMaskValue(const QString &text) {
    const auto v = convertHex(text);
    return v ? static_cast<uint16_t>(*v) : 255;
}

// Worked example: "12.9" with the default range gives 12; text that is not a number counts as 0
// before the limits; "-5" with minimum 10 gives 10.
int64_t Ui::numberValue(const QString &text, const NumberPrompt &p) {
    bool ok = false;
    double real = text.trimmed().toDouble(&ok);  // C locale: '.' decimal point
    if (!ok || std::isnan(real)) real = 0;
    int64_t value;
    // Mend: clamp to the field's range instead of an undefined conversion.
    if (real <= static_cast<double>(p.fieldMin))
        value = p.fieldMin;
    else if (real >= static_cast<double>(p.fieldMax))
        value = p.fieldMax;
    else
        value = static_cast<int64_t>(std::trunc(real));
    // Minimum is applied before maximum, so when minimum exceeds maximum the maximum wins (minimum
    // 10, maximum 5 gives 5); the field range is applied last and always holds.
    if (value < p.minimum) value = p.minimum;
    if (p.maximum != 0 && value > p.maximum) value = p.maximum;
    if (value < p.fieldMin) value = p.fieldMin;
    if (value > p.fieldMax) value = p.fieldMax;
    return value;
}

bool Ui::askAddressWith(const QString &title, uint16_t &address, bool oneTimeRule) {
    // When a canal gate is set and refuses, the prompt is never shown.
    if (canal_ && !canal_->requireCanal()) return false;
    // The one-time rule: with one sensor and an address already entered, the remembered address is
    // returned without a prompt.
    if (oneTimeRule && oneSensor_ && addressKnown_) {
        address = remembered_;
        return true;
    }
    // The preset is the remembered address in upper-case hexadecimal without "$" (10 shows as
    // "A"); it is 1 until an address is entered.
    PromptRequest r{title, QStringLiteral("Адрес устройства (Hех)"), InputKind::Hex,
                    QString::number(remembered_, 16).toUpper()};
    const auto text = prompt(r);
    if (!text) return false;
    // The raw entry is kept, cut to 255 characters, even when it then proves to be a bad address.
    lastEntry_ = text->left(kMaxMessage);
    const int64_t value = addressValue(*text);
    // "FE" (254) is accepted; "FF" (255) is refused.
    if (value < 0 || value > 0xFE) {
        badAddress();
        return false;
    }
    // The accepted address becomes the next preset and the answer of the one-time rule.
    remembered_ = static_cast<uint16_t>(value);
    addressKnown_ = true;
    address = remembered_;
    return true;
}

bool Ui::askAddress(uint16_t &address) {
    return askAddressWith(QStringLiteral("Введите адрес устройства"), address, true);
}

bool Ui::askNewAddress(uint16_t &address) {
    // Always asked: the remembered address is one a device already has.
    return askAddressWith(QStringLiteral("Введите новый адрес устройства"), address, false);
}

bool Ui::askOldNewAddress(uint16_t &oldAddress, uint16_t &newAddress) {
    uint16_t a = 0, b = 0;
    // Neither prompt uses the one-time rule; the outputs are written only when both succeed, and
    // the remembered address ends as the new one.
    if (!askAddressWith(QStringLiteral("Введите старый адрес устройства"), a, false)) return false;
    if (!askAddressWith(QStringLiteral("Введите новый адрес устройства"), b, false)) return false;
    oldAddress = a;
    newAddress = b;
    return true;
}

// The widened range 0..4294967295 lets numberValue return any 32-bit unsigned value, so the
// callers' cast to uint32_t keeps it; negative entries become 0.
static NumberPrompt passwordPrompt(const QString &title) {
    NumberPrompt p{title, QStringLiteral("Цифровой пароль")};
    p.password = true;
    p.preset = 0;
    p.fieldMin = 0;
    p.fieldMax = 4294967295ll;
    return p;
}

bool Ui::askPassword(uint32_t &password, const QString &title) {
    const auto v = askNumber(passwordPrompt(title.isEmpty() ? QStringLiteral("Введите цифровой пароль") : title));
    if (!v) return false;
    password = static_cast<uint32_t>(*v);
    return true;
}

bool Ui::askOldNewPassword(uint32_t &oldPassword, uint32_t &newPassword) {
    const auto a = askNumber(passwordPrompt(QStringLiteral("Введите старый пароль доступа")));
    if (!a) return false;
    const auto b = askNumber(passwordPrompt(QStringLiteral("Введите новый пароль доступа")));
    if (!b) return false;
    oldPassword = static_cast<uint32_t>(*a);
    newPassword = static_cast<uint32_t>(*b);
    return true;
}

std::optional<int64_t> Ui::askNumber(const NumberPrompt &p) {
    // Number prompts accept only the Unsigned input kind, and the preset is shown in decimal.
    PromptRequest r{p.title, p.label, InputKind::Unsigned, QString::number(p.preset), p.password, p.boldFont};
    const auto text = prompt(r);
    if (!text) return std::nullopt;
    if (text->isEmpty()) return std::nullopt;  // nothing that converts was entered
    return numberValue(*text, p);
}

bool Ui::askDataMask(uint16_t &mask) {
    PromptRequest r{QStringLiteral("Установка маски чтения данных"), QStringLiteral("Маска чтения данных (hex)"),
                    InputKind::Hex, hex4(Settings::readDataMask())};
    const auto text = prompt(r);
    if (!text) return false;
    // A text that does not convert, including an empty one, yields mask 255 and still returns
    // true.
    mask = dataMaskValue(*text);
    return true;
}

uint32_t Ui::askPort() {
    // comGetFree fills at most 10 numbers; the loop also caps n at 10 in case it reports more.
    uint32_t ports[10] = {};
    const uint32_t n = comGetFree(ports, 10);
    QList<uint32_t> list;
    for (uint32_t i = 0; i < n && i < 10; ++i) list << ports[i];
    return backend_ ? backend_->choosePort(list) : 0;
}

uint32_t Ui::askSpeed(const QString &caption) {
    const PortHandle h = canal_ ? canal_->handle() : IO5309_INVALID_HANDLE;
    if (h == IO5309_INVALID_HANDLE) {
        noOpenPort();
        return 0;
    }
    static const uint32_t kSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    // The preset stays 1200 unless the port's current speed is one of the eight listed: a current
    // 14400 gives 1200.
    uint32_t preset = 1200;
    const uint32_t current = comGetSpeed(h);
    for (uint32_t s : kSpeeds)
        if (s == current) preset = s;
    return backend_ ? backend_->chooseSpeed(caption, preset) : 0;
}

void Ui::showDeviceInfo(const DeviceInfoView &info) {
    if (backend_) backend_->showDeviceInfo(info);
}

// ---- files and printing ----

std::optional<QString> Ui::saveFileName(const QString &caption, const QString &dir, const QStringList &filters,
                                        QString *selectedFilter) {
    if (!backend_) return std::nullopt;
    return backend_->saveFileName(caption, dir, filters, selectedFilter);
}

std::optional<QString> Ui::openFileName(const QString &caption, const QString &dir, const QString &filter) {
    if (!backend_) return std::nullopt;
    return backend_->openFileName(caption, dir, filter);
}

bool Ui::print(QTextDocument &document) { return backend_ ? backend_->print(document) : false; }
bool Ui::preview(QTextDocument &document) { return backend_ ? backend_->preview(document) : false; }

// ---- progress ----

QString Ui::readingDataText() { return QStringLiteral("Чтение данных..."); }
QString Ui::checkingWriteText() { return QStringLiteral("Проверка записи ..."); }

void Ui::pushProgress(const QString &text, bool replace) {
    // The stack decides, from replace, which text is shown.
    const QString shown = progress_.push(text, replace);
    if (view_) view_->showProgressText(shown);
}

void Ui::popProgress() {
    // When pop reports an entry left, the new top is shown; otherwise the progress text is hidden.
    if (progress_.pop()) {
        if (view_) view_->showProgressText(progress_.top());
    } else if (view_) {
        view_->hideProgressText();
    }
}

// ---- input alert ----

void Ui::inputAlert() {
    if (view_) {
        // The text is saved only when no alert is running, so a second alert within the wait does
        // not save "Неверный ввод" as the text to restore.
        if (!alertActive_) alertSavedText_ = view_->statusText(0);
        view_->setStatusText(0, QStringLiteral("Неверный ввод"), redColor());
    }
    alertActive_ = true;
    if (beeper_) beeper_->beep(3000, 50);
    // Each alert bumps the generation and only the latest alert's timer restores, so repeated
    // alerts keep the red text until the wait after the last one.
    const int generation = ++alertGeneration_;
    QTimer::singleShot(static_cast<int>(clock::wait(500)), [this, generation] {
        if (generation == alertGeneration_) endInputAlert();
    });
}

void Ui::endInputAlert() {
    // Restores once; a later call with no alert running leaves panel 0 alone.
    if (!alertActive_) return;
    alertActive_ = false;
    if (view_) view_->setStatusText(0, alertSavedText_, navyColor());
}

// ---- placement ----

QPoint Ui::dialogPosition(const QRect &main, const QSize &dialog, Placement placement) {
    switch (placement) {
        case Placement::Beside:
            return {main.left(), main.top() + 51};
        case Placement::Centred: {
            // Example: main width 800 and dialog width 301 give shift 249; a dialog wider than the
            // main window gives a negative shift.
            const int shift = (main.width() - dialog.width()) / 2;  // rounds toward zero
            return {main.left() + 7 + shift, main.top() + 186};
        }
        case Placement::Standard:
            break;
    }
    return {main.left() + 7, main.top() + 186};
}

void Ui::place(QWidget *window, Placement placement) const {
    if (!window || !view_) return;
    const QRect frame = view_->mainFrame();
    // A null frame leaves the window where it is.
    if (frame.isNull()) return;
    window->move(dialogPosition(frame, window->frameGeometry().size(), placement));
}

void Ui::place(QWidget *window, QPoint offset) const {
    if (!window || !view_) return;
    const QRect frame = view_->mainFrame();
    if (frame.isNull()) return;
    window->move(dialogPosition(frame, offset));
}

}  // namespace pw
