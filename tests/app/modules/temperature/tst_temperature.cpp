// The temperature controller window on the simulated line, offscreen: the
// sensor list in both formats, the read time-out given back on closing and
// after a failed check, a module that reports more sensors than it can
// hold, the heater and calibration entries, the factory-only controls, and
// the periodic task started and stopped many times.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <functional>

#include "devsim/modules/temperature_controller.h"
#include "io5309_protocol.h"
#include "modules/temperature/task.h"
#include "modules/temperature/temperature_trend.h"
#include "modules/temperature/temperature_window.h"
#include "support/app_test_support.h"

using namespace pw;

namespace {
// This is the demo line's 7318 address. kCanalTimeout is the time-out startLine sets and that the
// window must restore.
constexpr uint16_t kModule = 0x15;  // the demo line's 7318
constexpr uint32_t kCanalTimeout = 250;

QPushButton *buttonOf(QWidget &w, const char *name) {
    auto *b = w.findChild<QPushButton *>(QLatin1String(name));
    if (!b) qFatal("no button %s", name);
    return b;
}

QString labelText(QWidget &w, const char *name) {
    auto *l = w.findChild<QLabel *>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<none>");
}

bool clickAndWait(ModuleDialog &w, QAbstractButton *button) {
    QSignalSpy ended(&w, &ModuleDialog::jobEnded);
    button->click();
    return ended.wait(30000);
}
}  // namespace

class TestTemperature : public QObject {
    Q_OBJECT

    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::ScriptedServices> services_;
    std::unique_ptr<pwtest::SimLine> line_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;

    // The port is opened only after the simulated line exists.
    void startLine(devsim::LineProfile profile = devsim::demoProfile()) {
        line_ = std::make_unique<pwtest::SimLine>(1, std::move(profile));
        canal_ = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
        QVERIFY(canal_ != IO5309_INVALID_HANDLE);
        comSetTimeOutConstant(canal_, kCanalTimeout);
    }
    devsim::TemperatureController *module() {
        return dynamic_cast<devsim::TemperatureController *>(line_->line().device(kModule));
    }
    bool open(TemperatureWindow &w, uint16_t address = kModule) {
        QSignalSpy ended(&w, &ModuleWindow::openingEnded);
        if (!w.openTemperature(canal_, address)) return false;
        return ended.wait(10000) && ended.first().first().toBool();
    }
    // The canal's time-out as it stands (setting it back at once).
    uint32_t canalTimeout() {
        const uint32_t now = comSetTimeOutConstant(canal_, 1234);
        comSetTimeOutConstant(canal_, now);
        return now;
    }
    // Starts the reading and waits for lines that pass the check.
    bool readUntil(TemperatureWindow &w, const std::function<bool(const QStringList &)> &good) {
        QSignalSpy shown(&w, &TemperatureWindow::linesShown);
        for (int tries = 0; tries < 20; ++tries) {
            if (good(w.lines())) return true;
            if (!shown.wait(10000)) return false;
        }
        return good(w.lines());
    }

private slots:
    // Factory mode is off unless a test turns it on. cleanup turns it off again.
    void init() {
        settings_ = std::make_unique<pwtest::TempSettings>();
        services_ = std::make_unique<pwtest::ScriptedServices>();
        services().factoryMode = false;
    }
    void cleanup() {
        services().factoryMode = false;
        if (canal_ != IO5309_INVALID_HANDLE) comCloseDevice(canal_);
        canal_ = IO5309_INVALID_HANDLE;
        line_.reset();
        services_.reset();
        settings_.reset();
    }

