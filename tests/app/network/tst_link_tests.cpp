// The link tests against simulated hardware: the loopback test ("Ping")
// over the simulated cable on COM3 and COM4, driven through its window;
// the canal test's search, speed changes and the device set back, on a
// simulated line, through its logic and its window.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "devsim/cable.h"
#include "devsim/device.h"
#include "io5309_protocol.h"
#include "network/canal_test_window.h"
#include "network/link_tests.h"
#include "network/ping_window.h"
#include "network/speed_grid.h"
#include "support/app_test_support.h"

namespace {

using pw::net::kLinkTestSpeeds;
using pw::net::SpeedState;

// Every port but the given ones leads nowhere, so the free ports are known.
class OnlyPorts {
public:
    // Ports 1 to 10 that are not in keep get a path that does not exist, so opening them fails.
    // The kept ports keep whatever path the cable or SimLine gives them.
    explicit OnlyPorts(std::initializer_list<uint32_t> keep) {
        for (uint32_t p = 1; p <= 10; ++p)
            if (std::find(keep.begin(), keep.end(), p) == keep.end()) comSetPortPath(p, "/nonexistent/tty");
    }
    ~OnlyPorts() {
        // Clears the path override on all ten ports, whatever the constructor set.
        for (uint32_t p = 1; p <= 10; ++p) comSetPortPath(p, nullptr);
    }
};

// The cable with its ends on two ports.
class CableOn {
public:
    // If the cable cannot start, the test stops through qFatal. Otherwise its two ends become the
    // device paths of ports a and b.
    CableOn(uint32_t a, uint32_t b) : a_(a), b_(b) {
        std::string why;
        if (!cable.start(&why)) qFatal("cable: %s", why.c_str());
        comSetPortPath(a, cable.pathA().c_str());
        comSetPortPath(b, cable.pathB().c_str());
    }
    ~CableOn() { cable.stop(); }
    devsim::Cable cable;

private:
    uint32_t a_, b_;
};

// The state is read from the "state" property of the label named "S" plus the speed, for example
// "S9600".
QString stateOf(QWidget &w, uint32_t speed) {
    return w.findChild<QLabel *>("S" + QString::number(speed))->property("state").toString();
}
// The error count is the text of the label named "Err" plus the speed. It is empty when there are
// no errors.
QString errorsOf(QWidget &w, uint32_t speed) {
    return w.findChild<QLabel *>("Err" + QString::number(speed))->text();
}

// The canal test's reports, kept.
struct RecordingSink : pw::net::CanalTestSink {
    QStringList errors;
    QList<QPair<int, uint32_t>> waitChanges;
    std::array<SpeedState, 8> states{};
    std::array<int, 8> counts{};
    int packets = 0;
    QString device, port;
    void error(const QString &text) override { errors << text; }
    void progress(const QString &) override {}
    void found(const pw::net::FoundDevice &d, const QString &p) override {
        device = pw::net::deviceText(d.identity);
        port = p;
    }
    void cycle(int) override {}
    void speed(uint32_t) override {}
    // Each wait after a speed change is stored as its total and the baud rate at which it
    // happened.
    void waitChange(int total, uint32_t baud) override { waitChanges.append({total, baud}); }
    void packet(int, bool, uint16_t) override { ++packets; }
    void speedErrors(int index, int errors) override { counts[static_cast<size_t>(index)] = errors; }
    void speedResult(int index, SpeedState state) override { states[static_cast<size_t>(index)] = state; }
    void cycleDone() override {}
};

// The canal test's pauses taken for real: the simulated device needs the
// moment after a speed change that the pauses give it.
pw::net::RunControl realPauses() {
    pw::net::RunControl c;
    c.wait = [](uint32_t ms) {
        QThread::msleep(ms);
        return true;
    };
    return c;
}

// Opens a port at 19200 as a direct canal. It is the opener that searchDevice uses on each port it
// tries.
PortHandle openDirect(uint32_t port) { return comOpenDevice(port, 19200, CANAL_DIRECT, RTS_NONE, nullptr); }

// Gives the position of a speed in kLinkTestSpeeds, which is the index the sink arrays use.
int speedIndex(uint32_t speed) {
    return static_cast<int>(std::find(kLinkTestSpeeds.begin(), kLinkTestSpeeds.end(), speed) - kLinkTestSpeeds.begin());
}

}  // namespace

