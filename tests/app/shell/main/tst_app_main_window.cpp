// The minimal main window: first show, status line, canal menus, factory
// items, closing and Escape.
#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QStatusTipEvent>
#include <QToolButton>

#include "shell/main/command_line.h"
#include "shell/main/main_window.h"
#include "support/app_test_support.h"

// Each private slot runs as one QtTest case, with init before it and cleanup after it. Every case
// therefore gets fresh settings, a fresh simulated line and fresh scripted services, and builds
// its window only through makeWindow.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstShowOnTheDemoLine();
    void firstShowFollowsTheSettings();
    void firstRunWithoutAPort();
    void factoryItems();
    void clientModeGreysThePortItems();
    void canalMenusDriveTheCanal();
    void oneSensorItem();
    void hintsGoToPanelZero();
    void escapeAndClosing();

private:
    // Builds a window on the services returned by pw::services() and makes it their view and
    // polling target. The caller owns the window, and cleanup must point both back at the scripted
    // services before the window is destroyed.
    std::unique_ptr<pw::MainWindow> makeWindow();
    // Released last in cleanup, after the window and the line, so the window never runs without
    // its settings storage.
    std::unique_ptr<pwtest::TempSettings> settings_;
    // The line's path becomes the demo line path in init, so the first show opens COM1 on this
    // simulated line.
    std::unique_ptr<pwtest::SimLine> line_;
    std::unique_ptr<pwtest::ScriptedServices> s_;
    std::unique_ptr<pw::MainWindow> w_;
};

void TestMainWindow::init() {
    settings_ = std::make_unique<pwtest::TempSettings>();
    line_ = std::make_unique<pwtest::SimLine>(1);
    s_ = std::make_unique<pwtest::ScriptedServices>();
    // Reset on every init, so factoryItems leaving factory mode on cannot leak into the next case.
    pw::services().factoryMode = false;
    pw::services().demoLinePath = line_->path();  // COM1 stays on the line when the port paths are pushed
}

void TestMainWindow::cleanup() {
    // Only when the case built a window: close the canal and hand view and polling back to the
    // scripted services first, so the services never keep pointers into a destroyed window.
    if (w_) {
        pw::services().canal.close();
        pw::services().setView(&s_->view);
        pw::services().setPolling(&s_->polling);
        w_.reset();
    }
    // Cleared before the line that owns the path is released; the rest goes in reverse order of
    // init.
    pw::services().demoLinePath.clear();
    s_.reset();
    line_.reset();
    settings_.reset();
}

std::unique_ptr<pw::MainWindow> TestMainWindow::makeWindow() {
    auto w = std::make_unique<pw::MainWindow>(pw::services());
    // Registration follows construction because the polling target is the window's own session.
    pw::services().setView(w.get());
    pw::services().setPolling(&w->session());
    return w;
}

void TestMainWindow::firstShowOnTheDemoLine() {
    w_ = makeWindow();
    w_->show();
    // The first show runs its start-up steps during show(), so they are complete when show()
    // returns.
    QVERIFY(w_->firstShowDone());
    QCOMPARE(w_->windowTitle(), QString("  Phasewarden"));
    QCOMPARE(w_->size(), QSize(636, 449));
    // Panel 1 holds the canal text: a kind prefix, the port and the speed. DR goes with
    // CanalDirect here, RM with CanalRadio and VC with CanalVirtual in the cases below.
    QCOMPARE(w_->statusText(1), QString("DR-COM1:9600"));
    QCOMPARE(w_->findChild<QLabel *>("StatusPanel1")->property("textColor").value<QColor>(), pw::navyColor());
    QCOMPARE(w_->statusText(0), QString("Программа Phasewarden, версии ") + pw::programVersion());
    QCOMPARE(w_->statusText(2), QString(" "));
    // A working demo line raises no message at all.
    QVERIFY(s_->backend.messages.isEmpty());
    // Minimum pixel widths of panels 0 to 3, checked in index order.
    const int widths[4] = {260, 98, 100, 155};
    // The widths are minimums, and a panel is as wide as its text.
    for (int i = 0; i < 4; ++i) {
        auto *panel = w_->findChild<QLabel *>(QString("StatusPanel%1").arg(i));
        QVERIFY(panel->width() >= widths[i]);
        // Panel 0 is only held to its minimum; panels 1 to 3 must also fit their whole text.
        if (i > 0) QVERIFY(panel->width() >= panel->fontMetrics().horizontalAdvance(panel->text()));
    }
    // A longer canal text widens its panel instead of being cut.
    w_->setStatusText(1, "DR-COM10:115200", pw::navyColor());
    // QTRY_VERIFY keeps processing events while it retries, so a width set by a later layout pass
    // still counts.
    QTRY_VERIFY(w_->findChild<QLabel *>("StatusPanel1")->width() >=
                w_->findChild<QLabel *>("StatusPanel1")->fontMetrics().horizontalAdvance("DR-COM10:115200"));
    QVERIFY(w_->action("CanalDirect")->isChecked());
    QVERIFY(w_->action("RtsNone")->isChecked());
    QVERIFY(!w_->action("NetClient")->isChecked());
    QVERIFY(!w_->action("CanalModem")->isVisible());
    // Step 13: the library settings and the exchange log folder (0700).
    int32_t pause = -1;
    // Config option 2 reads back the pause: 0 with default settings, and 3 in
    // firstShowFollowsTheSettings after setIODelay(3).
    xSetDLLConfig(2, &pause);
    QCOMPARE(pause, 0);
    const QFileInfo dir(qEnvironmentVariable("XDG_STATE_HOME") + "/phasewarden");
    QVERIFY(dir.isDir());
    // The mask keeps only the four group and other read/write bits, so the owner's bits do not
    // matter and any group or other access fails the check.
    QCOMPARE(int(dir.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)), 0);
    // The progress label replaces LabelKV while a text is pushed.
    pw::services().ui.pushProgress("Поиск сервера...");
    QVERIFY(w_->findChild<QLabel *>("ActiveLabel")->isVisible());
    QVERIFY(!w_->findChild<QLabel *>("LabelKV")->isVisible());
    QCOMPARE(w_->findChild<QLabel *>("ActiveLabel")->text(), QString("Поиск сервера..."));
    // Popping the only pushed text hides the progress label again and brings LabelKV back.
    pw::services().ui.popProgress();
    QVERIFY(!w_->findChild<QLabel *>("ActiveLabel")->isVisible());
    QVERIFY(w_->findChild<QLabel *>("LabelKV")->isVisible());
}

