// Messages, prompts, the progress stack, the input alert and placement
// through the scripted backend, plus the naming tables and message texts.
#include "shell/services/device_checks.h"
#include "shell/services/messages.h"
#include "shell/services/text.h"
#include "support/app_test_support.h"

using pw::InputKind;

class TestPrompts : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void inputKinds_data();
    void inputKinds();
    void messagesHaveTheirResultAndAreCut();
    void askAddressNeedsACanal();
    void askAddress_data();
    void askAddress();
    void askAddressCancelled();
    void oneTimeAddress();
    void oldAndNewAddressAlwaysAsks();
    void askNumberClampsToTheField_data();
    void askNumberClampsToTheField();
    void askNumberCancelledOrEmpty();
    void passwordPrompt();
    void dataMaskPrompt();
    void speedPromptWithoutCanal();
    void progressStack();
    void progressStackNeverOverflows();
    void progressShownInTheView();
    void inputAlert();
    void confirmations();
    void placement();
    void namingTables();
    void messageTexts();
    void deviceInfoViews();

private:
    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::ScriptedServices> s_;
    std::unique_ptr<pwtest::SimLine> line_;
    pw::Ui &ui() { return pw::services().ui; }
};

// Each test function, and each data row, gets fresh temporary settings and scripted services, so
// queued answers and the recorded prompts, messages and beeps never carry over between tests.
void TestPrompts::init() {
    settings_ = std::make_unique<pwtest::TempSettings>();
    s_ = std::make_unique<pwtest::ScriptedServices>();
}

// The scripted services are released first, then the simulated line, then the temporary settings.
void TestPrompts::cleanup() {
    s_.reset();
    line_.reset();
    settings_.reset();
}

// The kind column is a plain int that the test casts to InputKind. The hex rows show that the text
// "FFFFFFFF" is refused even though it has eight digits, a ninth digit is refused too, and a
// trailing blank is never stripped. The unsigned rows accept exactly up to 4294967295 (2^32 - 1)
// and refuse 4294967296, letters and a decimal point.
void TestPrompts::inputKinds_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("any") << 0 << "ёжик 12" << true;
    QTest::newRow("hex FE") << 1 << "FE" << true;
    QTest::newRow("hex lower") << 1 << "fe" << true;
    QTest::newRow("hex FFFFFFFF is -1") << 1 << "FFFFFFFF" << false;
    QTest::newRow("hex 9 digits") << 1 << "100000000" << false;
    QTest::newRow("hex letter") << 1 << "G" << false;
    QTest::newRow("hex blank") << 1 << "1 " << false;
    QTest::newRow("digits-dot") << 2 << "12.5" << true;
    QTest::newRow("digits-dot minus") << 2 << "-1" << false;
    QTest::newRow("unsigned") << 4 << "4294967295" << true;
    QTest::newRow("unsigned too big") << 4 << "4294967296" << false;
    QTest::newRow("unsigned letter") << 4 << "12a" << false;
    QTest::newRow("unsigned dot") << 4 << "1.5" << false;
}

void TestPrompts::inputKinds() {
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(pw::inputAccepted(static_cast<InputKind>(kind), text), accepted);
}

// showError returns false and showInfo returns true. Any text longer than 255 characters is cut to
// its first 255, so the 300 'я' become 255 of them. errors() and infos() filter the recorded
// messages by kind, and messages[2] is the third call.
void TestPrompts::messagesHaveTheirResultAndAreCut() {
    QCOMPARE(ui().showError("e"), false);
    QCOMPARE(ui().showInfo("i"), true);
    const QString longText(300, QChar(u'я'));
    ui().showError(longText);
    QCOMPARE(s_->backend.messages.size(), 3);
    QCOMPARE(s_->backend.messages[2].text, longText.left(255));
    QCOMPARE(s_->backend.errors(), (QStringList{"e", longText.left(255)}));
    QCOMPARE(s_->backend.infos(), QStringList{"i"});
    // With a caption of the caller's: the same result and cut.
    QCOMPARE(ui().showMessage(pw::MessageKind::Error, longText, "Ошибка"), false);
    QCOMPARE(ui().showMessage(pw::MessageKind::Info, "ok", "Готово"), true);
    QCOMPARE(s_->backend.messages[3].text, longText.left(255));
    QCOMPARE(s_->backend.messages[3].caption, QString("Ошибка"));
    QCOMPARE(s_->backend.messages[4].caption, QString("Готово"));
    QVERIFY(s_->backend.messages[0].caption.isEmpty());
}