class TestLinkTests : public QObject {
    Q_OBJECT
private slots:
    void pingListsTheFreePortsAndNeedsTwo();
    void pingCountsDamagedTransfers_data();
    void pingCountsDamagedTransfers();
    void pingRefusesOnePortTwice();
    void canalSpeedChangeWaitsAreCounted();
    void canalDeviceIsSetBack_data();
    void canalDeviceIsSetBack();
    void canalTestWindowFindsAndCycles();
};

void TestLinkTests::pingListsTheFreePortsAndNeedsTwo() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    // Only ports 1, 3 and 4 have a path: the simulated line on 1 and the cable ends on 3 and 4.
    OnlyPorts only({1, 3, 4});
    {
        CableOn cable(3, 4);
        pwtest::SimLine line(1);
        pw::net::PingWindow w(pw::services());
        QVERIFY(w.openWindow());
        auto *source = w.findChild<QComboBox *>("SourceList");
        QCOMPARE(source->count(), 3);
        QCOMPARE(source->itemText(0), QStringLiteral("COM1"));
        QCOMPARE(source->itemText(2), QStringLiteral("COM4"));
        // The destination list starts on COM3, so by default it differs from the first source
        // entry, COM1.
        QCOMPARE(w.findChild<QComboBox *>("DestinationList")->currentText(), QStringLiteral("COM3"));
        QCOMPARE(w.findChild<QSpinBox *>("CyclesEdit")->maximum(), 99999);
        w.close();
        QVERIFY(pw::services().canal.isOpen());  // reopened on closing
    }
    // One port only: the error, the window stays hidden.
    OnlyPorts fewer({3});
    CableOn cable(3, 9);
    pw::net::PingWindow w(pw::services());
    // Old errors are cleared, so the check below sees only this attempt's error.
    scripted.backend.clear();
    QVERIFY(!w.openWindow());
    QVERIFY(!w.isVisible());
    QVERIFY(scripted.backend.errors().contains(QStringLiteral("В системе не хватает активных каналов связи")));
}

void TestLinkTests::pingCountsDamagedTransfers_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("cycles");
    QTest::addColumn<bool>("boxes");
    QTest::addColumn<QString>("expected9600");
    QTest::addColumn<QString>("expectedOthers");
    QTest::addColumn<QString>("errors9600");
    // A fault string is parsed by devsim::parseCableFault. A row with 0 cycles keeps the "drop"
    // fault, yet nothing may be relayed and every speed still shows "passed".
    QTest::newRow("all pass") << "" << 3 << true << "passed" << "passed" << "";
    QTest::newRow("one byte dropped at 9600") << "drop baud=9600 cycle=2 byte=7" << 3 << true << "failed" << "passed"
                                              << "1";
    QTest::newRow("one byte altered at 9600") << "alter baud=9600 cycle=3 byte=0" << 3 << true << "failed" << "passed"
                                              << "1";
    QTest::newRow("no cycles") << "drop" << 0 << true << "passed" << "passed" << "";
    QTest::newRow("no box") << "" << 3 << false << "not run" << "not run" << "";
}

