// Measurement polling through the main window on the simulated demo
// line: "Данные" starts it and the pages show the transducer's values;
// stop is prompt; a register clear request travels exactly once; the
// sensor list commands; the TU/TC log.
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>

#include "io5309_protocol.h"
#include "shell/main/main_window.h"
#include "shell/measurement/measurement_pages.h"
#include "shell/measurement/tutc_log.h"
#include "shell/services/cp1251.h"
#include "shell/services/menu_items.h"
#include "shell/services/service_commands.h"
#include "support/app_test_support.h"

using namespace pw;

// Each case runs on a shown window whose canal is already open on the simulated line, with polling
// readings coming at the shortest interval.
class TestPolling : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dataShowsLiveMeasurements();
    void stopIsPromptWithALongInterval();
    void clearRequestIsCarriedOnce();
    void clearCommandRidesOnThePolling();
    void sensorListCommands();
    void tuTcLogOnTheLine();

private:
    // The button toggles: the first click starts polling and a second click stops it and clears
    // the pages.
    void clickData() { w_->commandButton("GetDataButton")->click(); }
    // Keeps only journal frames whose command byte is 7, the frames these cases count as
    // measurement requests.
    std::vector<devsim::ReceivedFrame> measurementFrames() const;
    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::SimLine> line_;
    std::unique_ptr<pwtest::ScriptedServices> s_;
    std::unique_ptr<MainWindow> w_;
};

void TestPolling::init() {
    settings_ = std::make_unique<pwtest::TempSettings>();
    line_ = std::make_unique<pwtest::SimLine>(1);
    s_ = std::make_unique<pwtest::ScriptedServices>();
    services().demoLinePath = line_->path();
    // The shortest interval lets several readings arrive within the 10 s waits.
    Settings::setSleepRead(Settings::kMinSleepRead);
    w_ = std::make_unique<MainWindow>(services());
    services().setView(w_.get());
    services().setPolling(&w_->session());
    w_->show();
}

void TestPolling::cleanup() {
    // Polling stops before the canal closes and before the services are pointed away from the
    // window.
    w_->session().stopPolling(false);
    services().canal.close();
    services().setView(&s_->view);
    services().setPolling(&s_->polling);
    w_.reset();
    services().demoLinePath.clear();
    s_.reset();
    line_.reset();
    settings_.reset();
}

std::vector<devsim::ReceivedFrame> TestPolling::measurementFrames() const {
    std::vector<devsim::ReceivedFrame> out;
    for (const devsim::ReceivedFrame &f : line_->line().journal())
        if (f.command == 7) out.push_back(f);
    return out;
}