// With no SimLine and no reopened canal, askAddress fails before showing any prompt and reports
// the missing channel as an error.
void TestPrompts::askAddressNeedsACanal() {
    uint16_t a = 0;
    QVERIFY(!ui().askAddress(a));
    QCOMPARE(s_->backend.errors(), QStringList{"В системе нет активных каналов связи"});
    QVERIFY(s_->backend.promptsShown.isEmpty());
}

// The accepted range is 0 to FE. FF and 100 are refused, and so is an empty answer. 100FE must be
// refused instead of being cut to 16 bits, because 0x100FE masked to 16 bits would be 0xFE and
// would pass.
void TestPrompts::askAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("address");
    QTest::newRow("FE") << "FE" << true << 0xFE;
    QTest::newRow("0") << "0" << true << 0;
    QTest::newRow("1a") << "1a" << true << 0x1A;
    QTest::newRow("FF") << "FF" << false << 0;
    QTest::newRow("100") << "100" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("100FE (no 16-bit wrap)") << "100FE" << false << 0;
}

void TestPrompts::askAddress() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(int, address);
    // askAddress needs an open canal, so each row builds a simulated line and reopens the canal on
    // it.
    line_ = std::make_unique<pwtest::SimLine>();
    QVERIFY(pw::services().canal.reopen());
    // The remembered address is the prompt's preset, so 0x2B must show as "2B".
    ui().setRememberedAddress(0x2B);
    s_->backend.answerPrompt(text);
    uint16_t a = 0;
    QCOMPARE(ui().askAddress(a), accepted);
    QCOMPARE(s_->backend.promptsShown.size(), 1);
    const pw::PromptRequest &r = s_->backend.promptsShown[0];
    QCOMPARE(r.title, QString("Введите адрес устройства"));
    QCOMPARE(r.label, QString("Адрес устройства (Hех)"));
    QCOMPARE(r.kind, InputKind::Hex);
    QCOMPARE(r.preset, QString("2B"));  // hexadecimal, no leading zeros
    if (accepted) {
        QCOMPARE(int(a), address);
        QCOMPARE(int(ui().rememberedAddress()), address);
        QVERIFY(ui().addressKnown());
        QVERIFY(s_->backend.errors().isEmpty());
    } else {
        // A refused answer gives the range error and leaves the remembered address at its earlier
        // 0x2B.
        QCOMPARE(s_->backend.errors(), QStringList{"Адрес введен неверно. Возможный диапазон 0-FE (нех)"});
        QCOMPARE(int(ui().rememberedAddress()), 0x2B);
    }
}

// Cancelling is not an error. askAddress returns false, leaves the caller's value at 7 and records
// no message at all.
void TestPrompts::askAddressCancelled() {
    line_ = std::make_unique<pwtest::SimLine>();
    QVERIFY(pw::services().canal.reopen());
    s_->backend.cancelPrompt();
    uint16_t a = 7;
    QVERIFY(!ui().askAddress(a));
    QCOMPARE(a, uint16_t(7));
    QVERIFY(s_->backend.messages.isEmpty());
}

// In one-sensor mode, the first askAddress prompts and remembers the answer. Later calls return
// the remembered address without a prompt, which the unchanged promptsShown count shows. Switching
// the mode off makes every call prompt again.
void TestPrompts::oneTimeAddress() {
    line_ = std::make_unique<pwtest::SimLine>();
    QVERIFY(pw::services().canal.reopen());
    ui().setOneSensor(true);
    s_->backend.answerPrompt("5");
    uint16_t a = 0;
    QVERIFY(!ui().addressKnown());
    QVERIFY(ui().askAddress(a));  // the first command asks
    const int asked = s_->backend.promptsShown.size();
    QCOMPARE(asked, 1);
    QCOMPARE(a, uint16_t(5));
    QVERIFY(ui().askAddress(a));  // the second does not
    QCOMPARE(s_->backend.promptsShown.size(), asked);
    QCOMPARE(a, ui().rememberedAddress());
    // Off again: it asks every time.
    ui().setOneSensor(false);
    s_->backend.answerPrompt("6");
    QVERIFY(ui().askAddress(a));
    QCOMPARE(a, uint16_t(6));
    QCOMPARE(s_->backend.promptsShown.size(), asked + 1);
}

