// The reference comparison and the test operations: the comparison texts
// and the order of the pair; the comparison window reading two devices on
// two canals of their own (serial, and two network servers); the test
// window's inside-data report, its remembered address and its loops
// restarted quickly.
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>

#include "io5309_protocol.h"
#include "network/net_server.h"
#include "network/reference_comparison.h"
#include "network/reference_comparison_window.h"
#include "network/test_operations.h"
#include "network/test_operations_window.h"
#include "shell/services/cp1251.h"
#include "support/app_test_support.h"

using pw::FoundDevice;
using namespace pw::net;

namespace {

// One phase of a mask 0x38 reading: current, voltage, active, reactive codes.
void putPhase(ComparisonReading &r, int phase, uint16_t current, uint16_t voltage, int16_t active, int16_t reactive) {
    // The signed powers are cast to uint16_t, so a negative code such as -1000 is stored as its
    // two's complement bit pattern and read back as signed by the code under test.
    const uint16_t words[] = {current, voltage, static_cast<uint16_t>(active), static_cast<uint16_t>(reactive)};
    for (int i = 0; i < 4; ++i) {
        // Each phase takes 8 bytes and each word takes 2, low byte first. For example, phase 2's
        // voltage goes to bytes 18 and 19, and 2200 (0x0898) is stored as 0x98 then 0x08.
        r[static_cast<size_t>(phase * 8 + i * 2)] = static_cast<uint8_t>(words[i] & 0xFF);
        r[static_cast<size_t>(phase * 8 + i * 2 + 1)] = static_cast<uint8_t>(words[i] >> 8);
    }
}

// Builds a directly wired 9600-baud device on the given port. The default port 1 is the port on
// which the tests create their SimLine.
FoundDevice serialDevice(uint16_t address, uint16_t serial, uint32_t port = 1) {
    FoundDevice d;
    d.address = address;
    d.serial = serial;
    d.name = QStringLiteral("ИПЦ 5309-4");
    d.port = port;
    d.speed = 9600;
    d.canalMode = CANAL_DIRECT;
    return d;
}

// Polls for up to 10 s and returns false on a timeout, so the calling QVERIFY fails instead of
// waiting for ever.
bool waitForText(QLabel *label) {
    return QTest::qWaitFor([label] { return !label->text().isEmpty(); }, 10000);
}

// The same 32 bytes are given to the client through comSetNetworkKey and to each server's key
// list, so both sides use one key.
std::vector<uint8_t> testKey() { return std::vector<uint8_t>(32, 0x5A); }

}  // namespace

// Each slot builds its own TempSettings and ScriptedServices, so settings and reported errors do
// not carry from one test to the next.
class TestNetworkTools : public QObject {
    Q_OBJECT
private slots:
    void comparisonTexts_data();
    void comparisonTexts();
    void higherAddressIsTheReference();
    void comparisonReadsBothDevicesAndReopensTheWorkingCanal();
    void comparisonReadsEachDeviceFromItsOwnServer();
    void comparisonDoesNotOpenWithoutTwoDevices();
    void insideDataReportAndRememberedAddress();
    void insideDataWithoutTransducer();
    void quickRestartsLeaveNoLoopRunning();
    void passCounterCountsItsChecks();
};

// Current codes are shown divided by 1000 with three decimals, so 5000 becomes "5.000". The
// percent is tested/reference × 100 with one decimal, so 4990/5000 gives "99.8". A zero reference
// gives two spaces rather than a division.
void TestNetworkTools::comparisonTexts_data() {
    QTest::addColumn<uint16_t>("refCode");
    QTest::addColumn<uint16_t>("dutCode");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("dut");
    QTest::addColumn<QString>("percent");
    QTest::newRow("5.000 and 4.990") << uint16_t(5000) << uint16_t(4990) << "5.000"
                                     << "4.990"
                                     << "99.8";
    QTest::newRow("reference 0") << uint16_t(0) << uint16_t(4990) << "0.000"
                                 << "4.990"
                                 << "  ";
    QTest::newRow("above the reference") << uint16_t(1000) << uint16_t(1500) << "1.000"
                                         << "1.500"
                                         << "150.0";
}

