// The network service on the working canal (the simulated line): starting
// with its messages, requests from a library client, server.log, stopping,
// a port in use; and the network setup window's key handling.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <fstream>

#include "network/key_file.h"
#include "network/net_service.h"
#include "network/net_settings.h"
#include "network/network_setup_window.h"
#include "network/port_monitor_window.h"
#include "network/port_statistics_view.h"
#include "network/server_list.h"
#include "network/exchange_monitor_window.h"
#include "network/exchange_trace.h"
#include "network/server_window.h"
#include "support/app_test_support.h"

namespace {

// Binding port 0 makes the kernel pick a free loopback port, which `getsockname` reads back before
// the socket closes. The port is free when checked, not reserved.
uint16_t freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Holds 64 hex digits, the same length the setup window shows for a created key.
const char kKeyHex[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Writes a comment line and one "tester" key line, then sets the mode. The service refuses a key
// file readable by others, so callers choose 0600 or 0644 on purpose.
void writeKeyFile(const QString &path, mode_t mode) {
    std::ofstream(path.toStdString()) << "# test\ntester " << kKeyHex << "\n";
    chmod(path.toLocal8Bit().constData(), mode);
}

}  // namespace

// QtTest runs each private slot as one test, in the order declared.
class TestNetwork : public QObject {
    Q_OBJECT
private slots:
    void serverStartsServesLogsAndStops();
    void setupWindowKeepsTheKeyFile();
    void demoKeyFileIsMadeOnce();
    void monitorFormats();
    void monitorShowsAndResetsTheCounters();
    void serverListLines();
    void serverWindowEditsTheHostsAndConnects();
    void traceFormats();
    void exchangeMonitorShowsAndSavesFrames();
};

// Covers the server's life in order: refused starts, a good start, a request from a library
// client, a second server on the same port, stopping while a connection stays open, and finally
// the log file's text and mode.
void TestNetwork::serverStartsServesLogsAndStops() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    pwtest::SimLine line;
    auto &s = pw::services();
    QVERIFY(s.canal.reopen());
    const uint16_t port = freePort();
    // The service reads its port from settings, so `boundPort` must equal this value later.
    pw::Settings::writeInt("NetPort", port);
    const QString keyFile = pw::net::keyFilePath(false);
    QVERIFY(keyFile.endsWith("/Phasewarden.psk"));
    QTemporaryDir dir;
    // The folders on this path do not exist yet; the service must create them before the log can
    // be read back.
    const QString logPath = dir.filePath("state/phasewarden/server.log");

    pw::net::NetService service(s.ui, s.canal, keyFile);
    service.setLogPath(logPath);
    // With no key file, one error is shown whose first line is the fixed start-failure heading.
    QVERIFY(!service.startServer());  // no key file
    QCOMPARE(scripted.backend.errors().size(), 1);
    QVERIFY(scripted.backend.errors().first().startsWith(QStringLiteral("Сервер запустить не удалось\n")));
    QVERIFY(!service.serverRunning());

    writeKeyFile(keyFile, 0644);
    QVERIFY(!service.startServer());  // readable by others
    writeKeyFile(keyFile, 0600);
    // Cleared so the info check sees only this start's message.
    scripted.backend.clear();
    QVERIFY(service.startServer());
    QCOMPARE(scripted.backend.infos(), QStringList{QStringLiteral("Сервер Phasewarden активизирован")});
    QVERIFY(service.serverRunning());
    QCOMPARE(service.boundPort(), port);
    // A second start on a running server returns true without a second info message.
    QVERIFY(service.startServer());  // already running: nothing new
    QCOMPARE(scripted.backend.infos().size(), 1);

