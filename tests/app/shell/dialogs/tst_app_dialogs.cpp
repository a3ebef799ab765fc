// The real message and prompt windows and the settings windows, driven offscreen.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "shell/dialogs/dialogs.h"
#include "shell/dialogs/settings_windows.h"
#include "shell/services/device_checks.h"
#include "shell/services/library_config.h"
#include "support/app_test_support.h"

namespace {

// Runs f on the next turn of the event loop, once the modal dialog is up.
void whenShown(QWidget *dialog, std::function<void()> f) {
    // A modal exec() blocks the caller, so a timer polls every 10 ms until the dialog is visible.
    // It then stops and frees itself after running f once.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, dialog, f] {
        if (!dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        f();
        // A failed check returns early: never leave the modal dialog open.
        if (auto *d = qobject_cast<QDialog *>(dialog); d && d->isVisible()) d->reject();
    });
    timer->start();
}

// A missing button makes QVERIFY2 fail and return before the click.
void click(QWidget *dialog, const char *name) {
    auto *b = dialog->findChild<QPushButton *>(name);
    QVERIFY2(b, name);
    QTest::mouseClick(b, Qt::LeftButton);
}

}  // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    // Each test gets fresh settings and a fresh backend through init(), and cleanup() tears them
    // down.
    void init();
    void cleanup();
    void messageWindow();
    void yesNo();
    void numberPromptRefusesLetters();
    void addressPromptAccepts();
    void promptIsAsWideAsItsTitle();
    void portPromptWithCom10();
    void speedPrompt();
    void deviceTypeWindow();
    void placementAgainstTheMainWindow();
    void dllConfigSavesWholeMilliseconds();
    void usedPortsWindow();
    void serialDeviceList();

private:
    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pw::WidgetBackend> backend_;
    pw::MemoryView view_;
    pw::CountingBeeper beeper_;
    pw::Ui ui_;
};

void TestDialogs::init() {
    settings_ = std::make_unique<pwtest::TempSettings>();
    backend_ = std::make_unique<pw::WidgetBackend>();
    ui_.setBackend(backend_.get());
    ui_.setView(&view_);
    ui_.setBeeper(&beeper_);
    beeper_.count = 0;
}

void TestDialogs::cleanup() {
    // The backend is detached from ui_ before it is destroyed, so ui_ never holds a pointer to a
    // deleted backend.
    ui_.setBackend(nullptr);
    backend_.reset();
    settings_.reset();
}

void TestDialogs::messageWindow() {
    // The same dialog object serves both the error and the info message, so both passes run
    // against d.
    auto *d = backend_->messageDialog();
    whenShown(d, [d] {
        QCOMPARE(d->windowTitle(), QString("Ошибка"));
        auto *label = d->findChild<QLabel *>("LabelMessage");
        QCOMPARE(label->text(), QString("Пароль не принят"));
        QCOMPARE(label->toolTip(), QString("Собщение об ошибке"));
        QCOMPARE(label->palette().color(QPalette::Window), QColor(Qt::red));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
        QVERIFY(label->font().bold());
        click(d, "vmOK");
    });
    // showError returns false and showInfo returns true once OK is clicked.
    QCOMPARE(ui_.showError("Пароль не принят"), false);
    whenShown(d, [d] {
        QCOMPARE(d->windowTitle(), QString("Сообщение"));
        QCOMPARE(d->findChild<QLabel *>("LabelMessage")->palette().color(QPalette::Window), pw::navyColor());
        QCOMPARE(d->findChild<QLabel *>("LabelMessage")->toolTip(), QString("Собщение о завершении операции"));
        click(d, "vmOK");
    });
    QCOMPARE(ui_.showInfo("Готово"), true);
}

void TestDialogs::yesNo() {
    auto *d = backend_->yesNoDialog();
    whenShown(d, [d] {
        QCOMPARE(d->windowTitle(), QString("Выход из программы"));
        QCOMPARE(d->findChild<QLabel *>("LabelWarning")->text(), QString("Завершить работу?"));
        // The confirmation has no close button, so only Yes or No can answer it.
        QVERIFY(!(d->windowFlags() & Qt::WindowCloseButtonHint));
        click(d, "ButtonYes");
    });
    QVERIFY(ui_.confirm(pw::Confirmation::Exit));
    whenShown(d, [d] { click(d, "ButtonNo"); });
    QVERIFY(!ui_.confirm(pw::Confirmation::Exit));
}

