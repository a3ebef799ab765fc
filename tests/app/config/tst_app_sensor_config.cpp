// The measurement configuration window on the demo line, offscreen: the
// box group by identity and the round trip of the slot layout, bits the
// window does not show kept, the interval limits, a filtered read-back
// reported, and the first write on a fresh device verified.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <algorithm>

#include "config/records/sensor_config.h"
#include "config/sensor_config_window.h"
#include "io5309_protocol.h"
#include "shell/services/messages.h"
#include "support/app_test_support.h"

using namespace pw;

// Each test gets its own settings and scripted services. Tests that talk to a device call
// startLine first, and cleanup closes the port before the line it runs on is removed.
class TestSensorConfig : public QObject {
    Q_OBJECT

    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::ScriptedServices> services_;
    std::unique_ptr<pwtest::SimLine> line_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;

    void startLine() {
        // The demo line is built on port 1 and then opened directly at 9600 baud without RTS
        // control. A failed open fails the test at once.
        line_ = std::make_unique<pwtest::SimLine>(1, devsim::demoProfile());
        canal_ = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
        QVERIFY(canal_ != IO5309_INVALID_HANDLE);
        comSetTimeOutConstant(canal_, 80);
    }
    static bool finish(JobRunner &runner) {
        // finish waits up to 30 s for the runner's finished signal and returns false on timeout,
        // so a write that never ends fails the test rather than hanging it.
        QSignalSpy done(&runner, &JobRunner::finished);
        return done.wait(30000);
    }
    void write(SensorConfigWindow &w) {
        w.findChild<QPushButton *>("SaveButton")->click();
        QVERIFY(finish(w.runner()));
    }
    QCheckBox *box(SensorConfigWindow &w, const QString &name) { return w.findChild<QCheckBox *>(name); }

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

    // The first write on a fresh device verifies (its block's byte 0 is
    // not the selector the write carries), with the prescribed waits.
    void slotLayoutRoundTrips() {
        startLine();
        SensorConfigWindow w(services());
        // Address 2 shows the pc18GroupBox group and hides GroupBoxTU1. The next test checks the
        // reverse on address 1.
        QVERIFY(w.prepare(canal_, 2));
        QVERIFY(!w.findChild<QGroupBox *>("pc18GroupBox")->isHidden());
        QVERIFY(w.findChild<QGroupBox *>("GroupBoxTU1")->isHidden());
        w.findChild<QComboBox *>("FramesType")->setCurrentIndex(2);
        // Every box in the group is cleared first, so only the three boxes checked below reach the
        // device.
        for (QCheckBox *b : w.findChild<QGroupBox *>("pc18GroupBox")->findChildren<QCheckBox *>()) b->setChecked(false);
        box(w, "Set1")->setChecked(true);
        box(w, "Set16")->setChecked(true);
        box(w, "TS2")->setChecked(true);
        w.findChild<QSpinBox *>("FixPeriod")->setValue(15);
        w.findChild<QSpinBox *>("PeriodTime")->setValue(30);
        // The wait record is emptied just before the write, so it holds only this write's waits.
        // Each of 300, 200 and 500 ms must occur at least once in it.
        pwtest::Waits::clear();
        write(w);
        QVERIFY2(services_->backend.messages.isEmpty(), qPrintable(services_->backend.errors().join('|')));
        const std::vector<uint32_t> waits = pwtest::Waits::list();
        for (uint32_t ms : {300u, 200u, 500u}) QVERIFY(std::count(waits.begin(), waits.end(), ms) >= 1);
        sensorcfg::ConfigBlock config{};
        sensorcfg::Frames frames{};
        QCOMPARE(ipcGetConfig(canal_, 2, config.data()), 1);
        QCOMPARE(ipcGetConfigFrames(canal_, 2, frames.data()), 1);
        // The worked bytes are as follows. Set1 becomes 0x01 in byte 1, Set16 becomes 0x80 in byte
        // 2, and TS2 becomes 0x02 in byte 6. FixPeriod 15 lands in byte 3. The frames record holds
        // kind index 2 stored as 3, then the interval 30 as low byte and high byte.
        QCOMPARE(int(config[1]), 0x01);
        QCOMPARE(int(config[2]), 0x80);
        QCOMPARE(int(config[6]), 0x02);
        QCOMPARE(int(config[3]), 15);
        QCOMPARE(frames, (sensorcfg::Frames{3, 30, 0}));

        // A second window reading the same address must show the boxes as they were written, with
        // TS1 still clear.
        SensorConfigWindow again(services());
        QVERIFY(again.prepare(canal_, 2));
        QVERIFY(box(again, "Set16")->isChecked());
        QVERIFY(box(again, "TS2")->isChecked());
        QVERIFY(!box(again, "TS1")->isChecked());
    }

