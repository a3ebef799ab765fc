// The clock windows on the simulated line: the clock set at the second
// boundary (frame time compensated) and the read that follows, the
// season rules of the computer's zone, the manual season, and the minute
// synchronisation on a shifted computer clock.
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "config/clock_timing.h"
#include "config/clock_windows.h"
#include "devsim/transducer.h"
#include "io5309_protocol.h"
#include "support/app_test_support.h"

namespace {

// Device 02's clock runs 83.4 s ahead, which readTimes shows as "+ 83". Device 03 has soft=9,
// which syncRefusesOldSoftware expects to be refused. An unparsable profile stops the run.
devsim::LineProfile testProfile() {
    auto p = devsim::parseProfile(R"(
transducer 01 9600 model=0x17 version=3 revision=1 soft=10 serial=1701
transducer 02 9600 model=0x18 version=3 revision=1 soft=10 serial=1801 clock=+83.4
transducer 03 9600 model=0x17 version=3 revision=1 soft=9 serial=1709
)");
    if (!p) qFatal("profile");
    return *p;
}

// tzset makes localtime read the new TZ. Berlin has summer-time transitions and Moscow has none.
void useZone(const char *zone) {
    qputenv("TZ", zone);
    tzset();
}

// A transducer that takes the season write and keeps its own season.
class StubbornTransducer : public devsim::Transducer {
public:
    // The handler installed for the season command stands in for the usual one, so the device's
    // stored season stays as it was and the read-back differs.
    StubbornTransducer() : devsim::Transducer(5, 9600, devsim::TransducerConfig{}) {
        on(IO5309_CMD_SET_SEASON, [](const devsim::Request &) { return std::optional<devsim::Reply>(); });
    }
};

int64_t wallNs(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// "+ 0 сек,12 мc" -> 12 (milliseconds apart, without the sign).
int64_t differenceMs(const QString &text) {
    // mid(2) drops the sign and space. Any text that does not split into exactly two parts gives 1
    // << 30, so the ≤ 50 ms check fails.
    const QStringList parts = text.mid(2).split(QStringLiteral(" сек,"));
    if (parts.size() != 2) return 1 << 30;
    return parts[0].toLongLong() * 1000 + parts[1].section(' ', 0, 0).toLongLong();
}

}  // namespace

// Runs one of the times window's operations to its end: whether it started
// and ended well.
template <class Start>
bool runToEnd(pw::SensorTimeWindow &w, Start start) {
    // The spy exists before start() so that an emission during start is still caught. The first
    // argument of the first emission tells success.
    QSignalSpy done(&w, &pw::SensorTimeWindow::operationDone);
    if (!start()) return false;
    return done.wait(20000) && done.first().first().toBool();
}

class TestClock : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void setBringsTheClockWithinFiftyMs();
    void clearedSetSeasonDisablesTransitions();
    void zoneWithoutTransitionsRefusesBeforeAnyExchange();
    void manualSeason();
    void minuteSyncSendsAtTheMinute();
    void stopSendsNothing();
    void syncRefusesOldSoftware();

private:
    PortHandle canal() { return pw::services().canal.handle(); }
    QString label(QWidget *w, const char *name) { return w->findChild<QLabel *>(name)->text(); }
    std::vector<devsim::ReceivedFrame> frames(uint8_t command);
    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::SimLine> line_;
    std::unique_ptr<pwtest::ScriptedServices> s_;
};

// Each test gets fresh settings, a new simulated line and scripted services, and the canal is
// reopened after they exist.
void TestClock::init() {
    useZone("Europe/Berlin");
    settings_ = std::make_unique<pwtest::TempSettings>();
    line_ = std::make_unique<pwtest::SimLine>(1, testProfile());
    s_ = std::make_unique<pwtest::ScriptedServices>();
    QVERIFY(pw::services().canal.reopen());
}

// The real wall clock is restored first, because tests install a shifted clock that lives on their
// own stack. The rest is released in reverse order of creation.
void TestClock::cleanup() {
    pw::timing::setWallClock(nullptr);
    s_.reset();
    line_.reset();
    settings_.reset();
}

std::vector<devsim::ReceivedFrame> TestClock::frames(uint8_t command) {
    std::vector<devsim::ReceivedFrame> out;
    for (const auto &f : line_->line().journal())
        if (f.command == command) out.push_back(f);
    return out;
}