void TestLinkTests::pingCountsDamagedTransfers() {
    QFETCH(QString, fault);
    QFETCH(int, cycles);
    QFETCH(bool, boxes);
    QFETCH(QString, expected9600);
    QFETCH(QString, expectedOthers);
    QFETCH(QString, errors9600);
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    OnlyPorts only({3, 4});
    CableOn cable(3, 4);
    if (!fault.isEmpty()) {
        devsim::CableFault f;
        std::string why;
        QVERIFY(devsim::parseCableFault(fault.toStdString(), f, &why));
        cable.cable.addFault(f);
    }
    pw::net::PingWindow w(pw::services());
    QVERIFY(w.openWindow());
    w.findChild<QSpinBox *>("CyclesEdit")->setValue(cycles);
    // Unchecking every speed box leaves all speeds "not run".
    if (!boxes)
        for (uint32_t speed : kLinkTestSpeeds) w.findChild<QCheckBox *>("CheckBox" + QString::number(speed))->setChecked(false);
    w.startTest();
    QTRY_VERIFY_WITH_TIMEOUT(!w.testRunning(), 30000);
    QCOMPARE(w.findChild<QLabel *>("CycleDisplay")->text(), QStringLiteral("End"));
    for (uint32_t speed : kLinkTestSpeeds) {
        // Only the 9600 row can differ. Any other speed must show the shared state with an empty
        // error label.
        QCOMPARE(stateOf(w, speed), speed == 9600 ? expected9600 : expectedOthers);
        QCOMPARE(errorsOf(w, speed), speed == 9600 ? errors9600 : QString());
    }
    // With no cycles or no boxes checked, no byte may cross the cable.
    if (cycles == 0 || !boxes) QCOMPARE(cable.cable.relayed(), uint64_t{0});
    QVERIFY(scripted.backend.systemMessages.isEmpty());
    w.close();
}

void TestLinkTests::pingRefusesOnePortTwice() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    OnlyPorts only({3, 4});
    CableOn cable(3, 4);
    pw::net::PingWindow w(pw::services());
    QVERIFY(w.openWindow());
    // Index 0 gives the destination the same port as the source. The start is refused with a
    // system message and no test runs.
    w.findChild<QComboBox *>("DestinationList")->setCurrentIndex(0);
    w.startTest();
    QTRY_VERIFY(!w.testRunning());
    QTRY_COMPARE(scripted.backend.systemMessages, QStringList{QStringLiteral("Не правильный выбор COM портов")});
    // A running test is stopped by a new start and by closing; both join it.
    w.findChild<QComboBox *>("DestinationList")->setCurrentIndex(1);
    w.findChild<QSpinBox *>("CyclesEdit")->setValue(99999);
    w.startTest();
    // The second start stops the first test and starts a new one, so a test is still running
    // afterwards.
    w.startTest();
    QVERIFY(w.testRunning());
    w.close();
    QVERIFY(!w.testRunning());
}

void TestLinkTests::canalSpeedChangeWaitsAreCounted() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    OnlyPorts only({1});
    pwtest::SimLine line(1, pwtest::lineProfile("transducer 01 115200 model=0x17 version=6 serial=77\n"));
    RecordingSink sink;
    pw::net::FoundDevice d;
    // The search finds the device at the speed where it really sits, 115200, and reports its port
    // and identity text to the sink.
    QVERIFY(pw::net::searchDevice(sink, openDirect, d));
    QCOMPARE(d.address, uint16_t{1});
    QCOMPARE(d.speed, 115200u);
    QVERIFY2(sink.device.startsWith(QStringLiteral("ИПЦ 5309-17-")), qPrintable(sink.device));
    QCOMPARE(sink.port, QStringLiteral("COM1"));

    // The first two probes after the change to 9600 go unanswered.
    for (int record : {1, 2}) {
        devsim::ReplyFilter f;
        f.command = IO5309_CMD_GET_ADDRESS;
        f.record = record;
        f.fault = devsim::Fault::Silence;
        line.line().addReplyFilter(f);
    }
    pw::net::CanalTestSettings s;
    s.cycles = 1;
    s.packets = 3;
    // Only the fourth speed is checked, which the later checks treat as 9600.
    s.checked = {false, false, false, true, false, false, false, false};
    // The result says whether the device was set back to the speed at which it was found.
    const bool back = pw::net::runCanalCycles(s, d, sink, realPauses());
    // The canal is closed before the checks, so a failing check does not leave it open.
    comCloseDevice(d.canal);
    // On failure the message shows the sink's errors and the device's current baud rate.
    QVERIFY2(back, qPrintable(sink.errors.join('|') + QString(" baud %1").arg(line.line().device(1)->baud())));
    // The two silenced probes give exactly one wait report, with a total of 2, at 9600.
    QCOMPARE(sink.waitChanges, (QList<QPair<int, uint32_t>>{{2, 9600u}}));
    QCOMPARE(sink.states[static_cast<size_t>(speedIndex(9600))], SpeedState::Passed);
    // One cycle at one checked speed with s.packets = 3 gives 3 packet reports.
    QCOMPARE(sink.packets, 3);
    QCOMPARE(line.line().device(1)->baud(), 115200u);  // back where it was found
    QVERIFY(sink.errors.isEmpty());
}