    QString error;
    // Points the library client at the test port with the same key file, so the canal below
    // reaches this server.
    QVERIFY2(pw::net::applyClientSettings(pw::net::NetSettings{"", 0, "", "", port}, keyFile, &error),
             qPrintable(error));
    const PortHandle client = comOpenDevice(255, 19200, CANAL_NETWORK, RTS_NONE, "\\\\127.0.0.1\\pipe\\Phasewarden");
    QVERIFY(client != IO5309_INVALID_HANDLE);
    uint8_t reply[10] = {};
    QCOMPARE(ipcCmdRun(client, 1, 8, nullptr, reply, 10, 0, 0), 1);

    // A second server on the same port cannot start, and says why.
    pw::net::NetService other(s.ui, s.canal, keyFile);
    other.setLogPath(logPath);
    scripted.backend.clear();
    // The port is held by the first service; the error must say so.
    QVERIFY(!other.startServer());
    QVERIFY(scripted.backend.errors().first().contains("in use"));

    scripted.backend.clear();
    // Stopping closes the listener only; the client's open connection still runs a command on
    // address 2.
    QVERIFY(service.stopServer());
    QCOMPARE(scripted.backend.infos(), QStringList{QStringLiteral("Сервер Phasewarden остановлен")});
    QVERIFY(!service.serverRunning());
    QCOMPARE(ipcCmdRun(client, 2, 8, nullptr, reply, 10, 0, 0), 1);  // the live connection goes on
    comCloseDevice(client);
    // Resets the library's global key and port so later tests start from defaults.
    comSetNetworkKey(nullptr, nullptr, 0);
    comSetNetworkPort("Phasewarden", 15309);

    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Each log line joins peer, identity and event with two spaces.
    QVERIFY2(text.contains("127.0.0.1  tester  connected"), qPrintable(text));
    struct stat st {};
    QCOMPARE(stat(logPath.toLocal8Bit().constData(), &st), 0);
    // The log is created readable by its owner only, like the key file.
    QCOMPARE(st.st_mode & 0777, 0600u);
}

// Checks the window's defaults, then creating, duplicating, adding and removing keys. Each change
// is saved to the key file at once. Save writes the settings and rejects a bad allow list.
void TestNetwork::setupWindowKeepsTheKeyFile() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    auto &s = pw::services();
    const QString keyFile = pw::net::keyFilePath(false);
    pw::net::NetworkSetupWindow w(s.ui, keyFile);
    w.load();
    auto *identity = w.findChild<QLineEdit *>("NewIdentityEdit");
    auto *key = w.findChild<QLineEdit *>("NewKeyEdit");
    auto *list = w.findChild<QListWidget *>("IdentityList");
    QVERIFY(identity && key && list);
    QCOMPARE(w.findChild<QLineEdit *>("NetListenEdit")->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(w.findChild<QSpinBox *>("NetPortBox")->value(), 15309);
    QCOMPARE(w.findChild<QLineEdit *>("NetAllowEdit")->text(), QStringLiteral("127.0.0.0/8;::1"));

    identity->setText("office");
    w.findChild<QPushButton *>("CreateKeyButton")->click();
    QCOMPARE(list->count(), 1);
    QCOMPARE(key->text().size(), 64);  // 32 bytes, shown once
    const pw::net::KeyFileResult saved = pw::net::loadKeyFile(keyFile.toStdString());
    QVERIFY2(saved.ok(), saved.error.c_str());
    // The key stored in the file is exactly the one shown in the edit.
    QCOMPARE(QString::fromStdString(pw::net::toHex(saved.keys.at(0).key())), key->text());
    struct stat st {};
    QCOMPARE(stat(keyFile.toLocal8Bit().constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);

    identity->setText("office");
    w.findChild<QPushButton *>("CreateKeyButton")->click();
    QCOMPARE(scripted.backend.errors().size(), 1);  // the name is taken
    identity->setText("bench");
    key->setText("00112233");
    w.findChild<QPushButton *>("AddKeyButton")->click();
    // "00112233" is 4 bytes, short of the 32 a key needs.
    QCOMPARE(scripted.backend.errors().size(), 2);  // too short
    key->setText(kKeyHex);
    w.findChild<QPushButton *>("AddKeyButton")->click();
    QCOMPARE(list->count(), 2);
    QCOMPARE(pw::net::loadKeyFile(keyFile.toStdString()).keys.size(), 2u);

    list->setCurrentRow(0);
    // Row 0 is "office", so only "bench" remains.
    w.findChild<QPushButton *>("RemoveKeyButton")->click();
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("bench"));

    w.findChild<QSpinBox *>("NetPortBox")->setValue(16001);
    w.findChild<QLineEdit *>("NetIdentityEdit")->setText("bench");
    w.findChild<QPushButton *>("SaveButton")->click();
    QCOMPARE(pw::Settings::readInt("NetPort", 0), 16001);
    QCOMPARE(pw::net::NetSettings::read().identity, QStringLiteral("bench"));
    // A prefix of 40 is longer than an IPv4 address's 32 bits; the error names the bad entry.
    w.findChild<QLineEdit *>("NetAllowEdit")->setText("10.0.0.0/40");
    w.findChild<QPushButton *>("SaveButton")->click();
    QVERIFY(scripted.backend.errors().last().contains("10.0.0.0/40"));
    comSetNetworkKey(nullptr, nullptr, 0);
    comSetNetworkPort("Phasewarden", 15309);
}