void TestNetworkTools::comparisonTexts() {
    QFETCH(uint16_t, refCode);
    QFETCH(uint16_t, dutCode);
    ComparisonReading reference{}, tested{};
    // A voltage of 2200 is shown as "220.0", so voltage is scaled by 1/10. The tested 2190 against
    // 2200 is 99.54 %, shown as "99.5".
    putPhase(reference, 0, refCode, 2200, -1000, 0);
    putPhase(tested, 0, dutCode, 2190, -990, 50);
    // Only the reference gets values on phase C, so the tested device reads 0 there against a live
    // reference. Phase B stays zero on both devices.
    putPhase(reference, 2, 1, 2, 3, 4);
    const QHash<QString, QString> t = pw::net::comparisonTexts(reference, tested);
    // 36 texts: phases A, B and C, times current, voltage, active and reactive power, times the
    // suffixes "1" (reference), "2" (tested) and "" (percent).
    QCOMPARE(t.size(), 36);
    QFETCH(QString, ref);
    QFETCH(QString, dut);
    QFETCH(QString, percent);
    QCOMPARE(t["ACurrent1"], ref);
    QCOMPARE(t["ACurrent2"], dut);
    QCOMPARE(t["ACurrent"], percent);
    // Voltage and signed powers with their own scalings.
    QCOMPARE(t["AVoltage1"], QStringLiteral("220.0"));
    QCOMPARE(t["AVoltage"], QStringLiteral("99.5"));
    // The tested active code -990 is scaled by 1/10 to "-99.0". The percent divides -990 by -1000,
    // which gives the positive "99.0".
    QCOMPARE(t["APowerActive2"], QStringLiteral("-99.0"));
    QCOMPARE(t["APowerActive"], QStringLiteral("99.0"));
    // The reference reactive code is 0, so the percent is blank even though the tested device
    // reads 50.
    QCOMPARE(t["APowerReactive"], QStringLiteral("  "));
    // A phase the device under test reads as 0 against a live reference.
    QCOMPARE(t["CCurrent"], QStringLiteral("0.0"));
    // Both devices read 0 on phase B, so the zero reference makes the percent blank.
    QCOMPARE(t["BVoltage"], QStringLiteral("  "));
}

// orderPair swaps the pair so that the first holds the higher address. A second call on an ordered
// pair leaves it as it is.
void TestNetworkTools::higherAddressIsTheReference() {
    FoundDevice a = serialDevice(3, 403), b = serialDevice(7, 407);
    orderPair(a, b);
    QCOMPARE(a.address, uint16_t(7));
    QCOMPARE(b.address, uint16_t(3));
    orderPair(a, b);  // already in order
    QCOMPARE(a.address, uint16_t(7));
    // The heading shows the address in hex with 0x, then the name, then "SN" and the serial in
    // decimal.
    QCOMPARE(deviceHeading(a), QStringLiteral("0x7 ИПЦ 5309-4 SN 407"));
}

void TestNetworkTools::comparisonReadsBothDevicesAndReopensTheWorkingCanal() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    pwtest::SimLine line(1, pwtest::lineProfile("transducer 03 9600 model=4 soft=6 serial=403\n"
                                                "transducer 07 9600 model=4 soft=6 serial=407\n"));
    auto &s = pw::services();
    // The working canal is opened first so the test can see that prepare() closes it.
    QVERIFY(s.canal.reopen());
    ReferenceComparisonWindow w(s);
    // The finder gives the lower address first, so the later checks prove that prepare() reorders
    // the pair itself.
    w.setPairFinder([](FoundDevice &first, FoundDevice &second) {
        first = serialDevice(3, 403);
        second = serialDevice(7, 407);
        return true;
    });
    QVERIFY(w.prepare());
    QCOMPARE(w.reference().address, uint16_t(7));
    QCOMPARE(w.tested().address, uint16_t(3));
    QVERIFY(!s.canal.isOpen());
    QCOMPARE(w.findChild<QLabel *>("D1Label")->text(), QStringLiteral("0x7 ИПЦ 5309-4 SN 407"));
    QCOMPARE(w.findChild<QLabel *>("D2Label")->text(), QStringLiteral("0x3 ИПЦ 5309-4 SN 403"));
    // comparisonLabels gives the label names for each suffix. Every label for the reference, the
    // tested device and the percent must exist and be empty before reading starts.
    for (const QString &name : comparisonLabels("1") + comparisonLabels("2") + comparisonLabels(""))
        QVERIFY2(w.findChild<QLabel *>(name) && w.findChild<QLabel *>(name)->text().isEmpty(), qPrintable(name));

    // The journal is cleared here, so frames[0] is the first request of this reading.
    line.line().clearJournal();
    w.toggleReading();
    QVERIFY(w.reading());
    // The test waits until a late label in the grid is filled before it reads the journal.
    QVERIFY(waitForText(w.findChild<QLabel *>("CPowerReactive")));
    QVERIFY(!w.findChild<QLabel *>("ACurrent1")->text().isEmpty());
    // The reference is read first, then the device under test, by mask 0x38.
    const auto frames = line.line().journal();
    QVERIFY(frames.size() >= 2);
    QCOMPARE(+frames[0].address, 7);
    QCOMPARE(+frames[1].address, 3);
    QCOMPARE(+frames[0].command, int(IO5309_CMD_GET_DATA));
    w.toggleReading();  // "Останов" blanks the values
    QVERIFY(!w.reading());
    QVERIFY(w.findChild<QLabel *>("ACurrent1")->text().isEmpty());

    // Reading is restarted so that reject() is checked while a reader is running.
    w.toggleReading();
    w.reject();  // closing stops the reader and reopens the working canal
    QVERIFY(!w.reading());
    QVERIFY(s.canal.isOpen());
}