// Even in one-sensor mode with an address already known, askOldNewAddress shows two prompts, old
// then new, and the new address becomes the remembered one.
void TestPrompts::oldAndNewAddressAlwaysAsks() {
    line_ = std::make_unique<pwtest::SimLine>();
    QVERIFY(pw::services().canal.reopen());
    ui().setOneSensor(true);
    s_->backend.answerPrompt("3");
    uint16_t a = 0;
    QVERIFY(ui().askAddress(a));
    // clear() empties the recorded prompts, so indices 0 and 1 below refer to the old/new pair
    // only.
    s_->backend.clear();
    s_->backend.answerPrompt("10");
    s_->backend.answerPrompt("11");
    uint16_t o = 0, n = 0;
    QVERIFY(ui().askOldNewAddress(o, n));
    QCOMPARE(o, uint16_t(0x10));
    QCOMPARE(n, uint16_t(0x11));
    QCOMPARE(s_->backend.promptsShown.size(), 2);
    QCOMPARE(s_->backend.promptsShown[0].title, QString("Введите старый адрес устройства"));
    QCOMPARE(s_->backend.promptsShown[1].title, QString("Введите новый адрес устройства"));
    QCOMPARE(ui().rememberedAddress(), uint16_t(0x11));
}

// A maximum of 0 means no upper bound. The result is clamped to the int32 range even then, so
// 4294967295 comes back as 2147483647, while 5 with minimum 10 becomes 10 and 500 with maximum 300
// becomes 300.
void TestPrompts::askNumberClampsToTheField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("minimum");
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("plain") << "250" << qint64(0) << qint64(0) << qint64(250);
    QTest::newRow("below minimum") << "5" << qint64(10) << qint64(0) << qint64(10);
    QTest::newRow("above maximum") << "500" << qint64(0) << qint64(300) << qint64(300);
    QTest::newRow("maximum 0 = none") << "4000000" << qint64(0) << qint64(0) << qint64(4000000);
    QTest::newRow("beyond int32: clamped") << "4294967295" << qint64(0) << qint64(0) << qint64(2147483647);
    QTest::newRow("int32 max") << "2147483647" << qint64(0) << qint64(0) << qint64(2147483647);
}

void TestPrompts::askNumberClampsToTheField() {
    QFETCH(QString, text);
    QFETCH(qint64, minimum);
    QFETCH(qint64, maximum);
    QFETCH(qint64, expected);
    // The row's bounds are written onto a copy of the polling-interval prompt, so its title, label
    // and preset are still checked below. With fresh settings that preset is 500.
    pw::NumberPrompt p = pw::prompts::pollingInterval();
    p.minimum = minimum;
    p.maximum = maximum;
    s_->backend.answerPrompt(text);
    const auto v = ui().askNumber(p);
    QVERIFY(v.has_value());
    QCOMPARE(qint64(*v), expected);
    const pw::PromptRequest &r = s_->backend.promptsShown.last();
    QCOMPARE(r.kind, InputKind::Unsigned);
    QCOMPARE(r.title, QString("Введите интервал для чтения данных"));
    QCOMPARE(r.label, QString("Интервал (ms)"));
    QCOMPARE(r.preset, QString("500"));
}