void TestPolling::dataShowsLiveMeasurements() {
    // Scripts the answer to the address prompt that starting polling opens.
    s_->backend.answerPrompt("01");
    clickData();
    QVERIFY(w_->isPolling());
    QCOMPARE(w_->centralStack()->currentWidget(), static_cast<QWidget *>(w_->pages()));
    QCOMPARE(w_->commandButton("GetDataButton")->text(), QString("Остановить"));
    QCOMPARE(w_->commandButton("GetDataButton")->statusTip(), QString("Остановить чтение данных"));
    QCOMPARE(w_->statusText(2), QString("ПЦ 5309: 1"));
    QCOMPARE(services().ui.progress().top(), QString("Чтение данных"));
    // Waits up to 10 s for the first successful reading of address 01.
    QTRY_COMPARE_WITH_TIMEOUT(w_->statusText(3), QString("Чтение: Адрес 01 Ok"), 10000);
    MeasurementPages *p = w_->pages();
    QTRY_VERIFY_WITH_TIMEOUT(!p->text("FreqLabelV").isEmpty(), 10000);
    // The "-17" from version 10 with its default mask 0FFF.
    const auto frames = measurementFrames();
    QVERIFY(!frames.empty());
    // The mask travels little-endian in params 0 and 1; 0x0FFF is the default for a "-17" from
    // version 10.
    QCOMPARE(int(frames[0].params[0] | frames[0].params[1] << 8), 0x0FFF);
    QCOMPARE(frames[0].address, uint8_t(1));
    // Three decimals for currents and cos values, one for voltages and per-phase powers, two for
    // the totals.
    const QRegularExpression current("^\\d+\\.\\d{3}$"), oneDecimal("^-?\\d+\\.\\d$"), twoDecimals("^-?\\d+\\.\\d{2}$");
    for (const char *name :
         {"TokALabelV", "TokCLabelV", "IntTokBLabelV", "CosFMALabelV", "CosFICLabelV", "FixCurrentA"})
        QVERIFY2(current.match(p->text(name)).hasMatch(), qPrintable(QString(name) + ": " + p->text(name)));
    for (const char *name : {"NaprALabelV", "PeveraBLabelV", "IntPeverrCLabelV", "FixVoltageB"})
        QVERIFY2(oneDecimal.match(p->text(name)).hasMatch(), qPrintable(QString(name) + ": " + p->text(name)));
    for (const char *name : {"PowerFactor", "ActivePower", "GrossPower", "AnalogCurrent"})
        QVERIFY2(twoDecimals.match(p->text(name)).hasMatch(), qPrintable(QString(name) + ": " + p->text(name)));
    const double hz = p->text("FreqLabelV").toDouble();
    QVERIFY2(hz > 45 && hz < 55, qPrintable(p->text("FreqLabelV")));
    QVERIFY(QRegularExpression("^\\d+\\.\\d{3}$").match(p->text("FreqLabelV")).hasMatch());
    // The energy is right-aligned, so leading spaces are allowed and the text is at least ten
    // characters long.
    QVERIFY(QRegularExpression("^ *\\d+\\.\\d$").match(p->text("EAPLabelV")).hasMatch());
    QVERIFY(p->text("EAPLabelV").size() >= 10);
    QCOMPARE(p->text("L_AN1"), QString("Температура в корпусе"));
    QCOMPARE(p->text("L_AN2"), QString("Не используется"));
    QCOMPARE(p->text("LabelModel"), QString("5309-17"));
    QCOMPARE(p->text("LabelSN"), QString("1701"));
    QCOMPARE(p->text("PhaseAmount"), QString("3"));
    QCOMPARE(p->text("ErrLabel2"), QString("Ошибка КС уставок"));
    QVERIFY(p->text("LabelTimerStamp").startsWith("Текущее время: "));
    QVERIFY(p->text("FixTimeStamp").startsWith("Время фиксации данных: "));
    // "Данные" again stops and clears.
    clickData();
    QVERIFY(!w_->isPolling());
    QVERIFY(!w_->switchedOn());
    QCOMPARE(w_->centralStack()->currentWidget(), w_->startPanel());
    QCOMPARE(w_->statusText(3), QString(" "));
    QCOMPARE(w_->commandButton("GetDataButton")->text(), QString("Данные"));
    QCOMPARE(p->text("TokALabelV"), QString());
    QCOMPARE(p->text("L_AN1"), QString("Температура в корпусе"));  // captions stay
    QCOMPARE(services().ui.progress().depth(), 0);
}

void TestPolling::stopIsPromptWithALongInterval() {
    // A one-minute interval; stopping must not wait it out.
    Settings::setSleepRead(60000);
    s_->backend.answerPrompt("01");
    clickData();
    QTRY_COMPARE_WITH_TIMEOUT(w_->statusText(3), QString("Чтение: Адрес 01 Ok"), 10000);
    QElapsedTimer timer;
    timer.start();
    // stopPolling returns true only when something was running, so the second call returns false.
    QVERIFY(w_->session().stopPolling(true));
    QVERIFY2(timer.elapsed() < 10000, "stop waited for the polling interval");
    QVERIFY(!w_->session().poller().running());
    QVERIFY(!w_->session().stopPolling(true));
}

void TestPolling::clearRequestIsCarriedOnce() {
    Settings::setReadDataMask(0x00C1);  // so that the "-18" is asked for something
    for (const char *a : {"01", "02"}) {
        s_->backend.answerPrompt(a);
        w_->addSensorCommand();
    }
    QCOMPARE(w_->sensors().count(), 2);
    // With polling off there is no request to carry the clear, so it is refused.
    QVERIFY(!w_->requestRegisterClear(0x02, 2));  // nothing would carry it
    clickData();
    QTRY_COMPARE_WITH_TIMEOUT(w_->statusText(3), QString("Чтение: Адрес 02 Ok"), 10000);
    // Queues a clear of 2 for address 02; the next request to that sensor takes it.
    QVERIFY(w_->requestRegisterClear(0x02, 2));
    QTRY_VERIFY_WITH_TIMEOUT(!w_->session().poller().pendingClear(), 10000);
    // The journal restarts only after the clear was taken, so every later frame must carry 0 in
    // params[8].
    line_->line().clearJournal();
    QTRY_VERIFY_WITH_TIMEOUT(measurementFrames().size() >= 6, 10000);
    w_->session().stopPolling(true);
    int carried = 0;
    for (const devsim::ReceivedFrame &f : line_->line().journal()) {
        // Every frame, for both sensors, asks for the 0x00C1 mask set at the start.
        QCOMPARE(int(f.params[0] | f.params[1] << 8), 0x00C1);
        if (f.params[8] != 0) ++carried;
    }
    QCOMPARE(carried, 0);  // taken once, by the next request to 02, before the journal restarted
    // And it went to 02: ask once more, watching the journal from now.
    line_->line().clearJournal();
    clickData();
    QTRY_VERIFY_WITH_TIMEOUT(w_->isPolling() && !measurementFrames().empty(), 10000);
    QVERIFY(w_->requestRegisterClear(0x02, 1));
    QTRY_VERIFY_WITH_TIMEOUT(!w_->session().poller().pendingClear(), 10000);
    w_->session().stopPolling(true);
    std::vector<std::pair<int, int>> withClear;
    for (const devsim::ReceivedFrame &f : measurementFrames())
        if (f.params[8] != 0) withClear.emplace_back(f.address, f.params[8]);
    // In the second round exactly one frame carried a clear, sent to address 2 with the value 1.
    QCOMPARE(withClear, (std::vector<std::pair<int, int>>{{2, 1}}));
}

