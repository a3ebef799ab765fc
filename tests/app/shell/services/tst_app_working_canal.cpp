// The working canal against the simulated line: opening,
// status texts of a mapped, a missing and a held port, the time-out rule,
// and the menu handlers of canal type, RTS, port, speeds, time-out,
// client and server.
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <unistd.h>

#include "shell/services/canal_commands.h"
#include "shell/services/library_config.h"
#include "shell/services/messages.h"
#include "shell/services/working_canal.h"
#include "support/app_test_support.h"

namespace {

// A network service that starts and stops as told.
class FakeNetwork : public pw::NetworkService {
public:
    // allowStart decides whether startServer succeeds, and running follows that outcome.
    bool allowStart = true;
    bool running = false;
    // These are call counters that the server tests compare after each toggle.
    int starts = 0, stops = 0, alternatives = 0, serverWindows = 0;
    bool startServer() override {
        ++starts;
        running = allowStart;
        return allowStart;
    }
    bool stopServer() override {
        ++stops;
        running = false;
        return true;
    }
    bool serverRunning() const override { return running; }
    // Every alternative connection fails, with errno set to EHOSTUNREACH. alternatives records
    // that one was tried.
    PortHandle connectAlternative(const QString &) override {
        ++alternatives;
        errno = EHOSTUNREACH;
        return IO5309_INVALID_HANDLE;
    }
    void openServerNameWindow() override { ++serverWindows; }
};

}  // namespace

// The tests drive the process-wide pw::services() canal and its menu handlers. init gives each
// test empty settings, a simulated line on port 1 and scripted UI, view and polling doubles.
class TestWorkingCanal : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void mappedPortShowsItsState();
    void radioCanalTag();
    void missingPort();
    void heldPort();
    void portNotUsable();
    void deniedPortNamesItsGroup();
    void requireAndClose();
    void timeOutAtOpenAndFromTheMenu();
    void virtualCanalSwitchesRtsOff();
    void rtsRefusedOnAVirtualCanal();
    void rtsSelection();
    void openPortItems();
    void workingPortPrompt();
    void portSpeed();
    void deviceSpeedWithNothingAtThatSpeed();
    void clientWithoutServerName();
    void clientWithUnknownServer();
    void clientModeGreysPortItems();
    void serverSwitch();
    void serverCannotStart();

private:
    pw::WorkingCanal &canal() { return pw::services().canal; }
    pw::CanalCommands &cmd() { return pw::services().canalCommands; }
    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::SimLine> line_;
    std::unique_ptr<pwtest::ScriptedServices> s_;
};

void TestWorkingCanal::init() {
    settings_ = std::make_unique<pwtest::TempSettings>();
    line_ = std::make_unique<pwtest::SimLine>(1);
    s_ = std::make_unique<pwtest::ScriptedServices>();
    // This runs after the fresh settings exist, so the usable-port list reflects their defaults,
    // with all ten ports usable.
    pw::pushUsablePorts();
}

// cleanup tears down in the reverse order of init, then pushes the usable ports again so a test
// that disabled one leaves no trace.
void TestWorkingCanal::cleanup() {
    s_.reset();
    line_.reset();
    settings_.reset();
    pw::pushUsablePorts();  // all ten usable again (fresh defaults)
}

// A successful reopen shows the canal type tag, port and speed in panel 1, colored navy, with no
// message.
void TestWorkingCanal::mappedPortShowsItsState() {
    QVERIFY(canal().reopen());
    QVERIFY(canal().isOpen());
    QCOMPARE(s_->view.panels[1], QString("DR-COM1:9600"));
    QCOMPARE(s_->view.colors[1], pw::navyColor());
    QVERIFY(s_->backend.messages.isEmpty());
    // A reopen stops the polling, clears the display and the sensor list.
    QCOMPARE(s_->polling.stops, 1);
    QCOMPARE(s_->polling.clears, 1);
    // The fifth argument set drops the type tag and adds " srv". The fourth argument set shows the
    // name alone, with no speed.
    QCOMPARE(pw::WorkingCanal::stateText("DR", "COM1", 9600, false, true), QString("COM1:9600 srv"));
    QCOMPARE(pw::WorkingCanal::stateText("NP", "\\\\host", 10000, true, false), QString("\\\\host"));
    // The pipe path puts the host between leading backslashes and the fixed "pipe\Phasewarden"
    // tail.
    QCOMPARE(pw::WorkingCanal::pipePath("host"), QString("\\\\host\\pipe\\Phasewarden"));
}