// A cancelled prompt and an empty answer both give no value, and neither one beeps.
void TestPrompts::askNumberCancelledOrEmpty() {
    s_->backend.cancelPrompt();
    QVERIFY(!ui().askNumber(pw::prompts::passes()).has_value());
    s_->backend.answerPrompt("");
    QVERIFY(!ui().askNumber(pw::prompts::passes()).has_value());
    // A text the key check refuses is emptied with the alert.
    s_->backend.answerPrompt("12a");
    QVERIFY(!ui().askNumber(pw::prompts::passes()).has_value());
    QCOMPARE(s_->beeper.count, 1);
    // The prompts' own texts and presets.
    pw::Settings::setSleepRead(0x12345);  // preset: the low 16 bits
    QCOMPARE(pw::prompts::pollingInterval().preset, qint64(0x2345));
    QCOMPARE(pw::prompts::passes().title, QString("Введите количество проходов "));
    QCOMPARE(pw::prompts::adjustmentPeriod().label, QString("Периодичность (ms)"));
    QCOMPARE(pw::prompts::receiveTimeOut().title, QString("Введите константу тайм-аута чтения"));
    QCOMPARE(pw::prompts::clockConstant().preset, qint64(78693226));
    QVERIFY(!pw::prompts::clockConstant().boldFont);
}

// The password prompt accepts the full 32-bit range, is marked as a password field and is preset
// to "0". An optional second argument replaces its title.
void TestPrompts::passwordPrompt() {
    s_->backend.answerPrompt("4294967295");
    uint32_t p = 0;
    QVERIFY(ui().askPassword(p));
    QCOMPARE(p, 4294967295u);
    const pw::PromptRequest &r = s_->backend.promptsShown.last();
    QCOMPARE(r.title, QString("Введите цифровой пароль"));
    QCOMPARE(r.label, QString("Цифровой пароль"));
    QVERIFY(r.password);
    QCOMPARE(r.preset, QString("0"));
    s_->backend.answerPrompt("1");
    QVERIFY(ui().askPassword(p, "Пароль на очистку журнала"));
    QCOMPARE(s_->backend.promptsShown.last().title, QString("Пароль на очистку журнала"));
    // askOldNewPassword uses the two queued answers in order, old first.
    s_->backend.answerPrompt("11");
    s_->backend.answerPrompt("22");
    uint32_t o = 0, n = 0;
    QVERIFY(ui().askOldNewPassword(o, n));
    QCOMPARE(o, 11u);
    QCOMPARE(n, 22u);
}

// The preset is four uppercase hex digits, so 0xA5 shows as "00A5". The answer may go above 8
// bits, for example 0x1F3.
void TestPrompts::dataMaskPrompt() {
    pw::Settings::setReadDataMask(0xA5);
    s_->backend.answerPrompt("1F3");
    uint16_t m = 0;
    QVERIFY(ui().askDataMask(m));
    QCOMPARE(m, uint16_t(0x1F3));
    QCOMPARE(s_->backend.promptsShown.last().preset, QString("00A5"));
    QCOMPARE(s_->backend.promptsShown.last().title, QString("Установка маски чтения данных"));
    // dataMaskValue falls back to 255 for unreadable or empty text.
    QCOMPARE(pw::Ui::dataMaskValue("zz"), uint16_t(255));
    QCOMPARE(pw::Ui::dataMaskValue(""), uint16_t(255));
}

// Without an open COM port, askSpeed returns 0, reports the error and never shows the speed
// prompt.
void TestPrompts::speedPromptWithoutCanal() {
    QCOMPARE(ui().askSpeed("Установить скорость COM порта"), 0u);
    QCOMPARE(s_->backend.errors(), QStringList{"Нет открытого COM порта"});
    QVERIFY(s_->backend.speedPromptsShown.isEmpty());
}

// push returns the text it stored. With replace set, it overwrites the top without raising the
// depth. pop returns true only while entries remain: from depth 2 the first pop gives true, the
// next gives false at depth 0, and further pops stay at 0.
void TestPrompts::progressStack() {
    pw::ProgressStack st;
    QCOMPARE(st.depth(), 0);
    QCOMPARE(st.push("a", false), QString("a"));
    QCOMPARE(st.depth(), 1);
    st.push("b", false);
    QCOMPARE(st.top(), QString("b"));
    st.push("c", true);  // replaces the top
    QCOMPARE(st.depth(), 2);
    QCOMPARE(st.top(), QString("c"));
    QVERIFY(st.pop());
    QCOMPARE(st.top(), QString("a"));
    QVERIFY(!st.pop());
    QVERIFY(!st.pop());  // never below 0
    QCOMPARE(st.depth(), 0);
    // A replacing push at depth 0 writes entry 0 and leaves the depth at 0.
    st.push("zero", true);  // replace at depth 0 uses entry 0
    QCOMPARE(st.entry(0), QString("zero"));
    QCOMPARE(st.depth(), 0);
}