void TestNetworkTools::comparisonReadsEachDeviceFromItsOwnServer() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    pwtest::SimLine line1(1, pwtest::lineProfile("transducer 07 9600 model=4 soft=6 serial=1007\n"));
    pwtest::SimLine line2(2, pwtest::lineProfile("transducer 03 9600 model=4 soft=6 serial=2003\n"));
    // The test opens the two canals itself, and each server's canal callback returns one of them,
    // so each server talks to one simulated line.
    const PortHandle canal1 = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
    const PortHandle canal2 = comOpenDevice(2, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
    QVERIFY(canal1 != IO5309_INVALID_HANDLE && canal2 != IO5309_INVALID_HANDLE);
    const std::vector<uint8_t> key = testKey();
    // Registers the client-side key under the name "tester", which matches the name in each
    // server's key list. A return of 1 means it was accepted.
    QCOMPARE(comSetNetworkKey("tester", key.data(), static_cast<uint32_t>(key.size())), 1);

    // Two servers on two loopback addresses and one port.
    auto config = [&key](const char *address, uint16_t port, PortHandle canal) {
        ServerConfig c;
        c.listenAddress = address;
        c.port = port;
        c.allow.parse("127.0.0.0/8");
        c.keys.emplace_back("tester", key.data(), key.size());
        c.canal = [canal] { return canal; };
        return c;
    };
    NetServer server1(config("127.0.0.1", 0, canal1));
    std::string error;
    QVERIFY2(server1.start(&error), error.c_str());
    NetServer server2(config("127.0.0.2", server1.boundPort(), canal2));
    QVERIFY2(server2.start(&error), error.c_str());
    comSetNetworkPort("Phasewarden", server1.boundPort());

    auto &s = pw::services();
    ReferenceComparisonWindow w(s);
    w.setPairFinder([](FoundDevice &first, FoundDevice &second) {
        first = serialDevice(3, 2003);
        first.canalMode = CANAL_NETWORK;
        first.pipeTarget = QStringLiteral("127.0.0.2");
        second = serialDevice(7, 1007);
        second.canalMode = CANAL_NETWORK;
        second.pipeTarget = QStringLiteral("127.0.0.1");
        return true;
    });
    QVERIFY(w.prepare());
    // Each device must get its own canal, not one canal shared by both.
    QVERIFY(w.canal(0) != w.canal(1));
    line1.line().clearJournal();
    line2.line().clearJournal();
    w.toggleReading();
    QVERIFY(waitForText(w.findChild<QLabel *>("ACurrent")));
    w.reject();
    // Each line's journal must hold only its own device's address, which shows that every request
    // went through the server for that device.
    for (const auto &f : line1.line().journal()) QCOMPARE(+f.address, 7);
    for (const auto &f : line2.line().journal()) QCOMPARE(+f.address, 3);
    // Both journals must be non-empty, or the per-frame loops above would pass without checking
    // anything.
    QVERIFY(line1.line().journalSize() > 0 && line2.line().journalSize() > 0);

    // Closes the canals, clears the key and sets the port back to 15309, so the library's global
    // network state does not leak into other tests.
    comCloseDevice(canal1);
    comCloseDevice(canal2);
    comSetNetworkKey(nullptr, nullptr, 0);
    comSetNetworkPort("Phasewarden", 15309);
}