void TestLinkTests::canalDeviceIsSetBack_data() {
    QTest::addColumn<bool>("restored");
    QTest::newRow("answers at another speed") << true;
    QTest::newRow("silent everywhere") << false;
}

// A device left at another speed is sought at each listed speed and set
// back; when it cannot be found the run says so.
void TestLinkTests::canalDeviceIsSetBack() {
    QFETCH(bool, restored);
    const uint32_t strandedAt = 19200;
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    OnlyPorts only({1});
    pwtest::SimLine line(1, pwtest::lineProfile("transducer 01 115200 model=0x17 version=6 serial=77\n"));
    RecordingSink sink;
    pw::net::FoundDevice d;
    QVERIFY(pw::net::searchDevice(sink, openDirect, d));
    // The device is moved to 19200 behind the test's back, while d still records 115200.
    QCOMPARE(ipcSetSpeed(d.canal, d.address, strandedAt), 1);
    QTRY_COMPARE(line.line().device(1)->baud(), strandedAt);
    // With silence injected, the device answers at no speed, so the search for it fails.
    if (!restored) line.line().injectFault(devsim::FaultSpec{devsim::Fault::Silence, 1000});
    pw::net::CanalTestSettings s;
    // No cycles, so the run only searches for the device and sets it back.
    s.cycles = 0;
    const bool back = pw::net::runCanalCycles(s, d, sink, realPauses());
    comCloseDevice(d.canal);
    QCOMPARE(back, restored);
    QCOMPARE(line.line().device(1)->baud(), restored ? 115200u : strandedAt);
    // The error text names 115200, the speed the device was found at, not the one it was left at.
    QCOMPARE(sink.errors, restored ? QStringList{} : QStringList{pw::net::deviceNotRestoredText(115200)});
}

void TestLinkTests::canalTestWindowFindsAndCycles() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    OnlyPorts only({1});
    pwtest::SimLine line(1, pwtest::lineProfile("transducer 01 115200 model=0x17 version=6 serial=77\n"));
    // With the hook cleared, the window's pauses take real time, which the simulated device needs
    // after each speed change.
    pw::clock::setHook({});  // the prescribed pauses, for real (see realPauses)
    pw::net::CanalTestWindow w(pw::services());
    w.prepare();
    w.findChild<QSpinBox *>("CyclesEdit")->setValue(1);
    w.findChild<QSpinBox *>("PacketsEdit")->setValue(2);
    w.startTest();
    QTRY_VERIFY_WITH_TIMEOUT(!w.testRunning(), 30000);
    QVERIFY2(scripted.backend.errors().isEmpty(), qPrintable(scripted.backend.errors().join('|')));
    QCOMPARE(w.findChild<QLabel *>("AddressValue")->text(), QStringLiteral("1"));
    QCOMPARE(w.findChild<QLabel *>("PortValue")->text(), QStringLiteral("COM1"));
    QCOMPARE(w.findChild<QLabel *>("SpeedValue")->text(), QStringLiteral("115200"));
    // The packet label shows the packets setting from above.
    QCOMPARE(w.findChild<QLabel *>("PacketValue")->text(), QStringLiteral("2"));
    for (uint32_t speed : kLinkTestSpeeds) QCOMPARE(stateOf(w, speed), QStringLiteral("passed"));
    QCOMPARE(line.line().device(1)->baud(), 115200u);
    // The window keeps its test canal open after the run. Only reject() releases it.
    QVERIFY(w.testCanal() != IO5309_INVALID_HANDLE);
    w.reject();
    QCOMPARE(w.testCanal(), IO5309_INVALID_HANDLE);
}

QTEST_MAIN(TestLinkTests)
#include "tst_link_tests.moc"