void TestMainWindow::firstShowFollowsTheSettings() {
    // All of these settings are written before makeWindow, so the first show reads them rather
    // than the defaults.
    pw::Settings::setModeRTS(2);
    pw::Settings::setCanalType(2);
    pw::Settings::setLastAddress(0x2A);
    pw::Settings::setOneSensor(true);
    pw::Settings::setIODelay(3);
    w_ = makeWindow();
    w_->show();
    QVERIFY(w_->action("RtsDriver")->isChecked());
    QVERIFY(w_->action("RtsDriver")->font().bold());  // the submenu's default item
    QVERIFY(w_->action("CanalRadio")->isChecked());
    QVERIFY(w_->action("OneSensorItem")->isChecked());
    QCOMPARE(w_->action("OneSensorItem")->statusTip(), QString("Однократный запрос адреса"));
    QVERIFY(pw::services().ui.oneSensor());
    // The stored last address becomes the remembered address at start-up.
    QCOMPARE(pw::services().ui.rememberedAddress(), uint16_t(0x2A));
    QCOMPARE(w_->statusText(1), QString("RM-COM1:9600"));
    int32_t pause = -1;
    xSetDLLConfig(2, &pause);
    QCOMPARE(pause, 3);
    int32_t zero = 0;
    xSetDLLConfig(0, &zero);
}

void TestMainWindow::firstRunWithoutAPort() {
    // A path that cannot exist makes opening COM1 fail on the first show.
    pw::services().demoLinePath = "/nonexistent/ttyPW";
    w_ = makeWindow();
    w_->show();
    QCOMPARE(s_->backend.errors(), QStringList{"Phasewarden ERROR N2: COM1: Рабочий порт не обнаружен"});
    QCOMPARE(w_->statusText(1), QString("Порт не открыт"));
    // Red marks the failure, where a canal that opened shows navy in firstShowOnTheDemoLine.
    QCOMPARE(w_->findChild<QLabel *>("StatusPanel1")->property("textColor").value<QColor>(), pw::redColor());
}

void TestMainWindow::factoryItems() {
    w_ = makeWindow();
    // init left factory mode off, so the build item and its separator are hidden.
    QVERIFY(!w_->action("CfgBuild")->isVisible());
    QVERIFY(!w_->action("MenuConfigSeparator")->isVisible());
    // The first window is dropped and a new one built after the flag changes, because these items
    // are checked on a window constructed in factory mode.
    w_.reset();
    pw::services().factoryMode = true;
    w_ = makeWindow();
    QVERIFY(w_->action("CfgBuild")->isVisible());
    QVERIFY(w_->action("MenuConfigSeparator")->isVisible());
    // The flag is put back here as well as in init.
    pw::services().factoryMode = false;
}

void TestMainWindow::clientModeGreysThePortItems() {
    pw::Settings::setNetClient(true);
    // A name in the reserved .invalid domain never resolves, so client mode cannot reach a server.
    pw::Settings::setServerName("no-such-host.invalid");
    w_ = makeWindow();
    w_->show();
    QVERIFY(w_->action("NetClient")->isChecked());
    // In client mode the five port-related items are greyed, while the timeout item stays enabled.
    for (const char *name : {"MenuWorkPort", "MenuCanalSpeed", "MenuPortSpeed", "MenuOpenPort", "MenuUsedPorts"})
        QVERIFY2(!w_->action(name)->isEnabled(), name);
    QVERIFY(w_->action("MenuTimeOut")->isEnabled());
    // Switching the client off enables them and reopens the serial canal.
    s_->backend.clear();
    // Triggering the checked item turns client mode off, writes that to the settings (checked at
    // the end) and reopens COM1 as a direct canal.
    w_->action("NetClient")->trigger();
    QVERIFY(!w_->action("NetClient")->isChecked());
    for (const char *name : {"MenuWorkPort", "MenuCanalSpeed", "MenuPortSpeed", "MenuOpenPort", "MenuUsedPorts"})
        QVERIFY2(w_->action(name)->isEnabled(), name);
    QCOMPARE(w_->statusText(1), QString("DR-COM1:9600"));
    QVERIFY(!pw::Settings::netClient());
}