void TestNetworkTools::comparisonDoesNotOpenWithoutTwoDevices() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    pwtest::SimLine line(1, pwtest::lineProfile("transducer 03 9600 model=4 soft=6 serial=403\n"));
    auto &s = pw::services();
    QVERIFY(s.canal.reopen());
    ReferenceComparisonWindow w(s);
    // A finder that finds no pair makes prepare() fail, and the working canal stays open.
    w.setPairFinder([](FoundDevice &, FoundDevice &) { return false; });
    QVERIFY(!w.prepare());
    QVERIFY(s.canal.isOpen());
    // A canal that cannot be opened: no window, the working canal back.
    w.setPairFinder([](FoundDevice &first, FoundDevice &second) {
        first = serialDevice(3, 403);
        // Port 9 has no line behind it, so opening the second device's canal fails.
        second = serialDevice(7, 407, 9);  // COM9: nothing there
        return true;
    });
    QVERIFY(!w.prepare());
    QVERIFY(s.canal.isOpen());
}

void TestNetworkTools::insideDataReportAndRememberedAddress() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    QTemporaryDir reports;
    // Reports go to a temporary directory, so InsideDataReport::filePath() points into it and the
    // file starts empty.
    pw::Settings::setReportDir(reports.path());
    // The address scan must pass over 01 (software 5) and settle on 02 (software 6).
    pwtest::SimLine line(1, pwtest::lineProfile("transducer 01 9600 model=4 soft=5 serial=401\n"
                                                "transducer 02 9600 model=4 soft=6 serial=402\n"));
    auto &s = pw::services();
    QVERIFY(s.canal.reopen());
    TestOperationsWindow w(s);
    w.prepare();
    // The spy is created before the run starts, so a finish signal is not missed.
    QSignalSpy finished(&w, &TestOperationsWindow::insideDataFinished);
    w.runInsideData(2);  // "3-0x04"
    QVERIFY(finished.wait(20000));
    QCOMPARE(w.insideDataAddress(), uint16_t(2));  // 01 runs software 5
    QCOMPARE(w.findChild<QLabel *>("LMessage")->text(), QStringLiteral("Aдрес:02"));
    // The last cycle number shown is 13, matching the run lines Run 00 to Run 13 in the report
    // below.
    QCOMPARE(w.findChild<QLabel *>("LCycle")->text(), QStringLiteral("13"));
    QVERIFY(scripted.backend.errors().isEmpty());

    // The second run uses the remembered address without a scan.
    line.line().clearJournal();
    // The journal is cleared first, so only this run's frames are checked. Every one must go to
    // address 2.
    w.runInsideData(0);  // "1-0x01"
    QVERIFY(finished.wait(20000));
    for (const auto &f : line.line().journal()) QCOMPARE(+f.address, 2);

    QFile file(InsideDataReport::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The report is written in CP1251, so it is decoded before the text checks.
    const QString text = pw::fromCp1251(file.readAll());
    QVERIFY(text.endsWith("\r\n"));
    // Every line feed must follow a carriage return, so the file has no bare LF line ends.
    QVERIFY(!text.contains(QRegularExpression("[^\r]\n")));
    const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    // The first run gives 16 lines (start, 14 run lines, stop) and the second gives 12 (start, 10
    // run lines, stop).
    QCOMPARE(lines.size(), 2 + 14 + 2 + 10);
    QVERIFY(lines[0].startsWith(QStringLiteral("Старт: ")));
    QVERIFY(lines[1].startsWith("Run 00-04: "));
    QVERIFY(lines[2].startsWith("Run 01-00: "));
    QVERIFY(lines[14].startsWith("Run 13-00: "));
    for (int i = 1; i <= 14; ++i) {
        QVERIFY2(lines[i].endsWith(", End"), qPrintable(lines[i]));
        // 8 separators mean 9 fields per run line, and the last field is "End".
        QCOMPARE(lines[i].count(", "), 8);
    }
    QVERIFY(lines[15].startsWith(QStringLiteral("Стоп : ")));
    QVERIFY(lines[16].startsWith(QStringLiteral("Старт: ")));
    QVERIFY(lines[17].startsWith("Run 00-01: "));
    QVERIFY(lines.last().startsWith(QStringLiteral("Стоп : ")));

    // Shown again: the address is looked for anew.
    w.prepare();
    QCOMPARE(w.insideDataAddress(), uint16_t(0));
}