// The first call creates the missing folder and one "demo" key. The second call must keep that
// key, not make a new one.
void TestNetwork::demoKeyFileIsMadeOnce() {
    QTemporaryDir dir;
    const QString path = dir.filePath("KV/Phasewarden-demo.psk");  // its folder not there yet
    QString error;
    QVERIFY2(pw::net::ensureDemoKeyFile(path, &error), qPrintable(error));
    const pw::net::KeyFileResult first = pw::net::loadKeyFile(path.toStdString());
    QVERIFY2(first.ok(), first.error.c_str());
    QCOMPARE(first.keys.size(), 1u);
    QCOMPARE(QString::fromStdString(first.keys[0].identity()), QStringLiteral("demo"));
    QVERIFY(pw::net::ensureDemoKeyFile(path, &error));
    QCOMPARE(pw::net::loadKeyFile(path.toStdString()).keys.at(0).key(), first.keys[0].key());
}

// Hex values are uppercase, padded to two digits (0x0A gives "0A"), and longer ones are kept whole
// (0x1FE gives "1FE"). For the period, 0 and 0x10000 both give the 500 ms default, 70000 gives
// 70000 − 65536 = 4464, and 250 stays 250.
void TestNetwork::monitorFormats() {
    const auto &rows = pw::net::portStatisticsRows();
    QCOMPARE(rows.size(), 24);  // counters 12, 13, 20, 23 and 28 are not shown
    PortStatistics c{};
    c.LastCommand = 0x0A;
    c.LastAddress = 0x1FE;
    c.BytesSent = 1234;
    QHash<QString, QString> shown;
    for (const auto &r : rows) shown.insert(r.caption, pw::net::portStatisticsValue(r, c));
    QCOMPARE(shown.value(QStringLiteral("Последняя команда (Hex)")), QStringLiteral("0A"));
    QCOMPARE(shown.value(QStringLiteral("Последний адрес (Hex)")), QStringLiteral("1FE"));
    QCOMPARE(shown.value(QStringLiteral("Передано байт")), QStringLiteral("1234"));
    QCOMPARE(shown.value(QStringLiteral("COM: маска ошибок (Hex)")), QStringLiteral("00"));
    QVERIFY(shown.contains(QStringLiteral("Принято меньше ")));
    QCOMPARE(pw::net::monitorPeriodMs(0), 500);
    QCOMPARE(pw::net::monitorPeriodMs(0x10000), 500);
    QCOMPARE(pw::net::monitorPeriodMs(70000), 70000 - 65536);
    QCOMPARE(pw::net::monitorPeriodMs(250), 250);
}