// "Регистр  процессора " while polling: no frame of its own, the next
// measurement request of that sensor carries it.
void TestPolling::clearCommandRidesOnThePolling() {
    // Built over the window so that the menu item goes through these commands.
    ServiceCommands commands(services(), *w_);
    s_->backend.answerPrompt("01");
    w_->addSensorCommand();
    clickData();
    QTRY_COMPARE_WITH_TIMEOUT(w_->statusText(3), QString("Чтение: Адрес 01 Ok"), 10000);
    line_->line().clearJournal();
    s_->backend.answerPrompt("01");
    w_->menuItem(item::DropProcessor)->trigger();
    // The runner never starts, so the command sends no frame of its own.
    QVERIFY(!commands.runner().running());
    QTRY_VERIFY_WITH_TIMEOUT(!w_->session().poller().pendingClear(), 10000);
    w_->session().stopPolling(true);
    int carried = 0;
    for (const devsim::ReceivedFrame &f : line_->line().journal()) {
        // Every frame in the journal is a data request; none is a separate clear command.
        QCOMPARE(int(f.command), int(IO5309_CMD_GET_DATA));
        if (f.params[8] != 0) {
            QCOMPARE(int(f.params[8]), 2);
            ++carried;
        }
    }
    QCOMPARE(carried, 1);
}

void TestPolling::sensorListCommands() {
    s_->backend.answerPrompt("01");
    w_->addSensorCommand();
    s_->backend.answerPrompt("01");
    w_->addSensorCommand();
    // A duplicate address is refused with an error and adds nothing.
    QCOMPARE(s_->backend.errors(), QStringList{"Датчик с адресом 01 (Hex) уже существует"});
    s_->backend.answerPrompt("33");
    w_->addSensorCommand();  // nobody there
    // No device answers at 33, which adds a second error.
    QCOMPARE(s_->backend.errors().size(), 2);
    clickData();
    QVERIFY(w_->isPolling());
    s_->backend.answerPrompt("05");
    w_->removeSensorCommand();
    QCOMPARE(s_->backend.errors().last(), QString("Датчик с адресом 05 (Hex) не существует"));
    // Removing an unknown address only reports it, and polling keeps running.
    QVERIFY(w_->isPolling());  // restarted: a sensor remains
    // Removing the only sensor stops polling for good.
    s_->backend.answerPrompt("01");
    w_->removeSensorCommand();
    QVERIFY(!w_->isPolling());
    QCOMPARE(w_->statusText(2), QString(" "));
    // "Данные" with an empty list asks for a sensor; cancelled, nothing runs.
    s_->backend.cancelPrompt();
    clickData();
    // Switched on but not polling: the cancelled prompt leaves no sensor to poll.
    QVERIFY(w_->switchedOn());
    QVERIFY(!w_->isPolling());
}

void TestPolling::tuTcLogOnTheLine() {
    QTemporaryDir reports;
    Settings::setReportDir(reports.path());
    // Logging is turned on before polling starts, so the first reading writes its line.
    Settings::setWriteTU(true);
    s_->backend.answerPrompt("01");
    clickData();
    QTRY_VERIFY_WITH_TIMEOUT(!w_->pages()->text("FreqLabelV").isEmpty(), 10000);
    line_->line().clearJournal();
    // Two more readings with an unchanged state must not add lines.
    QTRY_VERIFY_WITH_TIMEOUT(measurementFrames().size() >= 2, 10000);  // two more readings, same state
    w_->session().stopPolling(true);
    QFile f(TuTcLog::filePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = fromCp1251(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    // The single line carries four TU digits, six TC digits and address 01.
    QVERIFY(QRegularExpression("^ТУ-[01]{4} TC-[01]{6} .* Адрес 01 $").match(lines[0]).hasMatch());
}

QTEST_MAIN(TestPolling)
#include "tst_app_polling.moc"