void TestNetworkTools::insideDataWithoutTransducer() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    QTemporaryDir reports;
    pw::Settings::setReportDir(reports.path());
    // A model 0x17 device is the only one on the line, so the search finds no device of the wanted
    // type.
    pwtest::SimLine line(1, pwtest::lineProfile("transducer 01 9600 model=0x17 soft=10 serial=1701\n"));
    auto &s = pw::services();
    QVERIFY(s.canal.reopen());
    TestOperationsWindow w(s);
    w.prepare();
    QSignalSpy finished(&w, &TestOperationsWindow::insideDataFinished);
    w.runInsideData(0);
    QVERIFY(finished.wait(20000));
    QCOMPARE(scripted.backend.errors(), QStringList{QStringLiteral("В канале нет устройства 5309-04-06")});
    QCOMPARE(w.insideDataAddress(), uint16_t(0));
    // Without a device, no report file is created at all.
    QVERIFY(!QFile::exists(InsideDataReport::filePath()));
}

void TestNetworkTools::quickRestartsLeaveNoLoopRunning() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    pwtest::SimLine line(1, pwtest::lineProfile("transducer 01 9600 model=4 soft=6 serial=401\n"));
    auto &s = pw::services();
    QVERIFY(s.canal.reopen());
    TestOperationsWindow w(s);
    w.prepare();
    // 50 fast rounds of start, duplicate start and stop for both loops. Each stop must leave
    // nothing running behind it.
    for (int i = 0; i < 50; ++i) {
        w.startAddressLoop();
        w.startAddressLoop();  // a second "Начать" while one runs starts nothing
        w.stopAddressLoop();
        w.startVerification();
        w.stopVerification();
    }
    QVERIFY(!w.addressLoopRunning());
    QVERIFY(!w.verificationRunning());
    w.startAddressLoop();
    // After all that, a single start still works, and the pass label ends with the address text.
    QVERIFY(QTest::qWaitFor([&] { return !w.findChild<QLabel *>("LabelPass")->text().isEmpty(); }, 10000));
    QVERIFY(w.findChild<QLabel *>("LabelPass")->text().endsWith(QStringLiteral("  pcАдрес-01")));
    w.reject();  // closing stops every loop
    QVERIFY(!w.addressLoopRunning());
    // After reject(), the journal size must not change during 200 ms, so no loop is still sending.
    const size_t frames = line.line().journalSize();
    QTest::qWait(200);
    QCOMPARE(line.line().journalSize(), frames);
}

void TestNetworkTools::passCounterCountsItsChecks() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    // The transducer at 05: the address query (255) passes, identity and
    // measurements at 01 fail every pass.
    pwtest::SimLine line(1, pwtest::lineProfile("transducer 05 9600 model=4 soft=6 serial=405\n"));
    auto &s = pw::services();
    QVERIFY(s.canal.reopen());
    TestOperationsWindow w(s);
    w.prepare();
    w.startPassCounter();
    QVERIFY(w.passCounterRunning());
    // The counter must reach at least 3 passes within 10 s.
    QVERIFY(QTest::qWaitFor([&] { return w.findChild<QLabel *>("SCount")->text().toInt() >= 3; }, 10000));
    w.stopPassCounter();
    QVERIFY(!w.passCounterRunning());
    // The count is read after stopping, so it can no longer move while the error labels are
    // compared with it.
    const QString count = w.findChild<QLabel *>("SCount")->text();
    QCOMPARE(w.findChild<QLabel *>("SErr1")->text(), QStringLiteral("0"));
    // Every pass fails its second and third checks, so both error counters equal the pass count,
    // while the first check never fails.
    QCOMPARE(w.findChild<QLabel *>("SErr2")->text(), count);
    QCOMPARE(w.findChild<QLabel *>("SErr3")->text(), count);
}

QTEST_MAIN(TestNetworkTools)
#include "tst_app_network_tools.moc"
