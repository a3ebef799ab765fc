// The discrete input module windows on the simulated line, offscreen: the
// module check, cyclic reading and its stop, the bounce reply by program
// version, the version gate, counter reset, configuration write and its
// mismatch, the journal (normal and emergency), the mask read-back, the
// clock write, fixed data and the test window; the discovery opens the
// window on a double click.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <string>

#include "devsim/modules/discrete_input.h"
#include "io5309_protocol.h"
#include "modules/discrete_input/discrete_input_window.h"
#include "modules/discrete_input/module_journal_windows.h"
#include "modules/engine/status_indicator.h"
#include "modules/modules.h"
#include "shell/discovery/find_device_window.h"
#include "shell/main/main_window.h"
#include "shell/services/menu_items.h"
#include "shell/services/messages.h"
#include "support/app_test_support.h"

using namespace pw;

namespace {
// Address of the module most tests open; the module(), framesOf() and open() helpers use it unless
// given another address.
constexpr uint16_t kModule = 0x11;  // the demo line's 7302, program version 245

QPushButton *buttonOf(QWidget &w, const char *name) {
    auto *b = w.findChild<QPushButton *>(QLatin1String(name));
    if (!b) qFatal("no button %s", name);
    return b;
}

QString labelText(QWidget &w, const QString &name) {
    auto *l = w.findChild<QLabel *>(name);
    return l ? l->text() : QStringLiteral("<none>");
}

// Runs a click that starts a job of the window and waits for its end.
bool clickAndWait(ModuleDialog &w, QPushButton *button) {
    // The spy is in place before the click, so a job that ends during the click is still seen. The
    // limit is 20 seconds.
    QSignalSpy ended(&w, &ModuleDialog::jobEnded);
    button->click();
    return ended.wait(20000);
}
}  // namespace

// Each slot gets fresh settings and services. startLine defaults to the demo profile, and helpers
// that take an address let a test use several modules on one line.
class TestDiscreteInput : public QObject {
    Q_OBJECT

    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::ScriptedServices> services_;
    std::unique_ptr<pwtest::SimLine> line_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;

    void startLine(devsim::LineProfile p = devsim::demoProfile()) {
        line_ = std::make_unique<pwtest::SimLine>(1, std::move(p));
        canal_ = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
        QVERIFY(canal_ != IO5309_INVALID_HANDLE);
        comSetTimeOutConstant(canal_, 80);
    }
    devsim::Line &line() { return line_->line(); }
    // Null when no device is at the address or it is not a discrete input module.
    devsim::DiscreteInputModule *module(uint8_t address = kModule) {
        return dynamic_cast<devsim::DiscreteInputModule *>(line().device(address));
    }
    // Counts the journal frames with this command sent to the given address. Clear the journal
    // first to count a single job.
    size_t framesOf(uint8_t command, uint8_t address = kModule) {
        const auto frames = line().journal();
        return static_cast<size_t>(std::count_if(frames.begin(), frames.end(), [&](const devsim::ReceivedFrame &f) {
            return f.command == command && f.address == address;
        }));
    }
    // A false result from openModule means the window refused at once. Otherwise the first
    // openingEnded carries the result, with a 10 second limit.
    bool open(DiscreteInputWindow &w, uint16_t address = kModule) {
        QSignalSpy ended(&w, &ModuleWindow::openingEnded);
        if (!w.openModule(canal_, address)) return false;
        return ended.wait(10000) && ended.first().first().toBool();
    }
    // Starts the reading and waits for n readings shown.
    bool poll(DiscreteInputWindow &w, int n = 1) {
        // readingShown signals gather in the spy while the loop waits. Each wait returns on the
        // next signal, so the loop ends once n readings have arrived, or fails after any 10
        // seconds without one.
        QSignalSpy shown(&w, &DiscreteInputWindow::readingShown);
        buttonOf(w, "RunDInButton")->click();
        while (shown.count() < n)
            if (!shown.wait(10000)) return false;
        return true;
    }
    QStringList errors() const { return services_->backend.errors(); }

private slots:
    void init() {
        settings_ = std::make_unique<pwtest::TempSettings>();
        services_ = std::make_unique<pwtest::ScriptedServices>();
    }
    void cleanup() {
        if (canal_ != IO5309_INVALID_HANDLE) comCloseDevice(canal_);
        canal_ = IO5309_INVALID_HANDLE;
        line_.reset();
        services_.reset();
        settings_.reset();
    }