// Once the depth reaches kEntries - 1, further pushes overwrite the top instead of growing the
// stack. Pushes 1 to 14 stay at entries 1 to 14, push 40 ends as the top, and entry 16 reads
// empty. Twenty pops still stop at depth 0, and a pushed text is cut to 255 characters.
void TestPrompts::progressStackNeverOverflows() {
    pw::ProgressStack st;
    for (int i = 1; i <= 40; ++i) st.push(QString::number(i), false);
    QCOMPARE(st.depth(), pw::ProgressStack::kEntries - 1);
    QCOMPARE(st.top(), QString("40"));  // the top was replaced, nothing written past it
    QCOMPARE(st.entry(14), QString("14"));
    QCOMPARE(st.entry(16), QString());  // out of range reads empty
    for (int i = 0; i < 20; ++i) st.pop();
    QCOMPARE(st.depth(), 0);
    st.push(QString(400, 'x'), false);
    QCOMPARE(st.top().size(), 255);
}

// Each push shows its text in the view. After the three pushes here, a single popProgress hides
// the progress and leaves the depth at 0.
void TestPrompts::progressShownInTheView() {
    ui().pushProgress(pw::Ui::readingDataText(), true);
    QVERIFY(s_->view.progressVisible);
    QCOMPARE(s_->view.progressText, QString("Чтение данных..."));
    ui().pushProgress("Поиск сервера...");
    QCOMPARE(s_->view.progressText, QString("Поиск сервера..."));
    ui().pushProgress(pw::Ui::checkingWriteText(), true);
    QCOMPARE(s_->view.progressText, QString("Проверка записи ..."));
    ui().popProgress();
    QVERIFY(!s_->view.progressVisible);
    QCOMPARE(ui().progress().depth(), 0);
}

// The alert writes "Неверный ввод" in red into status panel 0 and beeps at 3000 Hz for 50 ms.
// Later, after the waits, it puts back the panel's earlier text and colour.
void TestPrompts::inputAlert() {
    s_->view.setStatusText(0, "подсказка", pw::navyColor());
    ui().inputAlert();
    QCOMPARE(s_->view.panels[0], QString("Неверный ввод"));
    QCOMPARE(s_->view.colors[0], pw::redColor());
    QCOMPARE(s_->beeper.count, 1);
    QCOMPARE(s_->beeper.lastHz, 3000);
    QCOMPARE(s_->beeper.lastMs, 50);
    ui().inputAlert();  // a second alert keeps the text to restore
    // Each alert records a 500 ms wait. The second alert must not save "Неверный ввод" as the text
    // to restore, or the hint would be lost.
    QCOMPARE(pwtest::Waits::list(), (std::vector<uint32_t>{500, 500}));
    // The restore happens asynchronously, so the test polls for up to 2000 ms. After that,
    // alertActive is false.
    QTRY_COMPARE_WITH_TIMEOUT(s_->view.panels[0], QString("подсказка"), 2000);
    QCOMPARE(s_->view.colors[0], pw::navyColor());
    QVERIFY(!ui().alertActive());
}

// Only one answer is queued. The first confirm gets true, and the second, left unanswered, gets
// false. confirmsShown records every call as a (text, caption) pair in call order, so the last two
// calls count even though their results are ignored.
void TestPrompts::confirmations() {
    s_->backend.answerConfirm(true);
    QVERIFY(ui().confirm(pw::Confirmation::Exit));
    QVERIFY(!ui().confirm(pw::Confirmation::ClearJournal));  // unanswered: "Нет"
    ui().confirm(pw::Confirmation::AdjustAnother);
    ui().confirm(pw::Confirmation::Destructive);
    const auto &c = s_->backend.confirmsShown;
    QCOMPARE(c.size(), 4);
    QCOMPARE(c[0], qMakePair(QString("Завершить работу?"), QString("Выход из программы")));
    QCOMPARE(c[1], qMakePair(QString("Очистить журнал?"), QString("Очистка журнала")));
    QCOMPARE(c[2], qMakePair(QString("Подстроить еще один"), QString("Продолжить подстройку")));
    QCOMPARE(c[3], qMakePair(QString("Действительно необходимо ?"), QString("Уничтожит настройку прибора !")));
}