    void listLinesAndTheTimeOutOnClosing() {
        startLine();
        TemperatureWindow w(services());
        QVERIFY(open(w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Контроллер температурных сенсоров VX7318-1.3  SN:7318"));
        // While the window is open, the port time-out is raised to 3000.
        QCOMPARE(canalTimeout(), uint32_t{3000});
        QVERIFY(clickAndWait(w, buttonOf(w, "GetT")));
        // The task runs once GetT ends, and LFunc shows the stop caption.
        QVERIFY(w.task().running());
        QVERIFY(readUntil(w, [](const QStringList &l) { return l.size() == 3; }));
        QCOMPARE(w.lines().first(), QStringLiteral("01;28FF4C60911604;25.0000;OK"));
        QCOMPARE(labelText(w, "LSCount"), QStringLiteral("3"));
        QCOMPARE(labelText(w, "LFunc"), QStringLiteral("Останов"));
        QCOMPARE(services_->view.panels[2], QStringLiteral("ВХ 7318"));
        QVERIFY(services_->view.progressVisible);
        QCOMPARE(services_->view.progressText, QStringLiteral("Чтение данных..."));
        // The compact format from the next pass on.
        w.findChild<QCheckBox *>(QStringLiteral("TypeT"))->setChecked(true);
        QCOMPARE(labelText(w, "TypeTLabel"), QStringLiteral("Обычный"));
        QVERIFY(readUntil(w, [](const QStringList &l) { return !l.isEmpty() && l[0] == "01; ;25.0000;OK"; }));
        QCOMPARE(w.lines().size(), 3);
        // The trend keeps every sensor's passes.
        for (int sensor = 0; sensor < 3; ++sensor) QVERIFY(w.trend()->points(sensor) >= 2);
        QCOMPARE(w.trend()->points(3), 0);
        // Closing while reading: the task stops, the time-out comes back.
        w.close();
        QVERIFY(!w.task().running());
        // Closing mid-read stops the task, restores the 250 time-out and hides the progress bar.
        QCOMPARE(canalTimeout(), kCanalTimeout);
        QVERIFY(!services_->view.progressVisible);
        QCOMPARE(services_->backend.errors(), QStringList());
    }

    void aFailedCheckGivesTheTimeOutBack() {
        startLine();
        TemperatureWindow w(services());
        // Address 0x16 fails the type check. One error is recorded and the time-out is given back.
        QVERIFY(!open(w, 0x16));  // the position indicator answers there
        QVERIFY(!w.isVisible());
        QCOMPARE(services_->backend.errors().size(), 1);
        QCOMPARE(canalTimeout(), kCanalTimeout);
        QVERIFY(!w.timeoutHeld());
    }

    void moreSensorsThanTheModuleHolds() {
        // The module reports 10 sensors and LSCount shows 10, but only eight lines are read,
        // matching sensorsToRead's cap.
        startLine(pwtest::lineProfile("vx7318 15 9600 hard=1 soft=3 sensors=10\n"));
        TemperatureWindow w(services());
        QVERIFY(open(w));
        QVERIFY(clickAndWait(w, buttonOf(w, "GetT")));
        QCOMPARE(labelText(w, "LSCount"), QStringLiteral("10"));
        QVERIFY(readUntil(w, [](const QStringList &l) { return !l.isEmpty(); }));
        QCOMPARE(w.lines().size(), 8);
        QCOMPARE(w.lines().last(), QStringLiteral("08;28FF1007901601;21.7500;OK"));
        QCOMPARE(services_->view.panels[3].contains(QStringLiteral("Ok")), true);
        w.close();
    }

    void noSensorsNoReading() {
        startLine();
        // With no sensors, GetT records one error. The task does not start and LFunc stays on the
        // read caption.
        module()->setSensors({});
        TemperatureWindow w(services());
        QVERIFY(open(w));
        QVERIFY(clickAndWait(w, buttonOf(w, "GetT")));
        QCOMPARE(services_->backend.errors(), QStringList{QStringLiteral("Нет присоединенных устройств")});
        QVERIFY(!w.task().running());
        QCOMPARE(labelText(w, "LFunc"), QStringLiteral("Читать"));
        w.close();
    }

    void heaterAndCalibrationEntries() {
        services().factoryMode = true;
        startLine();
        TemperatureWindow w(services());
        QVERIFY(open(w));
        auto *level = w.findChild<QSpinBox *>(QStringLiteral("CalcSIM"));
        level->setValue(1500);
        QCOMPARE(level->value(), 1000);  // never more, never wrapped
        QVERIFY(clickAndWait(w, buttonOf(w, "C2Lin")));
        // The heater command has no reply, so QTRY polls the module until the level arrives.
        QTRY_COMPARE(module()->heaterLevel(), uint16_t{1000});  // the command has no reply
        QVERIFY(clickAndWait(w, buttonOf(w, "GetS")));
        QCOMPARE(labelText(w, "LSIM"), QStringLiteral("1000"));
        QVERIFY(clickAndWait(w, buttonOf(w, "C2Stop")));
        QTRY_COMPARE(module()->heaterLevel(), uint16_t{0});
        level->setValue(-5);
        QCOMPARE(level->value(), 0);

        // 21.5 degrees go out as 344, after the confirmation.
        w.findChild<QDoubleSpinBox *>(QStringLiteral("TemperatureEdit"))->setValue(21.5);
        services_->backend.answerConfirm(true);
        QVERIFY(clickAndWait(w, buttonOf(w, "C1Run")));
        std::vector<devsim::ReceivedFrame> frames;
        // The journal is copied into frames on each poll, so the last copy is searched after QTRY
        // succeeds.
        auto calibration = [&frames, this] {
            frames = line_->line().journal();
            return std::any_of(frames.begin(), frames.end(),
                               [](const devsim::ReceivedFrame &f) { return f.command == IO5309_7318_CALIBRATE; });
        };
        QTRY_VERIFY(calibration());
        // The newest CALIBRATE frame is searched from the end. Its first two parameters form 344
        // little-endian.
        auto it = std::find_if(frames.rbegin(), frames.rend(),
                               [](const devsim::ReceivedFrame &f) { return f.command == IO5309_7318_CALIBRATE; });
        QVERIFY(it != frames.rend());
        QCOMPARE(it->params[0] | it->params[1] << 8, 344);
        QCOMPARE(+it->params[2], 1);  // the maker flag in factory mode
        QTRY_VERIFY(module()->calibratedByMaker());
        w.close();
    }

    // The software version and the mode decide which controls are enabled.
    void controlsByVersionAndMode_data() {
        QTest::addColumn<int>("soft");
        QTest::addColumn<bool>("factory");
        QTest::addColumn<bool>("levelEdit");
        QTest::addColumn<bool>("heaterButtons");
        QTest::newRow("version 1, factory") << 1 << true << false << true;
        QTest::newRow("version 1, user") << 1 << false << false << false;
        QTest::newRow("version 3, user") << 3 << false << true << false;
    }
    // The rows show the level edit enabled only on version 3, and the heater buttons only in
    // factory mode on version 1.
    void controlsByVersionAndMode() {
        QFETCH(int, soft);
        QFETCH(bool, factory);
        QFETCH(bool, levelEdit);
        QFETCH(bool, heaterButtons);
        services().factoryMode = factory;
        const std::string profile = "vx7318 15 9600 hard=1 soft=" + std::to_string(soft) + "\n";
        startLine(pwtest::lineProfile(profile.c_str()));
        TemperatureWindow w(services());
        QVERIFY(open(w));
        QCOMPARE(w.findChild<QSpinBox *>(QStringLiteral("CalcSIM"))->isEnabled(), levelEdit);
        for (const char *name : {"C2Lin", "C2Stop", "GetS"}) QCOMPARE(buttonOf(w, name)->isEnabled(), heaterButtons);
        w.close();
    }

    void listAsCsv() {
        startLine();
        TemperatureWindow w(services());
        QVERIFY(open(w));
        QVERIFY(clickAndWait(w, buttonOf(w, "GetT")));
        QVERIFY(readUntil(w, [](const QStringList &l) { return l.size() == 3; }));
        QTemporaryDir dir;
        // The answered name has no extension, and the check opens sensors.csv. Rows end in CR LF,
        // so each part split on '\n' keeps its '\r'.
        services_->backend.answerFile(dir.filePath(QStringLiteral("sensors")));
        QVERIFY(w.exportCsv());
        QFile file(dir.filePath(QStringLiteral("sensors.csv")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = file.readAll().split('\n');
        QCOMPARE(rows.value(0), QByteArray("N;Address;T;CRC\r"));
        QCOMPARE(rows.value(1), QByteArray("01;28FF4C60911604;25.0000;OK\r"));
        w.close();
    }

    // Starts and stops racing the passes: the task ends as it was last asked.
    void taskStartStopManyTimes() {
        Task task;
        std::atomic<int> calls{0};
        QVERIFY(task.create([&calls](Task &) { ++calls; }, 1));
        QVERIFY(!task.create([](Task &) {}, 1));  // once only
        for (int n = 0; n < 1000; ++n) {
            QVERIFY(task.start());
            QVERIFY(task.stop());
        }
        QVERIFY(!task.running());
        // toggle starts it again, and calls and passes are polled until they grow.
        QVERIFY(task.toggle());
        QTRY_VERIFY(calls.load() > 0);
        QVERIFY(task.running());
        QTRY_VERIFY(task.passes() > 0);
        QVERIFY(!task.creator().isEmpty());
        QVERIFY(task.creator().startsWith(QStringLiteral("\\\\")));
        task.set(true);
        QVERIFY(!task.running());
        // The running text is eight characters in HH:MM:SS form.
        QCOMPARE(task.runningText().size(), 8);
    }
};

QTEST_MAIN(TestTemperature)
#include "tst_temperature.moc"