    void wrongModuleDoesNotOpen() {
        startLine();
        DiscreteInputWindow w(services());
        // Address 0x10 answers as a different module type. The error names both the type found and
        // the type expected, and the window stays hidden.
        QVERIFY(!open(w, 0x10));  // the 7301
        QVERIFY(!w.isVisible());
        QCOMPARE(errors().size(), 1);
        QVERIFY(errors().first().contains(QStringLiteral("7301")));
        QVERIFY(errors().first().contains(QStringLiteral("7302")));
        services_->backend.clear();
        QVERIFY(!open(w, 0x44));  // nobody there
        QCOMPARE(errors(), QStringList{msg::noAnswer(0x44)});
    }

    void opensWithItsIdentityAndPausesPolling() {
        startLine();
        // The shell's polling is marked as running so the test can see the window pause it on open
        // and resume it on close.
        services_->polling.running = true;
        DiscreteInputWindow w(services());
        QVERIFY(open(w));
        QVERIFY(w.isVisible());
        QCOMPARE(w.windowTitle(), QStringLiteral("Дискретный ввод:8 каналов,4 счетчика"));
        QCOMPARE(labelText(w, "LabelMC"), QStringLiteral("VX"));
        QCOMPARE(labelText(w, "LabelTypeMC"), QStringLiteral("7302"));
        // The version label joins the hard and soft versions of the demo module with a dot.
        QCOMPARE(labelText(w, "LabelVersion"), QStringLiteral("1.245"));
        QCOMPARE(labelText(w, "LabelSN"), QStringLiteral("7302"));
        QVERIFY(!services_->polling.running);
        w.close();
        QVERIFY(services_->polling.running);  // resumed as the window closed
    }

    void pollingShowsInputsAndCounters() {
        startLine();
        // Input n is bit n − 1, so 0x05 drives inputs 1 and 3. Going on to 0x85 raises bit 7,
        // which is input 8, and counter 1 counts that rise.
        module()->setInputs(0x05);
        module()->setInputs(0x85);  // input 8 rises: counter 1 counts
        DiscreteInputWindow w(services());
        QVERIFY(open(w));
        QVERIFY(poll(w));
        QCOMPARE(buttonOf(w, "RunDInButton")->text(), QStringLiteral("Останов"));
        QCOMPARE(services_->view.panels[2], QStringLiteral("ВХ 7302"));
        QCOMPARE(w.findChild<StatusIndicator *>(di::inputName(1))->look(), Look::Active);
        QCOMPARE(w.findChild<StatusIndicator *>(di::inputName(2))->look(), Look::Off);
        QCOMPARE(w.findChild<StatusIndicator *>(di::inputName(8))->look(), Look::Active);
        QCOMPARE(labelText(w, "CountN1"), QStringLiteral("1"));
        QVERIFY(buttonOf(w, "VideoTNButton")->isEnabled());
        // The status panel is set after a pass ends, so the check retries until it shows the Ok
        // text for address 11.
        QTRY_COMPARE(services_->view.panels[3], QStringLiteral("Чтение: Адрес 11 Ok"));
        module()->setInputs(0x05);
        module()->setInputs(0x85);
        QSignalSpy shown(&w, &DiscreteInputWindow::readingShown);
        QTRY_COMPARE_WITH_TIMEOUT(labelText(w, "CountN1"), QStringLiteral("2"), 10000);

        // Stopping clears panels 2 and 3 to a single space, blanks the counters and disables
        // VideoTNButton again.
        buttonOf(w, "RunDInButton")->click();
        QCOMPARE(buttonOf(w, "RunDInButton")->text(), QStringLiteral("Читать"));
        QCOMPARE(services_->view.panels[2], QStringLiteral(" "));
        QCOMPARE(services_->view.panels[3], QStringLiteral(" "));
        QCOMPARE(labelText(w, "CountN1"), QString());
        QVERIFY(!buttonOf(w, "VideoTNButton")->isEnabled());
    }