void TestDialogs::promptIsAsWideAsItsTitle() {
    auto *d = backend_->getDataDialog();
    int width = 0, needed = 0;
    whenShown(d, [&] {
        width = d->width();
        // The needed width is the title's advance in the MDI title-bar font. The dialog must be
        // wider than that.
        needed = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(d->windowTitle());
        click(d, "ExitButton");
    });
    uint16_t mask = 0;
    ui_.askDataMask(mask);  // "Установка маски чтения данных"
    QVERIFY(needed > 0);
    QVERIFY2(width > needed, qPrintable(QString("%1 <= %2").arg(width).arg(needed)));
}

void TestDialogs::numberPromptRefusesLetters() {
    auto *d = backend_->getDataDialog();
    // A hint is placed in panel 0 so the test can see it come back after the input alert.
    view_.setStatusText(0, "подсказка", pw::navyColor());
    bool checked = false;
    whenShown(d, [&] {
        QCOMPARE(d->windowTitle(), QString("Введите количество проходов "));
        QCOMPARE(d->findChild<QLabel *>("Label")->text(), QString("Количество проходов"));
        auto *edit = d->findChild<QLineEdit *>("InData");
        QCOMPARE(edit->text(), QString("100"));
        edit->clear();
        QTest::keyClicks(edit, "12");
        QCOMPARE(edit->text(), QString("12"));
        QTest::keyClicks(edit, "x");  // a letter: emptied, alert, beep
        QCOMPARE(edit->text(), QString());
        QCOMPARE(view_.panels[0], QString("Неверный ввод"));
        QCOMPARE(beeper_.count, 1);
        QTest::keyClicks(edit, "250");
        checked = true;
        click(d, "RunButton");
    });
    // Accepting the dialog gives the entered value as an int64_t.
    const auto v = ui_.askNumber(pw::prompts::passes());
    QVERIFY(checked);
    QVERIFY(v.has_value());
    QCOMPARE(*v, int64_t(250));
    // The alert text is temporary, and the hint must return to panel 0 within 2 s.
    QTRY_COMPARE_WITH_TIMEOUT(view_.panels[0], QString("подсказка"), 2000);
    // Cancel.
    whenShown(d, [d] { click(d, "ExitButton"); });
    // Cancelling gives an empty optional rather than a number.
    QVERIFY(!ui_.askNumber(pw::prompts::passes()).has_value());
    // The clock constant prompt: not bold.
    whenShown(d, [d] {
        QVERIFY(!d->findChild<QLineEdit *>("InData")->font().bold());
        click(d, "ExitButton");
    });
    ui_.askNumber(pw::prompts::clockConstant());
}