void TestNetwork::monitorShowsAndResetsTheCounters() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    pwtest::SimLine line;
    auto &s = pw::services();
    QVERIFY(s.canal.reopen());
    uint8_t reply[10];
    // One exchange first, so the counters show one frame sent and command 08.
    QCOMPARE(ipcCmdRun(s.canal.handle(), 1, 8, nullptr, reply, 10, 0, 0), 1);
    pw::net::PortMonitorWindow w(s);
    QString sent, command, title, afterReset;
    // The zero timer fires only inside the event loop that `open` runs. The labels are read, and
    // Reset clicked, while the window is shown; `reject` then lets `open` return.
    QTimer::singleShot(0, &w, [&] {
        title = w.windowTitle();
        sent = w.findChild<QLabel *>("FramesSentValue")->text();
        command = w.findChild<QLabel *>("LastCommandValue")->text();
        w.findChild<QPushButton *>("ResetButton")->click();
        afterReset = w.findChild<QLabel *>("FramesSentValue")->text();
        w.reject();
    });
    w.open(s.canal.handle());
    QCOMPARE(title, QStringLiteral("Статистика коммуникационного порта COM1"));
    QCOMPARE(sent, QStringLiteral("1"));
    QCOMPARE(command, QStringLiteral("08"));
    QCOMPARE(afterReset, QStringLiteral("0"));
    QVERIFY(w.findChild<QLabel *>("FramesSentValue")->text().isEmpty());  // blanked on closing
}

void TestNetwork::serverListLines() {
    using namespace pw::net;
    // Each host becomes " name; ". `selectedServerText` drops the trailing "; " and keeps text
    // without one unchanged, and `serverNameOf` drops the leading space.
    QCOMPARE(pw::net::serverListLines({"alpha", "b.example"}), (QStringList{" alpha; ", " b.example; "}));
    // A long name stays whole (it used to be cut to 31 characters).
    const QString longName = QStringLiteral("a-host-name-longer-than-thirty-one.example.org");
    QCOMPARE(selectedServerText(" " + longName + "; "), " " + longName);
    QCOMPARE(serverNameOf(selectedServerText(" " + longName + "; ")), longName);
    QCOMPARE(selectedServerText(" bare"), QStringLiteral(" bare"));
    QCOMPARE(serverRefusedText(" alpha"), QStringLiteral("Компьютер alpha в данный момент не поддерживает сетевой сервис"));
}

