// Device discovery on the simulated demo line: the search cycle itself,
// its stop, and the window that runs it off its thread and opens what it
// found.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <atomic>
#include <thread>

#include "devsim/device.h"
#include "shell/discovery/device_discovery.h"
#include "shell/discovery/find_device_window.h"
#include "shell/main/main_window.h"
#include "shell/services/text.h"
#include "support/app_test_support.h"

using namespace pw;

namespace {

class RecordingObserver : public DiscoveryObserver {
public:
    std::vector<uint16_t> probed;
    std::vector<FoundDevice> found;
    QStringList errors;
    std::atomic<int> foundCount{0};
    std::function<void()> onFound;
    void addressProbed(const QString &, uint16_t address, uint32_t, bool) override { probed.push_back(address); }
    void deviceFound(const FoundDevice &d, int) override {
        found.push_back(d);
        ++foundCount;
        if (onFound) onFound();
    }
    void error(const QString &text) override { errors << text; }
};

// COM1 first, and the search ends there: no other port of the machine is touched.
DiscoveryOptions onCom1(uint16_t minAddress, uint16_t maxAddress) {
    DiscoveryOptions o;
    o.minAddress = minAddress;
    o.maxAddress = maxAddress;
    o.hadWorkingCanal = true;
    o.workingPort = 1;
    o.timeOutConstant = 100;  // as the window passes TimeOutConstant
    return o;
}

}  // namespace

class TestDiscovery : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void findsEveryDemoDevice();
    void scansExactlyTheRangeAndNeverTheBroadcast();
    void cancelStopsWithinOneExchange();
    void windowSearchesOffItsThreadAndOpensATransducer();
    void windowLeavesAModuleToTheModuleOpener();
    void windowSaysAStoppedSearchWasStopped();
    void emptyCyclesCountDown();
    void windowFastSearchIsStoredAndNamesASlowDevice();

private:
    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::SimLine> line_;
    std::unique_ptr<pwtest::ScriptedServices> s_;
};

void TestDiscovery::init() {
    settings_ = std::make_unique<pwtest::TempSettings>();
    line_ = std::make_unique<pwtest::SimLine>(1);
    s_ = std::make_unique<pwtest::ScriptedServices>();
    services().demoLinePath = line_->path();
    Settings::setTimeOutConstant(100);  // short read time-outs: most addresses of a range stay silent
}

void TestDiscovery::cleanup() {
    services().canal.close();
    services().demoLinePath.clear();
    s_.reset();
    line_.reset();
    settings_.reset();
}

void TestDiscovery::findsEveryDemoDevice() {
    DeviceDiscovery discovery;
    RecordingObserver observer;
    DiscoveryOptions o = onCom1(0x00, 0x18);
    // The interface converter at 00 answers only its own commands, so an
    // identity scan does not list it.
    QCOMPARE(discovery.runCycle(o, observer), 12);
    QVERIFY(observer.errors.isEmpty());
    QList<uint16_t> addresses;
    for (const FoundDevice &d : discovery.found()) {
        addresses << d.address;
        QCOMPARE(d.speed, 9600u);
        QCOMPARE(d.port, 1u);
        QCOMPARE(d.canalText, QString("COM1:9600"));
    }
    QCOMPARE(addresses, (QList<uint16_t>{0x01, 0x02, 0x03, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18}));
    const FoundDevice &t17 = discovery.found()[0];
    QCOMPARE(t17.typeCode, uint16_t(0x5309));
    QCOMPARE(t17.line(), QString(" ИПЦ 5309-17-3.1; 1701; 0x0001; COM1:9600; ") + deviceTypeName(0x5309));
    const FoundDevice &m7302 = discovery.found()[4];
    QCOMPARE(m7302.kind, IO5309_KIND_MODULE);
    QCOMPARE(m7302.line(), QString(" VX 7302-1.F5; 7302; 0x0011; COM1:9600; ") + deviceTypeName(0x7302));
    // The clock calibration module answers at 80.
    QCOMPARE(discovery.runCycle(onCom1(0x80, 0x80), observer), 1);
    QCOMPARE(discovery.found()[0].typeCode, uint16_t(0x7351));
}