void TestDialogs::addressPromptAccepts() {
    auto *d = backend_->getDataDialog();
    whenShown(d, [d] {
        auto *edit = d->findChild<QLineEdit *>("InData");
        // The address prompt starts at "1" and reads its input as hex, so "fe" followed by Return
        // gives 0xFE.
        QCOMPARE(edit->text(), QString("1"));
        QCOMPARE(d->findChild<QLabel *>("Label")->text(), QString("Адрес устройства (Hех)"));
        edit->clear();
        QTest::keyClicks(edit, "fe");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    uint16_t a = 0;
    QVERIFY(ui_.askAddress(a));  // no canal service set: the address alone
    QCOMPARE(a, uint16_t(0xFE));
    // The password prompt echoes "*".
    whenShown(d, [d] {
        QCOMPARE(d->findChild<QLineEdit *>("InData")->echoMode(), QLineEdit::Password);
        click(d, "RunButton");
    });
    // p starts at 9, and accepting without typing anything overwrites it with 0.
    uint32_t p = 9;
    QVERIFY(ui_.askPassword(p));
    QCOMPARE(p, 0u);
}

void TestDialogs::portPromptWithCom10() {
    auto *d = backend_->portDialog();
    whenShown(d, [d] {
        QCOMPARE(d->windowTitle(), QString("Установка номера порта"));
        QCOMPARE(d->findChild<QLabel *>("LabelFor")->text(), QString("Номер COM порта"));
        auto *list = d->findChild<QListWidget *>("PortNumSelect");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QString("COM3"));
        QCOMPARE(list->currentRow(), 0);
        list->setCurrentRow(1);
        QCOMPARE(list->item(1)->text(), QString("COM10"));
        click(d, "RunButton");
    });
    // choosePort returns the chosen port number, 10 here, or 0 when cancelled.
    QCOMPARE(backend_->choosePort({3, 10}), 10u);
    whenShown(d, [d] { click(d, "ExitButton"); });
    QCOMPARE(backend_->choosePort({3, 10}), 0u);
}

void TestDialogs::speedPrompt() {
    auto *d = backend_->speedDialog();
    whenShown(d, [d] {
        QCOMPARE(d->windowTitle(), QString("Изменить скрость в канале"));
        auto *list = d->findChild<QListWidget *>("PortSpeedSelect");
        QCOMPARE(list->count(), 8);
        QCOMPARE(list->item(7)->text(), QString("115200"));
        // The list starts on the speed that was passed in. Row 4 is 19200.
        QCOMPARE(list->currentItem()->text(), QString("9600"));
        list->setCurrentRow(4);
        click(d, "RunButton");
    });
    QCOMPARE(backend_->chooseSpeed("Изменить скрость в канале", 9600), 19200u);
    whenShown(d, [d] {
        // 76600 is not in the list, so the selection falls on 1200.
        QCOMPARE(d->findChild<QListWidget *>("PortSpeedSelect")->currentItem()->text(), QString("1200"));
        click(d, "ExitButton");
    });
    QCOMPARE(backend_->chooseSpeed("x", 76600), 0u);
}

void TestDialogs::deviceTypeWindow() {
    // This block and the type code 0x7300 are passed as they are. The window must show the VX
    // group and hide the 5309 group.
    uint8_t m[32] = {0x02, 0x73, 1, 245, 0x39, 0x30, 8, 0, 0, 0, 4, 1, 1};
    auto *d = backend_->deviceTypeDialog();
    whenShown(d, [d] {
        QCOMPARE(d->windowTitle(), QString("Устройство сопряжения с объектом модели VX7302"));
        QVERIFY(d->findChild<QWidget *>("BoxTypeVXxx")->isVisible());
        QVERIFY(!d->findChild<QWidget *>("BoxType5309")->isVisible());
        QCOMPARE(d->findChild<QLabel *>("vxSerialNumber")->text(), QString("12345"));
        QCOMPARE(d->findChild<QLabel *>("vxPort")->text(), QString("1/1"));
        d->accept();
    });
    ui_.showDeviceInfo(pw::deviceInfoView(0x7300, m));
}

void TestDialogs::placementAgainstTheMainWindow() {
    // The dialog must sit where dialogPosition puts a Centred window of its own frame size against
    // this main-window frame.
    view_.frame = QRect(200, 100, 652, 480);
    auto *d = backend_->yesNoDialog();
    whenShown(d, [&] {
        const QPoint expected = pw::Ui::dialogPosition(view_.frame, d->frameGeometry().size(), pw::Placement::Centred);
        QCOMPARE(d->frameGeometry().topLeft(), expected);
        d->reject();
    });
    ui_.confirm("?", "x");
}

void TestDialogs::dllConfigSavesWholeMilliseconds() {
    pw::Settings::setEnableLog(1);
    pw::Settings::setIODelay(7);
    pw::DllConfigDialog d;
    d.show();
    QCOMPARE(d.windowTitle(), QString("Параметры IO"));
    auto *delay = d.findChild<QDoubleSpinBox *>("DllTransactionTimeouValue");
    auto *log = d.findChild<QCheckBox *>("EnableLogCheckBox");
    QCOMPARE(delay->value(), 7.0);
    QVERIFY(log->isChecked());
    QCOMPARE(delay->decimals(), 3);
    // 2.9 is stored as "2", so the fraction of a millisecond is dropped, not rounded.
    delay->setValue(2.9);
    log->setChecked(false);
    click(&d, "ButtonRun");
    QCOMPARE(pw::Settings::readRaw("IODelay").value_or(""), QString("2"));
    QCOMPARE(pw::Settings::readRaw("EnableLog").value_or(""), QString("0"));
    int32_t sent = -1;
    xSetDLLConfig(2, &sent);  // the library's ExchangePause read back
    QCOMPARE(sent, 2);
    QVERIFY(d.isVisible());  // the window stays open
    int32_t zero = 0;
    // Sets the library's pause back to 0, so other tests do not inherit it.
    xSetDLLConfig(0, &zero);
}

void TestDialogs::usedPortsWindow() {
    // COM4 starts unchecked and port 2 gets a path, so the window must show both.
    pw::Settings::setUseCom(4, false);
    pw::Settings::setPortPath(2, "/dev/ttyUSB7");
    pw::UsedComPortDialog d;
    d.show();
    QCOMPARE(d.windowTitle(), QString("COM Порты"));
    QVERIFY(d.findChild<QCheckBox *>("COM1")->isChecked());
    QVERIFY(!d.findChild<QCheckBox *>("COM4")->isChecked());
    QCOMPARE(d.findChild<QComboBox *>("PortPath2")->currentText(), QString("/dev/ttyUSB7"));
    // The first press after start-up clears all ten.
    auto *toggle = d.findChild<QPushButton *>("ButtonSelectAll");
    QCOMPARE(toggle->text(), QString("Выделить Все"));
    // The first press clears all ten boxes even though the button still offers to select all. The
    // second press checks them all and changes the button's text.
    click(&d, "ButtonSelectAll");
    QCOMPARE(toggle->text(), QString("Выделить Все"));
    for (int n = 1; n <= 10; ++n) QVERIFY(!d.findChild<QCheckBox *>(QString("COM%1").arg(n))->isChecked());
    click(&d, "ButtonSelectAll");
    QCOMPARE(toggle->text(), QString("Убрать Все"));
    for (int n = 1; n <= 10; ++n) QVERIFY(d.findChild<QCheckBox *>(QString("COM%1").arg(n))->isChecked());
    d.findChild<QCheckBox *>("COM5")->setChecked(false);
    d.findChild<QComboBox *>("PortPath3")->setEditText("/tmp/pw-test-port");
    // Saving writes the settings and also pushes them to the library, as comGetPortPath and
    // _IsComUsed show.
    click(&d, "ButtonSave");
    QVERIFY(!pw::Settings::useCom(5));
    QVERIFY(pw::Settings::useCom(4));
    QCOMPARE(pw::Settings::portPath(3), QString("/tmp/pw-test-port"));
    QCOMPARE(QString::fromLocal8Bit(comGetPortPath(3)), QString("/tmp/pw-test-port"));
    QCOMPARE(_IsComUsed(5), 0);
    QCOMPARE(_IsComUsed(4), 1);
    // Back to the defaults for the library.
    for (int n = 1; n <= 10; ++n) {
        pw::Settings::setUseCom(n, true);
        pw::Settings::setPortPath(n, QString());
    }
    pw::pushUsablePorts();
    pw::pushPortPaths();
}

void TestDialogs::serialDeviceList() {
    QTemporaryDir root;
    QDir(root.path()).mkpath("serial/by-id");
    // tty0 must be left out. The by-id link comes first, then ttyUSB, then ttyACM, then ttyS in
    // numeric order, so ttyS2 comes before ttyS10.
    for (const char *n : {"ttyS10", "ttyS2", "ttyUSB0", "ttyACM1", "tty0", "serial/by-id/usb-FTDI_A-if00"}) {
        QFile f(root.filePath(n));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QStringList list = pw::listSerialDevices(root.path());
    const QString r = root.path();
    QCOMPARE(list, (QStringList{r + "/serial/by-id/usb-FTDI_A-if00", r + "/ttyUSB0", r + "/ttyACM1", r + "/ttyS2",
                                r + "/ttyS10"}));
}

QTEST_MAIN(TestDialogs)
#include "tst_app_dialogs.moc"