// The server runs on `port`, but the client is first pointed at `nobody`, a port with no listener,
// so the first connect must fail; it is then pointed at the server.
void TestNetwork::serverWindowEditsTheHostsAndConnects() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    pwtest::SimLine line;
    auto &s = pw::services();
    QVERIFY(s.canal.reopen());
    const uint16_t port = freePort();
    pw::Settings::writeInt("NetPort", port);
    const QString keyFile = pw::net::keyFilePath(false);
    writeKeyFile(keyFile, 0600);
    QTemporaryDir dir;
    pw::net::NetService service(s.ui, s.canal, keyFile);
    service.setLogPath(dir.filePath("server.log"));
    s.setNetwork(&service);
    QVERIFY(service.startServer());
    const uint16_t nobody = freePort();
    QString error;
    QVERIFY2(pw::net::applyClientSettings(pw::net::NetSettings{"", 0, "", "", nobody}, keyFile, &error),
             qPrintable(error));
    comSetNetworkPort("NETCLIENT", 0);

    // Hosts come from settings in stored order. Connect stays disabled until a line is selected.
    pw::Settings::setNetHosts({"localhost", "127.0.0.1"});
    pw::net::ServerWindow w(s);
    w.fillList();
    auto *list = w.findChild<QListWidget *>("ServerList");
    auto *connectButton = w.findChild<QPushButton *>("ConnectButton");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(1)->text(), QStringLiteral(" 127.0.0.1; "));
    QVERIFY(!connectButton->isEnabled());

    // "Добавить" keeps host names only; "Удалить" takes the current line's host.
    auto *edit = w.findChild<QLineEdit *>("HostEdit");
    // A name containing a space is refused with one error and is not stored.
    edit->setText("bad name");
    w.addHost();
    QCOMPARE(scripted.backend.errors().size(), 1);
    edit->setText("spare.example");
    w.addHost();
    QCOMPARE(pw::Settings::netHosts(), (QStringList{"localhost", "127.0.0.1", "spare.example"}));
    // Removing row 0 takes "localhost" out of settings and redraws the list.
    list->setCurrentRow(0);
    w.removeHost();
    QCOMPARE(pw::Settings::netHosts(), (QStringList{"127.0.0.1", "spare.example"}));
    QCOMPARE(list->count(), 2);

    // A server that does not answer: the refusal, nothing stored.
    scripted.backend.clear();
    w.select(list->item(0));
    QCOMPARE(w.findChild<QLabel *>("LabelSelectServer")->text(), QStringLiteral(" 127.0.0.1"));
    QVERIFY(connectButton->isEnabled());
    w.connectServer();
    // Connecting is asynchronous; `QTRY_VERIFY` keeps the event loop running until the attempt
    // ends.
    QTRY_VERIFY(!w.connecting());
    QCOMPARE(scripted.backend.errors(),
             QStringList{QStringLiteral("Компьютер 127.0.0.1 в данный момент не поддерживает сетевой сервис")});
    // A failed connect stores no server name and leaves client mode off.
    QVERIFY(pw::Settings::serverName().isEmpty());
    QVERIFY(!s.canal.menu().client);

    // The running server: name stored, client mode on, the working canal
    // is the network canal, the window closed with 1.
    QVERIFY(pw::net::applyClientSettings(pw::net::NetSettings{"", 0, "", "", port}, keyFile, &error));
    scripted.backend.clear();
    w.connectServer();
    QTRY_VERIFY(!w.connecting());
    QVERIFY2(scripted.backend.errors().isEmpty(), qPrintable(scripted.backend.errors().join('|')));
    QCOMPARE(pw::Settings::serverName(), QStringLiteral("127.0.0.1"));
    QVERIFY(s.canal.menu().client);
    QCOMPARE(comGetCanalMode(s.canal.handle()), uint32_t(CANAL_NETWORK));
    // A successful connect closes the window with result 1.
    QCOMPARE(w.result(), 1);

    // Closes the network canal and detaches the service before resetting the library's globals.
    s.canal.close();
    s.setNetwork(nullptr);
    comSetNetworkKey(nullptr, nullptr, 0);
    comSetNetworkPort("Phasewarden", 15309);
}

void TestNetwork::traceFormats() {
    using namespace pw::net;
    // Two spaces or ">> " mean sent; eight or eleven spaces, or "<< ", mean received. Any other
    // label is kept without its spaces and colon.
    QCOMPARE(traceDirection("  "), QStringLiteral(">>"));
    QCOMPARE(traceDirection(">> "), QStringLiteral(">>"));
    QCOMPARE(traceDirection("        "), QStringLiteral("<<"));
    QCOMPARE(traceDirection("           "), QStringLiteral("<<"));
    QCOMPARE(traceDirection("<< "), QStringLiteral("<<"));
    QCOMPARE(traceDirection("    ErrorCRCHeadPocket: "), QStringLiteral("ErrorCRCHeadPocket"));
    QCOMPARE(traceHex(QByteArray::fromHex("0564ab")), QStringLiteral("05 64 AB"));
    // Bytes outside printable ASCII appear as '.' in the text column, which follows two spaces.
    QCOMPARE(traceHexAscii(QByteArray("\x05" "Ab", 3)), QStringLiteral("05 41 62  |.Ab|"));
    const qint64 at = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)).toMSecsSinceEpoch();
    QCOMPARE(traceTime(at), QStringLiteral("05:06:07.089"));
    QCOMPARE(ExchangeTrace::saveFileName(at), QStringLiteral("Exchange-20260304-050607.txt"));
    TraceEntry a{at, 0, "COM1", ">>", QByteArray::fromHex("01")};
    TraceEntry b{at + 25, 0, "COM1", "<<", QByteArray::fromHex("02")};
    // The second column is the gap from the previous entry: 25 ms, so 89 + 25 gives ".114".
    QCOMPARE(ExchangeTrace::columns(b, &a, false), (QStringList{"05:06:07.114", "25", "COM1", "<<", "02"}));

    // The ring keeps the last 20 000 lines.
    ExchangeTrace trace;
    const uint8_t byte = 7;
    // Records `kCapacity` + 5 lines; `take` moves the pending lines in and the oldest 5 are
    // dropped.
    for (int i = 0; i < ExchangeTrace::kCapacity + 5; ++i) trace.record(IO5309_INVALID_HANDLE, "  ", &byte, 1);
    trace.take();
    QCOMPARE(trace.entries().size(), size_t(ExchangeTrace::kCapacity));
    trace.setPaused(true);
    trace.record(IO5309_INVALID_HANDLE, "  ", &byte, 1);
    // While paused, new lines wait as pending and `take` moves none. After resuming, the one
    // waiting line arrives.
    QCOMPARE(trace.take(), 0);  // paused: kept pending
    trace.setPaused(false);
    QCOMPARE(trace.take(), 1);
}