void TestMainWindow::canalMenusDriveTheCanal() {
    w_ = makeWindow();
    w_->show();
    w_->action("CanalRadio")->trigger();
    // Radio is stored as canal type 2, the same value that checks CanalRadio on start-up in
    // firstShowFollowsTheSettings.
    QCOMPARE(pw::Settings::canalType(), 2);
    QCOMPARE(w_->statusText(1), QString("RM-COM1:9600"));
    w_->action("CanalVirtual")->trigger();
    QCOMPARE(w_->statusText(1), QString("VC-COM1:9600"));
    w_->action("RtsSystem")->trigger();  // refused on a virtual canal
    QCOMPARE(s_->backend.errors(), QStringList{"Виртуальный COM канал не поддреживает управление RTS"});
    // The refused RTS choice leaves every item as it was: RTS stays at none and the canal stays
    // virtual.
    QVERIFY(w_->action("RtsNone")->isChecked());
    QVERIFY(!w_->action("RtsSystem")->isChecked());
    QVERIFY(w_->action("CanalVirtual")->isChecked());
    // The canal goes back to direct before the driver RTS mode is picked, so the choice is
    // accepted this time.
    w_->action("CanalDirect")->trigger();
    w_->action("RtsDriver")->trigger();
    // Driver RTS is stored as mode 2, matching setModeRTS(2) checking RtsDriver in
    // firstShowFollowsTheSettings.
    QCOMPARE(pw::Settings::modeRTS(), 2);
    QVERIFY(w_->action("RtsDriver")->isChecked());
    QCOMPARE(w_->statusText(1), QString("DR-COM1:9600"));
}

void TestMainWindow::oneSensorItem() {
    w_ = makeWindow();
    w_->show();
    // The item toggles: the first trigger turns one-sensor mode on in the settings and the UI
    // state, and the second turns it off. Its status tip follows the state.
    w_->action("OneSensorItem")->trigger();
    QVERIFY(pw::Settings::oneSensor());
    QVERIFY(pw::services().ui.oneSensor());
    QCOMPARE(w_->action("OneSensorItem")->statusTip(), QString("Однократный запрос адреса"));
    w_->action("OneSensorItem")->trigger();
    QVERIFY(!pw::Settings::oneSensor());
    QCOMPARE(w_->action("OneSensorItem")->statusTip(), QString("Постоянный запрос адреса"));
}

void TestMainWindow::hintsGoToPanelZero() {
    w_ = makeWindow();
    w_->show();
    QStatusTipEvent tip("Настроить последовательный порт");
    // A status tip event sent to the window lands in panel 0.
    QApplication::sendEvent(w_.get(), &tip);
    QCOMPARE(w_->statusText(0), QString("Настроить последовательный порт"));
    QStatusTipEvent none{QString()};
    QApplication::sendEvent(w_.get(), &none);
    // An empty tip puts the window's own hint back in panel 0 instead of leaving the panel blank.
    QCOMPARE(w_->statusText(0), w_->windowHint());
    QCOMPARE(w_->commandButton("MSetPort")->statusTip(), QString("Настроить последовательный порт"));
    QCOMPARE(w_->commandButton("ExitButton")->toolTip(), QString("Выход из программы (Esc)"));
}

void TestMainWindow::escapeAndClosing() {
    w_ = makeWindow();
    w_->show();
    // Key clicks only count once the window is active, so the case waits for activation before
    // sending any.
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    // This address reaches the settings only through a confirmed close, which the checks below
    // rely on.
    pw::services().ui.setRememberedAddress(0x33);
    // Escape with Ctrl held is ignored: no confirmation is asked.
    QTest::keyClick(w_.get(), Qt::Key_Escape, Qt::ControlModifier);
    QVERIFY(s_->backend.confirmsShown.isEmpty());
    QTest::keyClick(w_.get(), Qt::Key_Escape);  // unanswered: "Нет"
    QCOMPARE(s_->backend.confirmsShown.size(), 1);
    QCOMPARE(s_->backend.confirmsShown[0].first, QString("Завершить работу?"));
    QVERIFY(w_->isVisible());
    // Nothing is written while the window stays open, not even an empty value.
    QVERIFY(pw::Settings::readRaw("LastAddress") == std::nullopt);
    // Scripts the next confirmation to be answered yes, so the following Escape closes the window.
    s_->backend.answerConfirm(true);
    QTest::keyClick(w_.get(), Qt::Key_Escape);
    QVERIFY(!w_->isVisible());
    // The remembered 0x33 has been saved by the close.
    QCOMPARE(pw::Settings::lastAddress(), 0x33);
}

QTEST_MAIN(TestMainWindow)
#include "tst_app_main_window.moc"