void TestDiscovery::scansExactlyTheRangeAndNeverTheBroadcast() {
    DeviceDiscovery discovery;
    RecordingObserver observer;
    DiscoveryOptions o = onCom1(5, 7);
    o.speeds = {9600};
    discovery.runCycle(o, observer);
    QCOMPARE(observer.probed, (std::vector<uint16_t>{5, 6, 7}));
    // A range that reaches FF stops at FE.
    observer.probed.clear();
    o.minAddress = 0xFE;
    o.maxAddress = 0xFF;
    line_->line().clearJournal();
    discovery.runCycle(o, observer);
    QCOMPARE(observer.probed, (std::vector<uint16_t>{0xFE}));
    int identityAtFF = 0;
    for (const devsim::ReceivedFrame &f : line_->line().journal())
        if (f.command == 0x08 && f.address == 0xFF) ++identityAtFF;
    QCOMPARE(identityAtFF, 1);  // the speed probe's broadcast only, never an address scan of FF
}

void TestDiscovery::cancelStopsWithinOneExchange() {
    DeviceDiscovery discovery;
    RecordingObserver observer;
    observer.onFound = [&discovery] { discovery.cancel(); };  // "Прервать" at the first device
    QElapsedTimer timer;
    timer.start();
    discovery.runCycle(onCom1(0x00, 0xFE), observer);
    QCOMPARE(discovery.found().size(), size_t(1));
    QCOMPARE(observer.probed, (std::vector<uint16_t>{0x00, 0x01}));
    QVERIFY2(timer.elapsed() < 20000, "the whole range was scanned");
}

void TestDiscovery::windowSearchesOffItsThreadAndOpensATransducer() {
    Settings::setMinFindAddres(0);
    Settings::setMaxFindAddress(0x02);
    MainWindow main(services());
    services().setView(&main);
    services().setPolling(&main.session());
    main.show();
    QCOMPARE(main.statusText(1), QString("DR-COM1:9600"));
    FindDeviceWindow &w = *main.findDeviceWindow();
    w.setSpeeds({4800, 9600});
    w.prepare();
    QVERIFY(w.findChild<QCheckBox *>("SelectCanalCOM")->isChecked());
    QVERIFY(w.findChild<QCheckBox *>("FirstFindCheckBox")->isChecked());
    QSignalSpy finished(&w, &FindDeviceWindow::searchFinished);
    w.startSearch();
    QVERIFY(w.searching());
    QVERIFY(!services().canal.isOpen());  // the search opens the ports itself
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(0).toInt(), 2);
    auto *list = w.findChild<QListWidget *>("BoxData");
    QCOMPARE(list->count(), 2);
    QVERIFY(list->item(0)->text().startsWith(" ИПЦ 5309-17-3.1; 1701; 0x0001; COM1:9600"));
    QCOMPARE(services().ui.progress().depth(), 0);
    // A double click on the transducer: its canal becomes the working
    // canal, it joins the sensor list and polling starts. (A roomier read
    // time-out for the opened canal: the machine may be busy with other suites.)
    Settings::setTimeOutConstant(500);
    w.openFound(0);
    QVERIFY(main.isPolling());
    QCOMPARE(main.sensors().count(), 1);
    QVERIFY(services().canal.isOpen());
    QCOMPARE(main.statusText(2), QString("ПЦ 5309: 1"));
    main.session().stopPolling(true);
    services().canal.close();
    services().setView(&s_->view);
    services().setPolling(&s_->polling);
}

void TestDiscovery::windowLeavesAModuleToTheModuleOpener() {
    FindDeviceWindow w(services());
    Settings::setMinFindAddres(0x11);
    Settings::setMaxFindAddress(0x11);
    w.setSpeeds({9600});
    services().canal.reopen();
    w.prepare();
    QSignalSpy finished(&w, &FindDeviceWindow::searchFinished);
    w.startSearch();
    QVERIFY(finished.wait(20000));
    QCOMPARE(w.found().size(), size_t(1));
    // Every module type the search lists has a window of its own, opened by
    // the module opener; without one (the shell alone) nothing opens, and the
    // device information window is no longer a stand-in.
    w.openFound(0);
    QCOMPARE(s_->backend.deviceInfos.size(), 0);
    // Min and Max are stored as they are edited, and shown in upper case.
    w.findChild<QSpinBox *>("MaxFindAddress")->setValue(0xFE);
    QCOMPARE(w.findChild<QSpinBox *>("MaxFindAddress")->text(), QString("FE"));
    QCOMPARE(w.findChild<QSpinBox *>("MinFindAddress")->text(), QString("11"));
    w.findChild<QSpinBox *>("MaxFindAddress")->setValue(0x20);
    QCOMPARE(Settings::maxFindAddress(), uint16_t(0x20));
    // The found line is shown whole: the list scrolls rather than cut the type.
    auto *list = w.findChild<QListWidget *>("BoxData");
    QCOMPARE(list->textElideMode(), Qt::ElideNone);
    QVERIFY(list->item(0)->text().endsWith(deviceTypeName(0x7302)));
    // Closing stores the canal choice and reopens the working canal.
    w.findChild<QCheckBox *>("SelectCanalNET")->setChecked(true);
    w.show();
    w.close();
    QCOMPARE(Settings::findDeviceMask(), 3);
    QVERIFY(services().canal.isOpen());
}