// Berlin's rules give the system labels for the last Sunday in March and October.
void TestClock::setBringsTheClockWithinFiftyMs() {
    pw::SensorTimeWindow w(pw::services());
    w.setTarget(canal(), 2);
    QVERIFY(runToEnd(w, [&] { return w.readTimes(); }));
    QCOMPARE(label(&w, "DiffTime").left(4), QStringLiteral("+ 83"));
    QCOMPARE(label(&w, "SensorSummer"), QStringLiteral("Март, последнее воскресенье в 2:00"));
    QCOMPARE(label(&w, "SystemWinter"), QStringLiteral("Октябрь, последнее воскресенье в 3:00"));

    // Sent 1000 - 18.75 ms into a second, carrying the next second. Never
    // early; on a loaded machine the line thread may wake late, so a late
    // arrival is tried again a few times.
    const int64_t aim = pw::timing::kNsPerSecond - 18'750'000;
    int64_t intoSecond = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        line_->line().clearJournal();
        QVERIFY(runToEnd(w, [&] { return w.setTimes(); }));
        QVERIFY(s_->backend.errors().isEmpty());
        std::vector<uint8_t> writes;
        for (const auto &f : line_->line().journal())
            if (f.command == IO5309_CMD_SET_SEASON || f.command == IO5309_CMD_SET_TIME) writes.push_back(f.command);
        // The season is written before the time, and each is written once.
        QCOMPARE(writes, (std::vector<uint8_t>{IO5309_CMD_SET_SEASON, IO5309_CMD_SET_TIME}));
        const auto set = frames(IO5309_CMD_SET_TIME).at(0);
        const int64_t at = wallNs(set.wallAt);
        intoSecond = at % pw::timing::kNsPerSecond;
        // Early is a fault at once (late ones spill into the next second).
        QVERIFY2(intoSecond >= aim - 1'000'000 || intoSecond < 500'000'000, qPrintable(QString::number(intoSecond)));
        // The expected time is the arrival plus 18.75 ms plus 0.5 s, for the second that follows.
        // For example, 981.25 ms into second S plus 18.75 ms is exactly S+1, and the extra half
        // second keeps the result inside S+1.
        const SysTime next = pw::timing::localTime(at + 18'750'000 + 500'000'000);
        QCOMPARE(int(set.params[4]), int(next.Minute));
        QCOMPARE(int(set.params[5]), int(next.Second));
        QCOMPARE(int(set.params[6]), 0);
        if (intoSecond >= aim - 1'000'000 && intoSecond <= aim + 5'000'000) break;
    }
    QVERIFY2(intoSecond >= aim - 1'000'000 && intoSecond <= aim + 5'000'000, qPrintable(QString::number(intoSecond)));
    // The read after the set shows the clocks together.
    const QString diff = label(&w, "DiffTime");
    QVERIFY2(differenceMs(diff) <= 50, qPrintable(diff));
    QVERIFY(label(&w, "LabelPowerON").contains(QStringLiteral("года, ")));
}

// With SetSeason cleared, the season frame carries zeros in its first three bytes and the time is
// still set, even in a zone without transitions.
void TestClock::clearedSetSeasonDisablesTransitions() {
    useZone("Europe/Moscow");  // no transitions: with SetSeason cleared the clock is still set
    pw::SensorTimeWindow w(pw::services());
    w.setTarget(canal(), 1);
    w.findChild<QCheckBox *>("SetSeason")->setChecked(false);
    line_->line().clearJournal();
    QVERIFY(runToEnd(w, [&] { return w.setTimes(); }));
    const auto season = frames(IO5309_CMD_SET_SEASON);
    QCOMPARE(season.size(), size_t(1));
    QCOMPARE(season[0].params[0], uint8_t(0));
    QCOMPARE(season[0].params[1], uint8_t(0));
    QCOMPARE(season[0].params[2], uint8_t(0));
    QCOMPARE(frames(IO5309_CMD_SET_TIME).size(), size_t(1));
    QCOMPARE(label(&w, "SensorSummer"), QStringLiteral("Переход запрещен."));
    QCOMPARE(label(&w, "SensorWinter"), QStringLiteral("Переход запрещен."));
}

// With SetSeason left checked, Moscow's lack of transitions is refused before anything is sent, so
// the journal stays empty.
void TestClock::zoneWithoutTransitionsRefusesBeforeAnyExchange() {
    useZone("Europe/Moscow");
    pw::SensorTimeWindow w(pw::services());
    w.setTarget(canal(), 1);
    line_->line().clearJournal();
    QVERIFY(!runToEnd(w, [&] { return w.setTimes(); }));
    QCOMPARE(
        s_->backend.errors(),
        QStringList{QStringLiteral("Не корректные данные.(Включите в системе переход на летнее время и обратно.)")});
    QVERIFY(line_->line().journal().empty());
}

// Summer is set to 4/1/2 and winter to 9/5/3. ipcGetSeason returns 1 on success, and VinterDay
// comes back as WinterWeek.
void TestClock::manualSeason() {
    pw::SensorTimeWindow w(pw::services());
    w.setTarget(canal(), 1);
    const char *names[] = {"SummerMonth", "SummerDay", "SummerHour", "VinterMonth", "VinterDay", "VinterHour"};
    const int values[] = {4, 1, 2, 9, 5, 3};
    for (int i = 0; i < 6; ++i) w.findChild<QSpinBox *>(names[i])->setValue(values[i]);
    QVERIFY(runToEnd(w, [&] { return w.writeManualSeason(); }));
    SensorSeason back{};
    QCOMPARE(ipcGetSeason(canal(), 1, &back), 1);
    QCOMPARE(int(back.SummerMonth), 4);
    QCOMPARE(int(back.WinterWeek), 5);
    // A device that keeps its old season: the bytes differ.
    line_->line().addDevice(std::make_unique<StubbornTransducer>());
    w.setTarget(canal(), 5);
    QVERIFY(!runToEnd(w, [&] { return w.writeManualSeason(); }));
    QCOMPARE(s_->backend.errors(), QStringList{QStringLiteral("Принятые и переданные данные не совпадают")});
}