// Opening the window hooks the library's trace. A direct COM1 exchange is recorded and shown, then
// saved to the report folder as CRLF rows of five tab-separated columns. After `close`, exchanges
// are no longer recorded.
void TestNetwork::exchangeMonitorShowsAndSavesFrames() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    pwtest::SimLine line;
    auto &s = pw::services();
    QTemporaryDir reports;
    pw::Settings::setReportDir(reports.path());
    pw::net::ExchangeMonitorWindow w(s);
    w.openWindow();
    const PortHandle h = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
    QVERIFY(h != IO5309_INVALID_HANDLE);
    uint8_t reply[10];
    QCOMPARE(ipcCmdRun(h, 1, 8, nullptr, reply, 10, 0, 0), 1);
    w.refresh();
    comCloseDevice(h);
    const auto &entries = w.trace().entries();
    QVERIFY(entries.size() >= 2);
    QCOMPARE(entries.front().direction, QStringLiteral(">>"));
    QCOMPARE(entries.front().port, QStringLiteral("COM1"));
    // The first recorded frame is the 18 bytes sent for command 8 to address 1.
    QCOMPARE(entries.front().bytes.size(), 18);
    QCOMPARE(entries[1].direction, QStringLiteral("<<"));
    QVERIFY(w.findChild<QPlainTextEdit *>("ExchangeView")->toPlainText().contains("COM1  >>  05 64 00 00 01 00 08"));

    const QString path = w.save();
    QVERIFY(QFileInfo(path).fileName().startsWith("Exchange-"));
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(reports.path()).absoluteFilePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const QList<QByteArray> rows = text.split('\n');
    QVERIFY(rows.first().endsWith('\r'));
    // `chopped(1)` drops the '\r' before splitting the row on tabs.
    const QList<QByteArray> cols = rows.first().chopped(1).split('\t');
    QCOMPARE(cols.size(), 5);
    QCOMPARE(cols[2], QByteArray("COM1"));
    QCOMPARE(cols[3], QByteArray(">>"));
    QVERIFY(cols[4].startsWith("05 64 00 00 01 00 08"));

    w.clearLines();
    QVERIFY(w.trace().entries().empty());
    w.close();  // the hook goes with the window
    const PortHandle again = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
    ipcCmdRun(again, 1, 8, nullptr, reply, 10, 0, 0);
    comCloseDevice(again);
    // The window is closed, so this exchange must not reach the trace.
    w.refresh();
    QVERIFY(w.trace().entries().empty());
}

// Creates the application object and runs every slot. The moc include is needed because
// `TestNetwork` is declared in this .cpp.
QTEST_MAIN(TestNetwork)
#include "tst_app_network.moc"