    // A live module (the demo's): inputs change and counters count while
    // the window reads.
    void liveModuleCounts() {
        // live=1 lets the simulated module change its inputs and count on its own while the window
        // reads.
        startLine(pwtest::lineProfile("vx7302 11 9600 hard=1 soft=245 serial=7302 live=1\n"));
        DiscreteInputWindow w(services());
        QVERIFY(open(w));
        QVERIFY(poll(w));
        QTRY_VERIFY_WITH_TIMEOUT(labelText(w, "CountN4").toInt() >= 2, 10000);  // input 5 at 2 Hz
        QTRY_VERIFY_WITH_TIMEOUT(w.findChild<StatusIndicator *>(di::inputName(5))->look() == Look::Active, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(w.findChild<StatusIndicator *>(di::inputName(5))->look() == Look::Off, 5000);
        w.close();
        // Closing the window stops the reading.
        QVERIFY(!w.polling());
    }

    // A stop while an exchange waits for its (late) reply returns when that
    // exchange ends, and no frame follows.
    void stopMidPassReturnsWithinOneExchange() {
        startLine();
        DiscreteInputWindow w(services());
        QVERIFY(open(w));
        QVERIFY(poll(w));
        // The frame count is taken before the fault. waitForFrames makes sure the next exchange,
        // whose reply is held back by 300, has started before the stop click.
        const size_t before = line().journalSize();
        line().injectFault({devsim::Fault::LateReply, 1, 300});
        QVERIFY(line().waitForFrames(before + 1, 5000));
        QElapsedTimer timer;
        timer.start();
        buttonOf(w, "RunDInButton")->click();
        // The stop click must return within 1500 ms. After it, 200 ms with no new frame shows the
        // reading loop sent nothing more.
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!w.polling());
        const size_t after = line().journalSize();
        QTest::qWait(200);
        QCOMPARE(line().journalSize(), after);
    }

    void bounceRequestFollowsTheVersion() {
        // Three modules with program versions 14, 200 and 245 on one line, at addresses 0x21, 0x22
        // and 0x23.
        startLine(
            pwtest::lineProfile("vx7302 21 9600 hard=1 soft=14 serial=1\n"
                                "vx7302 22 9600 hard=1 soft=200 serial=2\n"
                                "vx7302 23 9600 hard=1 soft=245 serial=3\n"));
        for (uint8_t address : {0x21, 0x22, 0x23}) {
            DiscreteInputWindow w(services());
            QVERIFY(open(w, address));
            // Two readings give a module time to show bounce frames if its version gets them.
            QVERIFY(poll(w, 2));
            // Version 14 never asks for bounce times, and its bounce button stays disabled.
            if (address == 0x21) {
                QVERIFY(!buttonOf(w, "VideoTNButton")->isEnabled());
                QCOMPARE(framesOf(IO5309_7302_GET_BOUNCE_TIMES, address), size_t{0});
            } else {
                QVERIFY(framesOf(IO5309_7302_GET_BOUNCE_TIMES, address) > 0);
                buttonOf(w, "VideoTNButton")->click();
                auto *stability = w.findChild<QGroupBox *>(QStringLiteral("AdoStateGroupBox"));
                // The stability group is shown only for the version-245 module at 0x23.
                QCOMPARE(stability->isVisibleTo(&w), address == 0x23);
                // The reply length matches what the module sends: the pass reads Ok.
                QTRY_VERIFY_WITH_TIMEOUT(!labelText(w, "Count1").isEmpty(), 10000);
                // arg(address, 2, 16) writes the address as two hex digits, for example "22".
                QTRY_COMPARE(services_->view.panels[3], QStringLiteral("Чтение: Адрес %1 Ok").arg(address, 2, 16));
            }
            w.close();
        }
    }