// The main window is at (100, 50) and is 652 wide. Standard puts a 300x120 dialog at the corner
// plus (7, 186). Centred adds (652 - 300) / 2 = 176, and for a width of 301 it adds 351 / 2 = 175.
// Beside gives the corner plus (0, 51). The dialog height does not change y.
void TestPrompts::placement() {
    const QRect main(100, 50, 652, 480);
    QCOMPARE(pw::Ui::dialogPosition(main, QSize(300, 120), pw::Placement::Standard), QPoint(107, 236));
    QCOMPARE(pw::Ui::dialogPosition(main, QSize(300, 120), pw::Placement::Centred), QPoint(107 + 176, 236));
    QCOMPARE(pw::Ui::dialogPosition(main, QSize(301, 120), pw::Placement::Centred), QPoint(107 + 175, 236));
    // Wider than the main window: the division rounds toward zero.
    QCOMPARE(pw::Ui::dialogPosition(main, QSize(655, 120), pw::Placement::Centred), QPoint(107 - 1, 236));
    // For a width of 655, (652 - 655) / 2 = -3 / 2 is -1, because the division truncates toward
    // zero.
    QCOMPARE(pw::Ui::dialogPosition(main, QSize(300, 120), pw::Placement::Beside), QPoint(100, 101));
    // By an offset from the main window's corner.
    QCOMPARE(pw::Ui::dialogPosition(main, QPoint(0, 51)), QPoint(100, 101));
    QCOMPARE(pw::Ui::dialogPosition(main, QPoint(7, 186)), QPoint(107, 236));
    // place positions a real widget at the view frame's top-left plus the offset, using the same
    // rule as the point form of dialogPosition.
    QWidget window;
    ui().place(&window, QPoint(7, 186));
    QCOMPARE(window.pos(), s_->view.frame.topLeft() + QPoint(7, 186));
}

// An unknown device type gets a fallback name. Journal codes 8 and 16 get the bad-code text while
// 1 and 15 are named, and an unknown canal type (7) gets an empty tag.
void TestPrompts::namingTables() {
    QCOMPARE(pw::deviceTypeName(0x5309), QString("Измерительный преобразователь цифровой"));
    QCOMPARE(pw::deviceTypeName(0x7302), QString("Дискретный ввод:8 каналов,4 счетчика"));
    QCOMPARE(pw::deviceTypeName(0x7320), QString("Указатель положения автотрансформатора"));
    QCOMPARE(pw::deviceTypeName(0x7351), QString("Неизвестное устройство"));
    QCOMPARE(pw::journalName(1), QString("Журнал накопления временных срезов"));
    QCOMPARE(pw::journalName(15), QString("Журнал корректировки времени"));
    QCOMPARE(pw::journalName(8), QString("Неверный код журнала"));
    QCOMPARE(pw::journalName(16), QString("Неверный код журнала"));
    QCOMPARE(pw::canalTypeTag(1), QString("DR"));
    QCOMPARE(pw::canalTypeTag(2), QString("RM"));
    QCOMPARE(pw::canalTypeTag(3), QString("MD"));
    QCOMPARE(pw::canalTypeTag(4), QString("NP"));
    QCOMPARE(pw::canalTypeTag(241), QString("VC"));
    QCOMPARE(pw::canalTypeTag(7), QString());
}