// Device 2 has soft=10, so prepare reports nothing.
void TestClock::minuteSyncSendsAtTheMinute() {
    pw::SyncTimeWindow w(pw::services());
    w.prepare(canal(), 2);
    QVERIFY(s_->backend.errors().isEmpty());
    // A computer clock 1.5 s before a minute's end. A late arrival (the
    // line thread woken late on a loaded machine) is tried again.
    pw::timing::SystemWallClock system;
    const int64_t aim = pw::timing::kNsPerMinute - 18'750'000;
    int64_t intoMinute = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int64_t now = system.now();
        // The shift is the time left in the minute minus 1.5 s. For example, 20 s into a minute
        // gives a shift of 38.5 s, and the shifted clock reads 58.5 s.
        const int64_t shift = (pw::timing::kNsPerMinute - now % pw::timing::kNsPerMinute) - 1'500'000'000LL;
        pw::timing::ShiftedWallClock shifted(system, shift);
        pw::timing::setWallClock(&shifted);
        line_->line().clearJournal();
        QSignalSpy finished(&w, &pw::SyncTimeWindow::syncFinished);
        w.startSync();
        // The wait is 70 s, so if the first instant is missed the next minute still falls inside
        // it.
        QVERIFY(finished.wait(70000));  // a loaded machine may miss the instant: then the next minute
        // The real clock is restored before the checks, so a failing QCOMPARE does not leave the
        // shifted clock in place.
        pw::timing::setWallClock(nullptr);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QVERIFY(line_->line().waitForFrames(1, 1000));
        const auto journal = line_->line().journal();
        QCOMPARE(journal.size(), size_t(1));  // no access opening, nothing else
        QCOMPARE(journal[0].command, uint8_t(IO5309_CMD_SET_TARIFF_ZONE));
        QCOMPARE(journal[0].address, uint8_t(IO5309_BROADCAST));
        // One broadcast tariff-zone frame with all nine parameter bytes zero is the whole
        // synchronisation.
        QCOMPARE(journal[0].params, (std::array<uint8_t, 9>{}));
        QCOMPARE(w.findChild<QProgressBar *>("ProgressBar1")->value(), 100);
        // Adding the shift puts the arrival on the shifted clock that the aim of 59,981,250,000 ns
        // uses.
        intoMinute = (wallNs(journal[0].wallAt) + shift) % pw::timing::kNsPerMinute;
        // This fails only for arrivals from 30 s to 1 ms before the aim. Later arrivals are
        // retried.
        QVERIFY2(intoMinute >= aim - 1'000'000 || intoMinute < 30'000'000'000LL,
                 qPrintable(QString::number(intoMinute)));
        if (intoMinute <= aim + 5'000'000 && intoMinute >= aim - 1'000'000) break;
    }
    QVERIFY2(std::llabs(intoMinute - aim) <= 5'000'000, qPrintable(QString::number(intoMinute)));
}

// The shifted clock is set 30 s before a minute's end, so stopping after 100 ms comes well before
// the sending instant.
void TestClock::stopSendsNothing() {
    pw::timing::SystemWallClock system;
    const int64_t now = system.now();
    const int64_t shift = (pw::timing::kNsPerMinute - now % pw::timing::kNsPerMinute) - 30'000'000'000LL;
    pw::timing::ShiftedWallClock shifted(system, shift);
    pw::timing::setWallClock(&shifted);
    pw::SyncTimeWindow w(pw::services());
    w.prepare(canal(), 1);
    line_->line().clearJournal();
    QSignalSpy finished(&w, &pw::SyncTimeWindow::syncFinished);
    w.startSync();
    QTest::qWait(100);
    w.stopSync();
    QVERIFY(finished.wait(2000));
    // A stopped sync reports false, sends no frame, leaves progress at 0 and re-enables SinkButton
    // instead of StopButton.
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(line_->line().journal().empty());
    QCOMPARE(w.findChild<QProgressBar *>("ProgressBar1")->value(), 0);
    QVERIFY(w.findChild<QWidget *>("SinkButton")->isEnabled());
    QVERIFY(!w.findChild<QWidget *>("StopButton")->isEnabled());
}

void TestClock::syncRefusesOldSoftware() {
    pw::SyncTimeWindow w(pw::services());
    // Device 3 has soft=9 and is refused with exactly one error.
    w.prepare(canal(), 3);
    QCOMPARE(s_->backend.errors(), QStringList{QStringLiteral("Фунция не поддерживается данным устройством")});
    // An address with no device adds no error, so the count stays at 1.
    w.prepare(canal(), 0x44);  // nobody answers: nothing is reported
    QCOMPARE(s_->backend.errors().size(), 1);
}

QTEST_MAIN(TestClock)
#include "tst_app_clock.moc"