    void version241GetsTheMessageAndNoFrame() {
        startLine(pwtest::lineProfile("vx7302 11 9600 hard=1 soft=241 serial=1\n"));
        DiscreteInputWindow w(services());
        QVERIFY(open(w));
        line().clearJournal();
        // The version check rereads the identity (the single frame left in the journal) and
        // refuses version 241 before any journal size request.
        QVERIFY(clickAndWait(w, buttonOf(w, "JornalButton")));
        QCOMPARE(errors(), QStringList{QStringLiteral("Поддерживается для програмной версии USO >= 242")});
        QVERIFY(!w.journalWindow()->isVisible());
        QCOMPARE(framesOf(IO5309_7302_JOURNAL_SIZE), size_t{0});
        QCOMPARE(line().journalSize(), size_t{1});  // the identity only
    }

    void counterReset() {
        startLine();
        // Raising input 8 before the window opens leaves counter 1 above zero, so the reset has
        // something to clear.
        module()->setInputs(0x80);
        DiscreteInputWindow w(services());
        QVERIFY(open(w));
        QVERIFY(module()->counter(1) > 0);
        QVERIFY(clickAndWait(w, buttonOf(w, "ResetCountButton")));
        QCOMPARE(module()->counter(1), 0u);
        QVERIFY(services_->backend.messages.isEmpty());
        // Counters read back not zero: the information message.
        line().addReplyFilter({IO5309_7302_GET_COUNTERS, 1, std::nullopt, 0, devsim::ByteChange::Set, 0, 3});
        QVERIFY(clickAndWait(w, buttonOf(w, "ResetCountButton")));
        QCOMPARE(services_->backend.infos(), QStringList{QStringLiteral("Состояние счетчиков не равно '0'")});
        QVERIFY(buttonOf(w, "ResetCountButton")->isEnabled());
    }

    void configurationWriteAndMismatch() {
        startLine();
        DiscreteInputWindow w(services());
        QVERIFY(open(w));
        DiscreteInputConfigWindow &cfg = *w.configWindow();
        // Opening the configuration window starts a read job on that window, so the spy watches
        // cfg rather than w.
        QSignalSpy read(&cfg, &ModuleDialog::jobEnded);
        buttonOf(w, "ConfigButton")->click();
        QVERIFY(read.wait(10000));
        QVERIFY(cfg.isVisible());
        auto *t1 = cfg.findChild<QSpinBox *>(QStringLiteral("DInNoiseTimeN1"));
        QCOMPARE(t1->value(), 10);
        QCOMPARE(t1->maximum(), 255);  // nothing wraps into a byte
        QCOMPARE(t1->minimum(), 1);
        t1->setValue(42);
        // With SelectDirectOUT checked, the module's method becomes 0 after the write.
        cfg.findChild<QRadioButton *>(QStringLiteral("SelectDirectOUT"))->setChecked(true);
        QVERIFY(clickAndWait(cfg, buttonOf(cfg, "SetCfgButton")));
        QVERIFY(services_->backend.messages.isEmpty());
        QCOMPARE(module()->method(), uint8_t{0});
        QCOMPARE(services().ui.progress().depth(), 0);

        // The module keeps something else: the mismatch, the edits show what it holds.
        line().addReplyFilter({IO5309_7302_GET_BOUNCE, 1, std::nullopt, 0, devsim::ByteChange::Set, 0, 7});
        t1->setValue(43);
        QVERIFY(clickAndWait(cfg, buttonOf(cfg, "SetCfgButton")));
        QCOMPARE(errors(), QStringList{QStringLiteral("Конфигурация VX7302: Запись и чтение не адекватны")});
        QCOMPARE(t1->value(), 7);

        // A failed write (the canal has gone): its message, the progress text gone.
        services_->backend.clear();
        // With the canal closed the write cannot be sent, which gives the write error. The
        // progress depth must still return to 0.
        comCloseDevice(canal_);
        canal_ = IO5309_INVALID_HANDLE;
        QVERIFY(clickAndWait(cfg, buttonOf(cfg, "SetCfgButton")));
        QCOMPARE(errors(), QStringList{QStringLiteral("Ошибка записи конфигурации")});
        QCOMPARE(services().ui.progress().depth(), 0);
        cfg.close();
    }