    void hiddenBitSurvivesAndIntervalIsLimited() {
        startLine();
        // Byte 1 is preset to 0x81, and the window shows Current from its low bit. The 0x80 bit
        // has no box, yet after Current is cleared the byte must read back as 0x80, not 0.
        sensorcfg::ConfigBlock preset = {0, 0x81, 0x04, 5, 6, 0, 0, 0, 0};
        QCOMPARE(ipcSetConfig(canal_, 1, sensorcfg::kRecordingSelector, preset.data()), 1);
        SensorConfigWindow w(services());
        QVERIFY(w.prepare(canal_, 1));
        QVERIFY(!w.findChild<QGroupBox *>("GroupBoxTU1")->isHidden());
        QVERIFY(box(w, "Current")->isChecked());
        QVERIFY(box(w, "StateTC1")->isChecked());
        box(w, "Current")->setChecked(false);
        auto *interval = w.findChild<QSpinBox *>("PeriodTime");
        // The interval box clamps to 0..255, so 300 shows as 255 and -5 as 0. The 300 set again is
        // written out as 255.
        interval->setValue(300);
        QCOMPARE(interval->value(), 255);
        interval->setValue(-5);
        QCOMPARE(interval->value(), 0);
        interval->setValue(300);
        write(w);
        QVERIFY(services_->backend.messages.isEmpty());
        sensorcfg::ConfigBlock config{};
        QCOMPARE(ipcGetConfig(canal_, 1, config.data()), 1);
        QCOMPARE(int(config[1]), 0x80);
        QCOMPARE(int(config[2]), 0x04);
        sensorcfg::Frames frames{};
        QCOMPARE(ipcGetConfigFrames(canal_, 1, frames.data()), 1);
        QCOMPARE(int(frames[1]), 255);
    }

    // A power kind without an entry selects none and the write asks for one
    // (nothing sent); an interval above 255 nobody touched goes back as read.
    void unknownKindAndLongIntervalStayAsRead() {
        startLine();
        const uint8_t longSlices[3] = {2, 0x2C, 0x01};  // 300 minutes
        QCOMPARE(ipcSetConfigFrames(canal_, 1, longSlices), 1);
        // Every frames reply for record 1 gets byte 0 set to 9, a kind with no combo entry, so the
        // window opens with no kind selected (index -1).
        devsim::ReplyFilter filter;
        filter.command = IO5309_CMD_GET_CURVE_FRAMES;
        filter.record = 1;
        filter.change = devsim::ByteChange::Set;
        filter.byte = 0;
        filter.value = 9;
        line_->line().addReplyFilter(filter);
        SensorConfigWindow w(services());
        QVERIFY(w.prepare(canal_, 1));
        auto *kinds = w.findChild<QComboBox *>("FramesType");
        QCOMPARE(kinds->currentIndex(), -1);
        // The interval of 300 read from the device shows as 255, the box's maximum.
        QCOMPARE(w.findChild<QSpinBox *>("PeriodTime")->value(), 255);
        line_->line().clearJournal();
        // With no kind selected, writeConfig raises an alert and starts no job. The journal,
        // cleared just before, stays empty.
        w.writeConfig();
        QVERIFY(!w.runner().running());
        QVERIFY(services().ui.alertActive());
        QCOMPARE(line_->line().journalSize(), size_t(0));

        // Combo index 1 is written as kind 2. The interval was never edited, so it goes back as
        // the 300 read, 0x012C across bytes 1 and 2, not the 255 shown.
        kinds->setCurrentIndex(1);
        write(w);
        QVERIFY(services_->backend.messages.isEmpty());
        uint8_t slices[3] = {};
        QCOMPARE(ipcGetConfigFrames(canal_, 1, slices), 1);
        QCOMPARE(int(slices[0]), 2);
        QCOMPARE(int(slices[1] | slices[2] << 8), 300);
    }

    void filteredFixingPeriodIsAMismatch() {
        startLine();
        SensorConfigWindow w(services());
        QVERIFY(w.prepare(canal_, 1));
        devsim::ReplyFilter filter;
        // The filter is added after the window's own read, so only the read-back after the write
        // sees bit 0 of byte 3, the fixing period, flipped. The write then ends with the mismatch
        // message.
        filter.command = IO5309_CMD_GET_CONFIG;
        filter.record = 1;
        filter.change = devsim::ByteChange::Xor;
        filter.byte = 3;
        filter.value = 0x01;
        line_->line().addReplyFilter(filter);
        write(w);
        QCOMPARE(services_->backend.errors(), QStringList{"Конфигурация: Запись и чтение не адекватны"});
    }

    void noAnswerNoWindow() {
        startLine();
        SensorConfigWindow w(services());
        // Nothing answers at 0x40 on the demo line, so prepare returns false and reports no answer
        // for that address.
        QVERIFY(!w.prepare(canal_, 0x40));
        QCOMPARE(services_->backend.errors(), QStringList{msg::noAnswer(0x40)});
    }
};

QTEST_MAIN(TestSensorConfig)
#include "tst_app_sensor_config.moc"