// Canal type 2 gives the tag "RM" in place of "DR".
void TestWorkingCanal::radioCanalTag() {
    pw::Settings::setCanalType(2);
    QVERIFY(canal().reopen());
    QCOMPARE(s_->view.panels[1], QString("RM-COM1:9600"));
}

// A port path with no device node gives error N2, and panel 1 shows "Порт не открыт" in red.
void TestWorkingCanal::missingPort() {
    comSetPortPath(1, "/nonexistent/ttyPW");
    QVERIFY(!canal().reopen());
    QVERIFY(!canal().isOpen());
    QCOMPARE(s_->backend.errors(), QStringList{"Phasewarden ERROR N2: COM1: Рабочий порт не обнаружен"});
    QCOMPARE(s_->view.panels[1], QString("Порт не открыт"));
    QCOMPARE(s_->view.colors[1], pw::redColor());
}

// An exclusive non-blocking flock on the line's node stands in for another program. reopen must
// then fail with N5, and succeed once the descriptor is closed.
void TestWorkingCanal::heldPort() {
    // Another program holds the port.
    const int fd = ::open(line_->path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    QVERIFY(!canal().reopen());
    ::close(fd);
    QCOMPARE(s_->backend.errors(), QStringList{"Phasewarden ERROR N5: COM1: Нет доступа (порт блокирован)"});
    QCOMPARE(s_->view.panels[1], QString("Порт не открыт"));
    // Released: the next reopen succeeds.
    QVERIFY(canal().reopen());
    QCOMPARE(s_->view.panels[1], QString("DR-COM1:9600"));
}

// Port 3 exists on the line but is marked unusable in settings and pushed. It is refused with the
// same N5 text as a locked port.
void TestWorkingCanal::portNotUsable() {
    pwtest::SimLine third(3);
    pw::Settings::setUseCom(3, false);
    pw::pushUsablePorts();
    pw::Settings::setComPortA(3);
    QVERIFY(!canal().reopen());
    QCOMPARE(s_->backend.errors(), QStringList{"Phasewarden ERROR N5: COM3: Нет доступа (порт блокирован)"});
}

// A port whose device node refuses this user: the message says which group
// owns it and how to join it. As root, the node is given to a serial group
// and the open runs in a child that has become an ordinary user.
void TestWorkingCanal::deniedPortNamesItsGroup() {
    // openpty creates a real device node. The slave end is closed at once, but the node path stays
    // valid while master is open.
    int master = -1, slave = -1;
    char node[128] = {};
    QCOMPARE(openpty(&master, &slave, node, nullptr, nullptr), 0);
    ::close(slave);
    // Root can open any node, so the node gets a serial group with mode 0660 and the open is
    // repeated in a child without privileges. Otherwise, mode 0 denies the current user directly.
    const bool root = geteuid() == 0;
    if (root) {
        const group *serial = getgrnam("dialout");
        if (!serial) serial = getgrnam("tty");
        QVERIFY(serial);
        QCOMPARE(chown(node, 0, serial->gr_gid), 0);
        QCOMPARE(chmod(node, 0660), 0);
    } else {
        QCOMPARE(chmod(node, 0), 0);
    }
    // The group name comes from the node's actual gid, so the expected hint matches whichever
    // group owns it.
    struct stat st {};
    QCOMPARE(stat(node, &st), 0);
    const group *owner = getgrgid(st.st_gid);
    QVERIFY(owner);
    // The expected error is the N5 line, a newline, then the access hint naming the node and its
    // owning group.
    const QString expected = QStringLiteral("Phasewarden ERROR N5: COM1: Нет доступа (порт блокирован)\n") +
                             pw::msg::portAccessHint(QString::fromLocal8Bit(node), QString::fromLocal8Bit(owner->gr_name));
    QVERIFY(expected.contains(QStringLiteral("usermod -aG %1 $USER").arg(QString::fromLocal8Bit(owner->gr_name))));
    comSetPortPath(1, node);
    // check passes only if reopen fails and the single error equals the expected text.
    auto check = [&] { return !canal().reopen() && s_->backend.errors() == QStringList{expected}; };
    if (root) {
        // The child drops to uid and gid 65534 with no extra groups, and alarm ends it if it
        // hangs. Exit 10 means the privileges could not be dropped, and 11 means check failed.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            alarm(30);
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
            _exit(check() ? 0 : 11);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        // Root itself opens the node: no hint.
        QVERIFY(canal().reopen());
        QVERIFY(s_->backend.errors().isEmpty());
    } else {
        QVERIFY2(check(), qPrintable(s_->backend.errors().join('|')));
    }
    canal().close();
    ::close(master);
}

// Without a canal, requireCanal reports the error and close returns false. After a close, the
// handle is invalid and panel 1 is empty.
void TestWorkingCanal::requireAndClose() {
    QVERIFY(!canal().requireCanal());
    QCOMPARE(s_->backend.errors(), QStringList{"В системе нет активных каналов связи"});
    QVERIFY(!canal().close());  // nothing open
    QVERIFY(canal().reopen());
    QVERIFY(canal().requireCanal());
    QVERIFY(canal().close());
    QCOMPARE(canal().handle(), IO5309_INVALID_HANDLE);
    QCOMPARE(s_->view.panels[1], QString());
    // Showing the state of an invalid handle leaves panel 1 empty.
    canal().showCanalState(IO5309_INVALID_HANDLE, true);
    QCOMPARE(s_->view.panels[1], QString());
}

// Each probe sets the time-out to 777 and compares the value the call returns for the canal. A
// stored 50 gives 100 at open. From the menu, 50 gives 200 and 300 gives 400, while the setting
// keeps the typed value and the prompt's preset shows it.
void TestWorkingCanal::timeOutAtOpenAndFromTheMenu() {
    pw::Settings::setTimeOutConstant(50);
    QVERIFY(canal().reopen());
    QCOMPARE(comSetTimeOutConstant(canal().handle(), 777), 100u);  // at open: max(50, 100)
    s_->backend.answerPrompt("50");
    cmd().setReceiveTimeOut();
    QCOMPARE(pw::Settings::timeOutConstant(), 50);
    QCOMPARE(comSetTimeOutConstant(canal().handle(), 777), 200u);  // from the menu: +100
    QCOMPARE(s_->backend.promptsShown.last().title, QString("Введите константу тайм-аута чтения"));
    QCOMPARE(s_->backend.promptsShown.last().label, QString("Тайм-аут(ms)"));
    QCOMPARE(s_->backend.promptsShown.last().preset, QString("50"));
    s_->backend.answerPrompt("300");
    cmd().setReceiveTimeOut();
    QCOMPARE(comSetTimeOutConstant(canal().handle(), 777), 400u);
}

// Choosing the virtual type forces RTS to none (stored as 3), stores type 241 and reopens twice,
// as counted by clears. Choosing it again reopens nothing, and going back to direct reopens once.
void TestWorkingCanal::virtualCanalSwitchesRtsOff() {
    pw::Settings::setModeRTS(1);
    canal().loadMenuFromSettings();
    QVERIFY(canal().reopen());
    s_->polling.clears = 0;
    cmd().selectCanalType(CANAL_VIRTUAL);
    QCOMPARE(s_->polling.clears, 2);  // reopened twice
    QCOMPARE(pw::Settings::modeRTS(), 3);
    QCOMPARE(pw::Settings::canalType(), 241);
    QCOMPARE(canal().menu().modeRTS, uint32_t(RTS_NONE));
    QCOMPARE(canal().menu().canalType, uint32_t(CANAL_VIRTUAL));
    QCOMPARE(s_->view.panels[1], QString("VC-COM1:9600"));
    // The same type again: nothing reopens.
    cmd().selectCanalType(CANAL_VIRTUAL);
    QCOMPARE(s_->polling.clears, 2);
    cmd().selectCanalType(CANAL_DIRECT);
    QCOMPARE(s_->polling.clears, 3);
    QCOMPARE(pw::Settings::canalType(), 1);
    QCOMPARE(s_->view.panels[1], QString("DR-COM1:9600"));
}

// On a virtual canal, both RTS modes that drive the line are refused with one error each. The
// stored mode stays 3 and nothing reopens.
void TestWorkingCanal::rtsRefusedOnAVirtualCanal() {
    pw::Settings::setCanalType(241);
    canal().loadMenuFromSettings();
    QVERIFY(canal().reopen());
    const int clears = s_->polling.clears;
    QVERIFY(!cmd().selectModeRTS(RTS_SYSTEM));
    QVERIFY(!cmd().selectModeRTS(RTS_DRIVER));
    QCOMPARE(s_->backend.errors(), QStringList(2, "Виртуальный COM канал не поддреживает управление RTS"));
    QCOMPARE(pw::Settings::modeRTS(), 3);
    QCOMPARE(s_->polling.clears, clears);
}

// RTS_DRIVER is stored as 2 and reaches the open handle. RTS_NONE is stored as 3, and the panel
// text stays the same.
void TestWorkingCanal::rtsSelection() {
    QVERIFY(canal().reopen());
    QVERIFY(cmd().selectModeRTS(RTS_DRIVER));
    QCOMPARE(pw::Settings::modeRTS(), 2);
    QCOMPARE(comGetModeRTS(canal().handle()), uint32_t(RTS_DRIVER));
    QVERIFY(cmd().selectModeRTS(RTS_NONE));
    QCOMPARE(pw::Settings::modeRTS(), 3);
    QCOMPARE(s_->view.panels[1], QString("DR-COM1:9600"));
}

// Port 1 cannot be opened a second time while the working canal holds it. Opening port 2 switches
// the canal and stores port 2.
void TestWorkingCanal::openPortItems() {
    QVERIFY(canal().reopen());
    // COM1 is held by the working canal itself.
    QVERIFY(!cmd().openPort(1));
    QCOMPARE(s_->backend.errors(), QStringList{"Не удалось открыть COM1"});
    pwtest::SimLine second(2);
    QVERIFY(cmd().openPort(2));
    QCOMPARE(pw::Settings::comPortA(), 2);
    QCOMPARE(s_->view.panels[1], QString("DR-COM2:9600"));
    canal().close();
}

// The offered list leaves out the port the canal holds. The second call has no scripted answer, so
// it is cancelled and the stored port stays 2.
void TestWorkingCanal::workingPortPrompt() {
    pwtest::SimLine second(2);
    QVERIFY(canal().reopen());
    s_->backend.answerPort(2);
    cmd().chooseWorkingPort();
    QCOMPARE(s_->backend.portListsShown.size(), 1);
    QVERIFY(s_->backend.portListsShown[0].contains(2u));
    QVERIFY(!s_->backend.portListsShown[0].contains(1u));  // held by the working canal
    QCOMPARE(pw::Settings::comPortA(), 2);
    QCOMPARE(s_->view.panels[1], QString("DR-COM2:9600"));
    // Cancelled: nothing changes.
    cmd().chooseWorkingPort();
    QCOMPARE(pw::Settings::comPortA(), 2);
    canal().close();
}

// The speed prompt shows its title and the current speed. A speed the library rejects gets a plain
// message box and keeps the stored 19200, and with the canal closed the prompt is refused.
void TestWorkingCanal::portSpeed() {
    QVERIFY(canal().reopen());
    s_->backend.answerSpeed(19200);
    cmd().setPortSpeed();
    QCOMPARE(s_->backend.speedPromptsShown.size(), 1);
    QCOMPARE(s_->backend.speedPromptsShown[0], qMakePair(QString("Установить скорость COM порта"), 9600u));
    QCOMPARE(pw::Settings::comPortSpeedA(), 19200);
    QCOMPARE(s_->view.panels[1], QString("DR-COM1:19200"));
    // A speed the library refuses: the plain message box.
    s_->backend.answerSpeed(12345);
    cmd().setPortSpeed();
    QCOMPARE(s_->backend.systemMessages, QStringList{"Inavalid Speed"});
    QCOMPARE(pw::Settings::comPortSpeedA(), 19200);
    // No canal: the prompt refuses.
    canal().close();
    cmd().setPortSpeed();
    QCOMPARE(s_->backend.errors().last(), QString("Нет открытого COM порта"));
}

// The devices answer only at 9600, so a search at 19200 finds nothing. Because polling was running
// before, it is started again.
void TestWorkingCanal::deviceSpeedWithNothingAtThatSpeed() {
    cmd().setDeviceSpeed();  // no canal
    QCOMPARE(s_->backend.errors(), QStringList{"В системе нет активных каналов связи"});
    pw::Settings::setComPortSpeedA(19200);  // the devices answer at 9600 only
    QVERIFY(canal().reopen());
    s_->polling.running = true;
    s_->polling.starts = 0;
    cmd().setDeviceSpeed();
    QCOMPARE(s_->backend.errors().last(), QString("В канале COM1  на скорости 19200 устройства не обнаружены"));
    QCOMPARE(s_->polling.starts, 1);  // polling restarted since it ran
}

// An outer progress entry is pushed first. It must survive a client toggle that stops at the
// missing server name and only shows an info.
void TestWorkingCanal::clientWithoutServerName() {
    QVERIFY(canal().reopen());
    pw::services().ui.pushProgress("внешняя операция");
    cmd().toggleClient();
    QCOMPARE(s_->backend.infos(), QStringList{"Имя сервера не определенно"});
    // The canal and the settings stay consistent; the outer progress text stays.
    QVERIFY(!canal().menu().client);
    QVERIFY(!pw::Settings::netClient());
    QVERIFY(canal().isOpen());
    QCOMPARE(s_->view.panels[1], QString("DR-COM1:9600"));
    QCOMPARE(pw::services().ui.progress().depth(), 1);
    QCOMPARE(s_->view.progressText, QString("внешняя операция"));
    QVERIFY(s_->view.progressVisible);
    pw::services().ui.popProgress();
}

// The fake network is installed only for the toggle. The last error may be any of three network
// texts, depending on how the name fails. Afterwards the client is off, the serial canal is
// reopened and all progress is gone.
void TestWorkingCanal::clientWithUnknownServer() {
    FakeNetwork net;
    pw::services().setNetwork(&net);
    QVERIFY(canal().reopen());
    pw::Settings::setServerName("no-such-host.invalid");
    cmd().toggleClient();
    pw::services().setNetwork(nullptr);
    QCOMPARE(net.alternatives, 1);  // the alternative connection was tried
    const QStringList errors = s_->backend.errors();
    QVERIFY(!errors.isEmpty());
    const QStringList network{"На компьютере (no-such-host.invalid) отсутствует поддержка сервера",
                              "Компьютер с именем (no-such-host.invalid) не найден", "Сетевой канал не активизирован"};
    QVERIFY2(network.contains(errors.last()), qPrintable(errors.join(" | ")));
    QVERIFY(errors.first().startsWith("Phasewarden ERROR N"));
    QVERIFY(errors.first().contains(": no-such-host.invalid: "));
    // "Клиент" unchecked, the serial canal reopened, the progress text gone.
    QVERIFY(!canal().menu().client);
    QVERIFY(!pw::Settings::netClient());
    QVERIFY(canal().isOpen());
    QCOMPARE(s_->view.panels[1], QString("DR-COM1:9600"));
    QCOMPARE(pw::services().ui.progress().depth(), 0);
    QVERIFY(!s_->view.progressVisible);
}

// Port items are enabled by default and greyed out once client mode is on.
void TestWorkingCanal::clientModeGreysPortItems() {
    pw::CanalMenuState m;
    QVERIFY(m.portItemsEnabled());
    m.client = true;
    QVERIFY(!m.portItemsEnabled());
}

// Turning the server on shows "srv" in panel 1. A later reopen starts the server again, and
// turning it off stops it once.
void TestWorkingCanal::serverSwitch() {
    FakeNetwork net;
    pw::services().setNetwork(&net);
    QVERIFY(canal().reopen());
    cmd().toggleServer();
    QCOMPARE(net.starts, 1);
    QVERIFY(canal().menu().server);
    QVERIFY(pw::Settings::netServer());
    QCOMPARE(s_->view.panels[1], QString("COM1:9600 srv"));
    // A reopen starts the server again (the canal is not a network canal).
    QVERIFY(canal().reopen());
    QCOMPARE(net.starts, 2);
    cmd().toggleServer();
    QCOMPARE(net.stops, 1);
    QVERIFY(!canal().menu().server);
    QVERIFY(!pw::Settings::netServer());
    pw::services().setNetwork(nullptr);
}

// A failed start leaves both the menu check and the stored setting off.
void TestWorkingCanal::serverCannotStart() {
    QVERIFY(canal().reopen());
    cmd().toggleServer();  // the stand-in network service cannot start a server
    QCOMPARE(s_->backend.errors(), QStringList{"Сервер запустить не удалось"});
    QVERIFY(!canal().menu().server);
    QVERIFY(!pw::Settings::netServer());
}

QTEST_MAIN(TestWorkingCanal)
#include "tst_app_working_canal.moc"