void TestDiscovery::windowSaysAStoppedSearchWasStopped() {
    Settings::setMinFindAddres(0);
    Settings::setMaxFindAddress(0xFE);
    FindDeviceWindow w(services());
    w.setSpeeds({9600});
    w.prepare();
    QSignalSpy finished(&w, &FindDeviceWindow::searchFinished);
    w.startSearch();
    QTRY_VERIFY_WITH_TIMEOUT(w.findChild<QListWidget *>("BoxData")->count() > 0, 20000);
    w.stopSearch();
    QVERIFY(finished.wait(20000));
    QVERIFY2(w.findChild<QLabel *>("SearchState")->text().startsWith("Поиск прерван."),
             qPrintable(w.findChild<QLabel *>("SearchState")->text()));
}

void TestDiscovery::emptyCyclesCountDown() {
    line_.reset();
    line_ = std::make_unique<pwtest::SimLine>(1, devsim::LineProfile{});
    services().demoLinePath = line_->path();
    Settings::setMinFindAddres(0);
    Settings::setMaxFindAddress(1);
    FindDeviceWindow w(services());
    w.setSpeeds({9600});
    w.prepare();
    auto *cycles = w.findChild<QSpinBox *>("CycleCount");
    cycles->setValue(2);
    QSignalSpy finished(&w, &FindDeviceWindow::searchFinished);
    line_->line().clearJournal();
    w.startSearch();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QCOMPARE(cycles->value(), 0);
    int probes = 0;
    for (const devsim::ReceivedFrame &f : line_->line().journal())
        if (f.address == 0xFF) ++probes;
    QCOMPARE(probes, 3);  // three cycles, one speed probe each
}

void TestDiscovery::windowFastSearchIsStoredAndNamesASlowDevice() {
    // Only COM1 is free, so the side-by-side search touches no other port.
    uint8_t onlyCom1[10] = {1};
    xSetDLLConfig(5, onlyCom1);
    Settings::setMinFindAddres(0x17);
    Settings::setMaxFindAddress(0x1A);
    // Beyond the demo's slow answerer at 19 (30 ms), one far slower at 1A.
    devsim::DeviceConfig late{0x1A, 9600, devsim::ModuleConfig{0x7301, 1, 1, 7326}, 150};
    line_->line().addDevice(devsim::makeDevice(late));
    FindDeviceWindow w(services());
    w.setSpeeds({9600});
    w.prepare();
    auto *fast = w.findChild<QCheckBox *>("FastFindCheckBox");
    QVERIFY(fast);
    QCOMPARE(fast->text(), QString("Быстрый поиск"));
    QVERIFY(!fast->isChecked());  // off by default
    fast->setChecked(true);
    QVERIFY(Settings::fastFind());
    w.prepare();
    QVERIFY(fast->isChecked());
    QSignalSpy finished(&w, &FindDeviceWindow::searchFinished);
    w.startSearch();
    QVERIFY(finished.wait(20000));
    QList<uint16_t> addresses;
    for (const FoundDevice &d : w.found()) addresses << d.address;
    QCOMPARE(addresses, (QList<uint16_t>{0x17, 0x18, 0x19}));
    const QString state = w.findChild<QLabel *>("SearchState")->text();
    QVERIFY2(state.contains(slowAnswerText("COM1", 0x1A, 9600)), qPrintable(state));
    QVERIFY(s_->backend.errors().isEmpty());
    uint8_t all[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    xSetDLLConfig(5, all);
}

QTEST_MAIN(TestDiscovery)
#include "tst_app_discovery.moc"