    void journalNormalAndEmergency() {
        startLine();
        auto *m = module();
        // Twelve input changes alternating between 0x05 and 0x00 give the module the emergency
        // count of 12 that the size label shows below.
        for (int k = 0; k < 12; ++k) m->setInputs(static_cast<uint8_t>(k % 2 ? 0x00 : 0x05));
        DiscreteInputWindow w(services());
        QVERIFY(open(w));
        QVERIFY(clickAndWait(w, buttonOf(w, "JornalButton")));
        ModuleJournalWindow &j = *w.journalWindow();
        QVERIFY(j.isVisible());
        auto *grid = j.findChild<QTableWidget *>(QStringLiteral("JornalGrid"));
        // Size 0, emergency count 12.
        line().addReplyFilter({IO5309_7302_JOURNAL_SIZE, 1, std::nullopt, 0, devsim::ByteChange::Set, 0, 0});
        QVERIFY(clickAndWait(j, buttonOf(j, "ButtonGetTime")));
        QCOMPARE(grid->rowCount(), 0);
        QCOMPARE(labelText(j, "SizeLabel"), QStringLiteral("0 из 12"));
        // Each filter acts on one reply, so the size is forced to 0 again for the emergency load.
        // The journal is cleared so the record frames can be counted.
        line().addReplyFilter({IO5309_7302_JOURNAL_SIZE, 1, std::nullopt, 0, devsim::ByteChange::Set, 0, 0});
        line().clearJournal();
        QVERIFY(clickAndWait(j, buttonOf(j, "btnEmergencyLoad")));
        // One record request per emergency record: twelve frames and twelve rows.
        QCOMPARE(framesOf(IO5309_7302_JOURNAL_RECORD), size_t{12});
        QCOMPARE(grid->rowCount(), 12);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("1"));
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("1"));
        QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("0"));
        QCOMPARE(grid->item(0, 3)->text(), QStringLiteral("1"));
        QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("0"));
        QVERIFY(services_->backend.messages.isEmpty());
        // The records as CSV.
        QTemporaryDir dir;
        services_->backend.answerFile(dir.filePath(QStringLiteral("journal")));
        QVERIFY(j.exportCsv());
        QFile csv(dir.filePath(QStringLiteral("journal.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll().count("\r\n"), 13);
        // Emergency with a count of 0: the message, an empty table.
        line().addReplyFilter({IO5309_7302_JOURNAL_SIZE, 1, std::nullopt, 0, devsim::ByteChange::Set, 1, 0});
        QVERIFY(clickAndWait(j, buttonOf(j, "btnEmergencyLoad")));
        QCOMPARE(errors(), QStringList{QStringLiteral("Доступно когда размер журнала равен 0")});
        QCOMPARE(grid->rowCount(), 0);
        // A failed size read: the standard error box.
        line().injectFault({devsim::Fault::Silence, 3});
        QVERIFY(clickAndWait(j, buttonOf(j, "ButtonGetTime")));
        QCOMPARE(services_->backend.systemMessages, QStringList{QStringLiteral("Ошибка чтения размера журнала")});
        QVERIFY(buttonOf(j, "ButtonGetTime")->isEnabled());
        j.close();
    }

    void maskReadBackMismatch() {
        startLine();
        DiscreteInputWindow w(services());
        QVERIFY(open(w));
        QVERIFY(clickAndWait(w, buttonOf(w, "JornalButton")));
        ModuleJournalWindow &j = *w.journalWindow();
        QVERIFY(clickAndWait(j, buttonOf(j, "GetInputMaskButton")));
        auto *box8 = j.findChild<QCheckBox *>(QStringLiteral("iD8"));
        QVERIFY(box8->isChecked());
        box8->setChecked(false);
        // The mask read-back has its first byte forced to 0x7F, which clears the bit for input 8
        // while all eight boxes were written. The compare therefore fails.
        line().addReplyFilter({IO5309_7302_GET_JOURNAL_MASK, 1, std::nullopt, 0, devsim::ByteChange::Set, 0, 0x7F});
        for (int n = 1; n <= 8; ++n) j.findChild<QCheckBox *>(QStringLiteral("iD%1").arg(n))->setChecked(true);
        QVERIFY(clickAndWait(j, buttonOf(j, "SetInputMaskButton")));
        QCOMPARE(services_->backend.systemMessages,
                 QStringList{QStringLiteral("Ошибка сравнения записанной и прчитанной маски журнала")});
        // The failed compare leaves the boxes as they were checked, not as the module reports
        // them.
        QVERIFY(box8->isChecked());  // the boxes stay as they were
        j.close();
    }

    void clockWriteSetsTheModuleTime() {
        startLine();
        auto *m = module();
        DiscreteInputWindow w(services());
        QVERIFY(open(w));
        QVERIFY(clickAndWait(w, buttonOf(w, "TimeButton")));
        ModuleClockWindow &c = *w.clockWindow();
        QVERIFY(c.isVisible());
        // The simulated module clock is moved so that writing the time has a real gap to close.
        m->elapse(std::chrono::hours(5));  // the module clock is off by five hours
        QVERIFY(clickAndWait(c, buttonOf(c, "ButtonSetTime")));
        QVERIFY(services_->backend.systemMessages.isEmpty());
        // The computer time is counted in seconds from the module's epoch, and the module clock
        // must then be within one second of it.
        const auto computer =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count() -
            IO5309_MODULE_EPOCH;
        const auto diff = static_cast<int64_t>(m->clockSeconds()) - computer;
        QVERIFY2(diff >= -1 && diff <= 1, qPrintable(QString::number(diff)));
        QVERIFY(!labelText(c, "DeviceTimeLabel").isEmpty());
        QVERIFY(!labelText(c, "CompTimeLabel").isEmpty());
        // With the power times.
        c.findChild<QCheckBox *>(QStringLiteral("ReadLastTime"))->setChecked(true);
        QVERIFY(clickAndWait(c, buttonOf(c, "ButtonGetTime")));
        QVERIFY(!labelText(c, "LastDateUp").isEmpty());
        QVERIFY(!labelText(c, "LastDateDown").isEmpty());
        c.close();
    }

    void fixAndFixedData() {
        startLine();
        module()->setInputs(0x80);
        DiscreteInputWindow w(services());
        QVERIFY(open(w));
        // The version check, then the fixing: two jobs.
        QSignalSpy jobs(&w, &ModuleDialog::jobEnded);
        buttonOf(w, "FixDataButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(jobs.count(), 2, 10000);
        QCOMPARE(framesOf(IO5309_7302_FIX), size_t{1});
        // The inputs change after the fix. The fixed data still shows input 8 active and counter 1
        // at 1, so it comes from the snapshot and not from the live state.
        module()->setInputs(0x00);
        QVERIFY(clickAndWait(w, buttonOf(w, "FixedDataButton")));
        FixedDataWindow &f = *w.fixedDataWindow();
        QVERIFY(clickAndWait(f, buttonOf(f, "ButtonFixData")));
        QCOMPARE(f.findChild<StatusIndicator *>(QStringLiteral("InD8"))->look(), Look::Active);
        QCOMPARE(f.findChild<StatusIndicator *>(QStringLiteral("InD1"))->look(), Look::Off);
        QCOMPARE(labelText(f, "CountN1"), QStringLiteral("1"));
        QVERIFY(!labelText(f, "FixDataStamp").isEmpty());
        f.close();
        QVERIFY(services_->backend.messages.isEmpty());
    }

    void testWindow() {
        startLine();
        DiscreteInputWindow w(services());
        QVERIFY(open(w));
        w.openTest();
        DiscreteInputTestWindow &t = *w.testWindow();
        QVERIFY(t.isVisible());
        // Edit1 gives the value sent by SetButton; the state and count reads below check what the
        // module then reports.
        t.findChild<QSpinBox *>(QStringLiteral("Edit1"))->setValue(60);
        QVERIFY(clickAndWait(t, buttonOf(t, "SetButton")));
        QVERIFY(clickAndWait(t, buttonOf(t, "GetStateButton")));
        QCOMPARE(t.findChild<QLineEdit *>(QStringLiteral("Edit2"))->text(), QStringLiteral("00000001,00000000"));
        QVERIFY(clickAndWait(t, buttonOf(t, "GetCountButton")));
        QCOMPARE(t.findChild<QLineEdit *>(QStringLiteral("Edit3"))->text(), QStringLiteral("0"));
        // A failed state read blanks the fields (no state of zeros).
        line().injectFault({devsim::Fault::Silence, 3});
        QVERIFY(clickAndWait(t, buttonOf(t, "GetStateButton")));
        QCOMPARE(errors(), QStringList{QStringLiteral("Ошибка Состояния")});
        QCOMPARE(t.findChild<QLineEdit *>(QStringLiteral("Edit2"))->text(), QString());
        QCOMPARE(t.findChild<QLineEdit *>(QStringLiteral("Edit13"))->text(), QString());
        // Usable after the module window closed.
        w.close();
        QVERIFY(t.isVisible());
        t.close();
    }

    // The subsystem brings VX7302 and VX7310 to life; the menu item asks the
    // address and opens the window on the working canal; types without a
    // window yet are refused (the search then shows the device information).
    void menuItemsOpenTheWindows() {
        startLine();
        // The menu path uses the services canal, reopened below, so the test's own canal is closed
        // first to free the port.
        comCloseDevice(canal_);
        canal_ = IO5309_INVALID_HANDLE;
        MainWindow main(services());
        Modules modules(services(), main);
        QVERIFY(main.menuItem(item::UsoVX7302)->isEnabled());
        QVERIFY(main.menuItem(item::UsoVX7310)->isEnabled());
        services().canal.reopen();
        // Type 0x7351 has no window, so openModuleWindow refuses it.
        QVERIFY(!modules.openModuleWindow(0x7351, services().canal.handle(), 0x80));
        // The address prompt is answered with "11", the demo module's address.
        services_->backend.answerPrompt(QStringLiteral("11"));
        QSignalSpy opened(modules.discreteInputWindow(), &ModuleWindow::openingEnded);
        main.menuItem(item::UsoVX7302)->trigger();
        QVERIFY(opened.wait(10000));
        QVERIFY2(opened.first().first().toBool(), qPrintable(errors().join(u'|')));
        QVERIFY(modules.discreteInputWindow()->isVisible());
        QVERIFY(main.isEnabled());  // the commands came back
        modules.discreteInputWindow()->close();
    }

    void discoveryOpensTheModuleWindow() {
        startLine(pwtest::lineProfile("vx7302 11 9600 hard=1 soft=245 serial=1\n"));
        comCloseDevice(canal_);
        canal_ = IO5309_INVALID_HANDLE;
        DiscreteInputWindow w(services());
        FindDeviceWindow find(services());
        uint16_t openedType = 0;
        // The opener records the type it was offered and opens the window only for the discrete
        // input type code.
        find.setModuleOpener([&](uint16_t type, PortHandle canal, uint16_t address) {
            openedType = type;
            return type == di::TypeCode && w.openModule(canal, address);
        });
        // The search covers only address 0x11 at 9600, which keeps it short and finds the one
        // module in the profile.
        Settings::setMinFindAddres(0x11);
        Settings::setMaxFindAddress(0x11);
        find.setSpeeds({9600});
        services().canal.reopen();
        find.prepare();
        QSignalSpy done(&find, &FindDeviceWindow::searchFinished);
        find.startSearch();
        QVERIFY(done.wait(60000));
        QVERIFY(!find.found().empty());
        QSignalSpy opened(&w, &ModuleWindow::openingEnded);
        find.openFound(0);
        QVERIFY2(openedType == di::TypeCode, qPrintable(errors().join(u'|')));
        QVERIFY(opened.wait(10000));
        QVERIFY(opened.first().first().toBool());
        QVERIFY(w.isVisible());
        // The found module opened its window, so no device information was shown.
        QVERIFY(services_->backend.deviceInfos.isEmpty());
        w.close();
    }
};

QTEST_MAIN(TestDiscreteInput)
#include "tst_discrete_input.moc"