// Addresses print as two uppercase hex digits (0x0A as "0A", 1 as "01"). Models and model numbers
// print in hex (0x24 as "24"). The config error pads the address to four digits ("0005"). The
// double space in nothingAtSpeed is part of the expected text.
void TestPrompts::messageTexts() {
    using namespace pw::msg;
    QCOMPARE(noAnswer(0x0A), QString("Устройство c адресом 0A (Hex) - не ответило"));
    QCOMPARE(modelNotSupported(0x5309, 0x24), QString("Устройство модели 5309-24 данную функцию не поддерживает"));
    QCOMPARE(curveNotSupported(0x5309, 0x17), QString("Данная модификация модели 5309-17 не имеет поддержки кривой"));
    QCOMPARE(wrongModuleModel(1, 0x5309, 0x7302),
             QString("Устройство c адресом 01 модель серии 5309, необходимо 7302"));
    QCOMPARE(nothingAtSpeed("COM1", 9600), QString("В канале COM1  на скорости 9600 устройства не обнаружены"));
    QCOMPARE(networkError(2, "srv"), QString("На компьютере (srv) отсутствует поддержка сервера"));
    QCOMPARE(networkError(53, "srv"), QString("Компьютер с именем (srv) не найден"));
    QCOMPARE(networkError(50, "srv"), QString("Сетевой канал не активизирован"));
    // The check is that the character just before "OM" in the no-free-port text is U+0421, not a
    // Latin C.
    QCOMPARE(noFreePort().at(noFreePort().indexOf("OM") - 1), QChar(0x0421));  // the Cyrillic С of "СOM"
    QCOMPARE(openFailed(2, "COM1", "Рабочий порт не обнаружен"),
             QString("Phasewarden ERROR N2: COM1: Рабочий порт не обнаружен"));
    QCOMPARE(journalReadError(4), QString("Ошибка чтения:Журнал аварийных ситуаций"));
    QCOMPARE(configReadError(0x7310, 5), QString("Ошибка чтения конфигурации:Устройство 7310, Адрес:0005"));
    QCOMPARE(writeReadMismatch("Уставки"), QString("Уставки: Запись и чтение не адекватны"));
    QCOMPARE(newAddress(0x12), QString("Датчик ответивший на адрес FF получил новый адрес 12"));
}

// A SensorType is copied into a 32-byte record. Model 0x5309 gives the transducer view, where
// Version 3 and Revision 1 show as "3.1" and CurveIsYes 1 shows as "Да".
void TestPrompts::deviceInfoViews() {
    uint8_t rec[32] = {};
    SensorType t{};
    t.Model = 0x5309;
    t.ModelNumber = 0x17;
    t.Version = 3;
    t.Revision = 1;
    t.CurveIsYes = 1;
    t.SerialNumber = 4242;
    t.ImpKWh = 10000;
    std::memcpy(rec, &t, 32);
    auto v = pw::deviceInfoView(0x5309, rec);
    QVERIFY(v.transducer);
    QCOMPARE(v.caption, QString("Измерительный цифровой преобразователь серии 5309"));
    QCOMPARE(v.field("Model"), QString("5309"));
    QCOMPARE(v.field("ModelNumber"), QString("17"));
    QCOMPARE(v.field("ModelRevision"), QString("3.1"));
    QCOMPARE(v.field("CurveIsYes"), QString("Да"));
    QCOMPARE(v.field("SerialNumber"), QString("4242"));
    QCOMPARE(v.field("ImpKWh"), QString("10000"));
    // A module record: 0x7302, versions 1 and 245, serial 12345.
    uint8_t m[32] = {0x02, 0x73, 1, 245, 0x39, 0x30, 8, 0, 0, 0, 4, 1, 1};
    // The type argument 0x7300 picks the module view. The model shown, 7302, comes from the record
    // itself.
    v = pw::deviceInfoView(0x7300, m);
    QVERIFY(!v.transducer);
    QCOMPARE(v.caption, QString("Устройство сопряжения с объектом модели VX7302"));
    QCOMPARE(v.field("vxModel"), QString("7302"));
    QCOMPARE(v.field("vxSoftVersion"), QString("245"));
    QCOMPARE(v.field("vxSerialNumber"), QString("12345"));
    QCOMPARE(v.field("vxAmountDIn"), QString("8"));
    QCOMPARE(v.field("vxAmountDCount"), QString("4"));
    QCOMPARE(v.field("vxPort"), QString("1/1"));
}

QTEST_MAIN(TestPrompts)
#include "tst_app_prompts.moc"
