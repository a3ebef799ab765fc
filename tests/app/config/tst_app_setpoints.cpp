// The setpoints window (fixed 46-byte block) and its delay window on the
// simulated line, offscreen: what each identity enables, an untouched
// read and write sending the bytes read item by item under the 100 ms
// exchange pause, cancel and wrong password, refused values; and the TU
// switching windows.
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <algorithm>

#include "config/records/setpoint_block.h"
#include "config/set_tu_window.h"
#include "config/setpoints_window.h"
#include "io5309_protocol.h"
#include "shell/services/library_config.h"
#include "shell/services/messages.h"
#include "support/app_test_support.h"

using namespace pw;

namespace {

// countWaits counts how many of the recorded waits lasted exactly ms milliseconds.
int countWaits(uint32_t ms) {
    const std::vector<uint32_t> waits = pwtest::Waits::list();
    return int(std::count(waits.begin(), waits.end(), ms));
}

}  // namespace

// Each test gets its own settings and scripted services. startLine takes the line's profile, so
// each test chooses the transducer models it talks to.
class TestSetpoints : public QObject {
    Q_OBJECT

    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::ScriptedServices> services_;
    std::unique_ptr<pwtest::SimLine> line_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;

    void startLine(devsim::LineProfile p) {
        line_ = std::make_unique<pwtest::SimLine>(1, std::move(p));
        canal_ = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
        QVERIFY(canal_ != IO5309_INVALID_HANDLE);
        comSetTimeOutConstant(canal_, 80);
    }
    // identity reads the type of the transducer at an address. A failed read aborts the whole run,
    // because every later check depends on that type.
    SensorType identity(uint16_t address) {
        SensorType t{};
        if (ipcGetType(canal_, address, &t) != 1) qFatal("no identity");
        return t;
    }
    static bool finish(JobRunner &runner) {
        QSignalSpy done(&runner, &JobRunner::finished);
        return done.wait(30000);
    }
    // frames returns the journal entries with one command, in the order they reached the line.
    std::vector<devsim::ReceivedFrame> frames(uint8_t command) const {
        std::vector<devsim::ReceivedFrame> out;
        for (const auto &f : line_->line().journal())
            if (f.command == command) out.push_back(f);
        return out;
    }
    // commands returns every journal entry's command number as text, so a whole exchange can be
    // compared as one sequence.
    QStringList commands() const {
        QStringList out;
        for (const auto &f : line_->line().journal()) out << QString::number(f.command);
        return out;
    }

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

    void identityDecidesRowsAndColumns_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("fourth");
        QTest::addColumn<bool>("analog1");
        QTest::addColumn<bool>("analog2");
        QTest::addColumn<int>("items");
        // The rows are three models. Model 3 has three outputs, only analog input 1, and 10 items.
        // Model 0x17 with soft 8 and analog=1 has the fourth output, both analog inputs, and 15
        // items with the delays button. With soft 10 it keeps the fourth output and the 15 items
        // but has no analog inputs.
        QTest::newRow("model 3") << "transducer 01 9600 model=3" << false << true << false << 10;
        QTest::newRow("-17 soft 8") << "transducer 01 9600 model=0x17 soft=8 analog=1" << true << true << true << 15;
        QTest::newRow("-17 soft 10") << "transducer 01 9600 model=0x17 soft=10" << true << false << false << 15;
    }
    // Untouched, a read and a write send back exactly the bytes read (the
    // unused bit 7 of TU 1's mask and the kept delay bytes included), one
    // item per (access, value, write) 1200 ms apart under a 100 ms pause.
    void identityDecidesRowsAndColumns() {
        QFETCH(QString, device);
        QFETCH(bool, fourth);
        QFETCH(bool, analog1);
        QFETCH(bool, analog2);
        QFETCH(int, items);
        startLine(pwtest::lineProfile(device.toLatin1().constData()));
        const SensorType type = identity(1);
        setpoints::Block device0{};
        // The block read from the device is altered and written back. The window then starts from
        // bytes that rebuilding the block from its own controls would not reproduce by chance.
        QCOMPARE(ipcGetStatus(canal_, 1, type.StatusType, device0.data()), 1);
        device0[18] |= 0x80;
        device0[10] = 0xE9;  // analog input 1 maximum 1001: model 3 shows 5.448 mA, which is 1000
        device0[11] = 0x03;
        // For 15-item types, bytes 35 to 39 get the distinct nonzero values 0x53 to 0x57, and the
        // untouched write must return them unchanged.
        if (items == 15)
            for (size_t i = 35; i <= 39; ++i) device0[i] = static_cast<uint8_t>(0x30 + i);
        QCOMPARE(ipcSetStatus(canal_, 1, type.StatusType, 0, device0.data()), 1);

        SetpointsWindow w(services());
        QVERIFY(w.prepare(canal_, 1, type));
        // The window's block must equal what was written to the device, bit 7 of byte 18 included.
        QCOMPARE(w.block(), device0);
        QCOMPARE(w.findChild<QPushButton *>("ButtonHoldTime")->isHidden(), items != 15);
        QCOMPARE(w.findChild<QCheckBox *>("TU4CurrentCheckBox")->isEnabled(), fourth);
        QCOMPARE(w.findChild<QSpinBox *>("TU4TimeOffEdit")->isEnabled(), fourth);
        QCOMPARE(w.findChild<QLineEdit *>("MaxInAnalogEdit")->isEnabled(), analog1);
        QCOMPARE(w.findChild<QCheckBox *>("TU1MinInAnalogCheckBox")->isEnabled(), analog1);
        QCOMPARE(w.findChild<QLineEdit *>("MinInAnalogEdit2")->isEnabled(), analog2);
        QCOMPARE(w.findChild<QCheckBox *>("TU2MaxInAnalog2CheckBox")->isEnabled(), analog2);
        QCOMPARE(w.findChild<QCheckBox *>("TU4MaxInAnalog2CheckBox")->isEnabled(), analog2 && fourth);
        QVERIFY(w.findChild<QCheckBox *>("TU3TC6CheckBox")->isEnabled());

        // A 7 ms pause is set to show that the write uses its own pause instead. No 7 ms wait may
        // be recorded, and the pause must be 7 again afterwards.
        setExchangePause(7);
        line_->line().clearJournal();
        pwtest::Waits::clear();
        // The password "0" is queued for the single prompt the write shows, and the prompt's title
        // is checked below.
        services_->backend.answerPrompt("0");
        w.writeBlock();
        QVERIFY(finish(w.runner()));
        QVERIFY2(services_->backend.messages.isEmpty(), qPrintable(services_->backend.errors().join('|')));
        QCOMPARE(services_->backend.promptsShown.size(), 1);
        QCOMPARE(services_->backend.promptsShown[0].title, QStringLiteral("Введите цифровой пароль"));
        const auto writes = frames(IO5309_CMD_WRITE_STATUS);
        QCOMPARE(int(writes.size()), items);
        QStringList expected;
        // Each item expects the access command, command 6, then the status write, and one data
        // read ends the sequence. For 10 items that is 31 commands.
        for (int i = 0; i < items; ++i)
            expected << QString::number(IO5309_CMD_ACCESS) << "6" << QString::number(IO5309_CMD_WRITE_STATUS);
        expected << QString::number(IO5309_CMD_GET_DATA);
        QCOMPARE(commands(), expected);
        // Item k carries its index and its bytes (type 1 keeps its 3-byte
        // items at 14 on the device).
        setpoints::Block onDevice = device0;
        // For the 10-item type, the 9 bytes at offset 18 of the window's block sit at offset 14 in
        // the items sent.
        if (items == 10) std::copy_n(device0.begin() + 18, 9, onDevice.begin() + 14);
        size_t at = 0;
        // at walks the items in order. Item i carries its index i in params[0], followed by its
        // size in bytes, where the size comes from the status type and item number i + 1.
        for (int i = 0; i < items; ++i) {
            const uint32_t size = xStatusSizeFromNumber(type.StatusType, i + 1);
            QCOMPARE(int(writes[i].params[0]), i);
            for (uint32_t b = 0; b < size; ++b) QCOMPARE(int(writes[i].params[1 + b]), int(onDevice[at + b]));
            at += size;
        }
        // There is one 1200 ms wait per item and one 1000 ms wait in all. The progress bar's
        // maximum is their sum: 10 × 1200 + 1000 = 13000 for model 3, and 19000 for 15 items.
        QCOMPARE(countWaits(1200), items);
        QCOMPARE(countWaits(1000), 1);
        QVERIFY(countWaits(100) >= 1);  // the check read, under the write's pause
        QCOMPARE(countWaits(7), 0);
        QCOMPARE(exchangePause(), 7);
        QCOMPARE(w.findChild<QProgressBar *>("WriteProgress")->maximum(), items * 1200 + 1000);
        // The write leaves no progress level open in the services' UI.
        QCOMPARE(services().ui.progress().depth(), 0);
        // The pause is reset to 0, so the next test starts without one.
        setExchangePause(0);
    }

    void cancelSendsNothingAndRestoresThePause() {
        startLine(devsim::demoProfile());
        SetpointsWindow w(services());
        QVERIFY(w.prepare(canal_, 1, identity(1)));
        setExchangePause(9);
        line_->line().clearJournal();
        // The password prompt is cancelled. Nothing is sent, the 9 ms pause is restored, no
        // message is raised, and the save button is enabled again.
        services_->backend.cancelPrompt();
        w.writeBlock();
        QVERIFY(finish(w.runner()));
        QCOMPARE(line_->line().journalSize(), size_t(0));
        QCOMPARE(exchangePause(), 9);
        QVERIFY(services_->backend.messages.isEmpty());
        QVERIFY(w.findChild<QPushButton *>("SaveButton")->isEnabled());
        setExchangePause(0);
    }

    void keysActOnlyWithoutModifiers() {
        startLine(devsim::demoProfile());
        SetpointsWindow w(services());
        QVERIFY(w.prepare(canal_, 1, identity(1)));
        w.show();
        line_->line().clearJournal();
        // F3 with Ctrl and F2 with Shift start nothing, and Escape with Alt keeps the window open,
        // so no frame reaches the line. Plain F3 then starts a read that sends exactly one data
        // request, and plain Escape closes the window.
        QTest::keyClick(&w, Qt::Key_F3, Qt::ControlModifier);
        QTest::keyClick(&w, Qt::Key_F2, Qt::ShiftModifier);
        QVERIFY(!w.runner().running());
        QTest::keyClick(&w, Qt::Key_Escape, Qt::AltModifier);
        QVERIFY(w.isVisible());
        QCOMPARE(line_->line().journalSize(), size_t(0));
        QTest::keyClick(&w, Qt::Key_F3);
        QVERIFY(w.runner().running());
        QVERIFY(finish(w.runner()));
        QCOMPARE(int(frames(IO5309_CMD_GET_DATA).size()), 1);
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    void wrongPasswordShowsAfterTheCheck() {
        startLine(devsim::demoProfile());
        // The device's password is set to 99, so the "5" answered below is wrong. The error is
        // expected once the write's job has finished.
        QCOMPARE(ipcSetPasswordStatus(canal_, 1, 0, 99), 1);
        SetpointsWindow w(services());
        QVERIFY(w.prepare(canal_, 1, identity(1)));
        w.findChild<QCheckBox *>("TU2PowerActiveCheckBox")->setChecked(true);
        services_->backend.answerPrompt("5");
        w.writeBlock();
        QVERIFY(finish(w.runner()));
        QCOMPARE(services_->backend.errors(), QStringList{"Неверный пароль"});
        // The user's value stays in the window.
        QVERIFY(w.findChild<QCheckBox *>("TU2PowerActiveCheckBox")->isChecked());
    }

    void editedValuesWriteTheirCodesAndOutOfRangeIsRefused() {
        startLine(devsim::demoProfile());
        const SensorType type = identity(1);
        SetpointsWindow w(services());
        QVERIFY(w.prepare(canal_, 1, type));
        w.show();
        auto *current = w.findChild<QLineEdit *>("MaxCurrentEdit");
        // Input kind 2: a letter is refused with the alert.
        current->clear();
        // Only "7" remains after typing "7x". The letter raises the input alert, which is ended
        // before the next step.
        QTest::keyClicks(current, "7x");
        QCOMPARE(current->text(), QStringLiteral("7"));
        QVERIFY(services().ui.alertActive());
        services().ui.endInputAlert();
        current->clear();
        QTest::keyClicks(current, "70");  // 70000 mA: no 16-bit code
        line_->line().clearJournal();
        // The value has no 16-bit code, so the write stops before the password prompt: no prompt
        // is shown, no job runs, and no frame is sent.
        w.writeBlock();
        QVERIFY(services().ui.alertActive());
        QVERIFY(services_->backend.promptsShown.isEmpty());
        QVERIFY(!w.runner().running());
        QCOMPARE(line_->line().journalSize(), size_t(0));

        current->clear();
        // A value of 4.5 is stored as code 4500 and shown back as "4.500". The hold time of 300
        // reaches the device as 255, the edit's maximum.
        QTest::keyClicks(current, "4.5");
        w.findChild<QSpinBox *>("TU1TimeOffEdit")->setValue(300);  // the edit takes no more than 255
        services_->backend.answerPrompt("0");
        w.writeBlock();
        QVERIFY(finish(w.runner()));
        QVERIFY(services_->backend.messages.isEmpty());
        setpoints::Block read{};
        QCOMPARE(ipcGetStatus(canal_, 1, type.StatusType, read.data()), 1);
        QCOMPARE(int(setpoints::raw(read, setpoints::MaxCurrent)), 4500);
        QCOMPARE(int(setpoints::holdTime(read, 0)), 255);
        QCOMPARE(current->text(), QStringLiteral("4.500"));
    }

    void noSetpointBlockNoWindow() {
        startLine(devsim::demoProfile());
        SetpointsWindow w(services());
        QVERIFY(!w.prepare(canal_, 2, identity(2)));  // the "-18" keeps slots instead
        QCOMPARE(services_->backend.errors(), QStringList{msg::noAnswer(2)});
    }

    void delaysSnapRefuseAndStoreOnClose() {
        // The delay bytes count eighths of a second, so 8 shows as 1.000 and 255 as 31.875.
        setpoints::Block block{};
        block[30] = 8;    // 1 s
        block[45] = 255;  // TC6 31.875 s
        DelaysWindow w(services(), block);
        w.show();  // a hidden dialog's close() does not end it
        QCOMPARE(w.findChild<QLineEdit *>("MaxCurrentEdit")->text(), QStringLiteral("1.000"));
        QCOMPARE(w.findChild<QLineEdit *>("TC6Edit")->text(), QStringLiteral("31.875"));
        auto *voltage = w.findChild<QLineEdit *>("VoltageMaxEdit");
        // 1.3 s snaps to the nearest eighth: 1.3 × 8 = 10.4 rounds to code 10, shown as 1.250 and
        // stored in byte 31.
        voltage->setText("1.3");
        emit voltage->editingFinished();
        QCOMPARE(voltage->text(), QStringLiteral("1.250"));
        auto *tc1 = w.findChild<QLineEdit *>("TC1Edit");
        // 40 s is above 31.875, so the edit is reset to 0.000 with an alert, and byte 40 ends up
        // 0.
        tc1->setText("40");
        emit tc1->editingFinished();
        QCOMPARE(tc1->text(), QStringLiteral("0.000"));
        QVERIFY(services().ui.alertActive());
        // Closing stores the edited values into the block the window was given. The unedited bytes
        // 30 and 45 keep their 8 and 255.
        w.close();
        QCOMPARE(int(block[31]), 10);
        QCOMPARE(int(block[40]), 0);
        QCOMPARE(int(block[30]), 8);
        QCOMPARE(int(block[45]), 255);

        DelaysWindow again(services(), block);
        // Clear zeroes every delay, and the block stays zeroed across all kDelays bytes even
        // though the window is then rejected.
        again.findChild<QPushButton *>("ButtonClear")->click();
        again.reject();
        for (int i = 0; i < setpoints::kDelays; ++i) QCOMPARE(int(block[setpoints::delayByte(i)]), 0);
    }

    void fourOutputsSwitchShowIndicatorsAndClose() {
        startLine(devsim::demoProfile());
        SetTuWindow w(services(), 4);
        // The demo device starts with all four outputs on and work times of 2, 3, 4 and 5.
        w.prepare(canal_, 1, identity(1).CountTU);
        for (int i = 1; i <= 4; ++i) {
            QVERIFY(w.findChild<QCheckBox *>(QString("CheckTU%1").arg(i))->isChecked());
            QCOMPARE(w.findChild<QSpinBox *>(QString("wrkTime%1").arg(i))->value(), i + 1);
        }
        // The work time of 300 goes out clamped to 255. Clearing TU2 takes bit 1 out of the mask,
        // so 0x0F becomes 0x0D.
        w.findChild<QSpinBox *>("wrkTime1")->setValue(300);
        w.findChild<QCheckBox *>("CheckTU2")->setChecked(false);
        // With polling marked as running, sending switches polling to the indicators page once and
        // closes the window.
        services_->polling.running = true;
        w.show();
        line_->line().clearJournal();
        w.send();
        QVERIFY(finish(w.runner()));
        // A command without a reply: the line may still be taking it.
        QTRY_COMPARE_WITH_TIMEOUT(int(frames(IO5309_CMD_TELECONTROL).size()), 1, 5000);
        const auto sent = frames(IO5309_CMD_TELECONTROL);
        // params[0] is the output mask and params[1 + k] is the work time of output k + 1. That
        // gives 255 for TU1 and 4 for TU3, with params[3] = 4 also being the output count.
        QCOMPARE(int(sent[0].params[0]), 0x0D);
        QCOMPARE(int(sent[0].params[1]), 255);
        QCOMPARE(int(sent[0].params[3]), 4);
        QCOMPARE(services_->polling.indicatorPages, 1);
        QVERIFY(!w.isVisible());
    }

    void threeOutputsDisableTheFourth() {
        startLine(pwtest::lineProfile("transducer 01 9600 model=3"));
        SetTuWindow w(services(), 4);
        w.prepare(canal_, 1, identity(1).CountTU);
        QVERIFY(!w.findChild<QCheckBox *>("CheckTU4")->isEnabled());
        QVERIFY(!w.findChild<QSpinBox *>("wrkTime4")->isEnabled());
    }

    void eightOutputsSendBothGroupsAndStay() {
        startLine(devsim::demoProfile());
        SetTuWindow w(services(), 8);
        w.prepare(canal_, 2, 8);
        // These are the eight work times the demo device reports at address 2, compared one by
        // one.
        const int start[8] = {2, 3, 2, 3, 4, 5, 4, 5};
        for (int i = 0; i < 8; ++i)
            QCOMPARE(w.findChild<QSpinBox *>(QString("wrkTime%1").arg(i + 1))->value(), start[i]);
        w.findChild<QCheckBox *>("CheckTU6")->setChecked(false);
        w.show();
        line_->line().clearJournal();
        w.send();
        QVERIFY(finish(w.runner()));
        // Eight outputs go in two frames, with the group number in params[7]. Group 0 is sent with
        // all four on (0x0F). Group 1 has TU6, its second output, off (0x0D), and TU6's time of 5
        // in params[2].
        QTRY_COMPARE_WITH_TIMEOUT(int(frames(IO5309_CMD_TELECONTROL).size()), 2, 5000);
        const auto sent = frames(IO5309_CMD_TELECONTROL);
        QCOMPARE(int(sent[0].params[7]), 0);
        QCOMPARE(int(sent[0].params[0]), 0x0F);
        QCOMPARE(int(sent[1].params[7]), 1);
        QCOMPARE(int(sent[1].params[0]), 0x0D);
        QCOMPARE(int(sent[1].params[2]), 5);
        // Unlike the four-output window, this one stays open and does not switch to the indicators
        // page.
        QVERIFY(w.isVisible());
        QCOMPARE(services_->polling.indicatorPages, 0);
        QVERIFY(services_->backend.messages.isEmpty());
    }
};

QTEST_MAIN(TestSetpoints)
#include "tst_app_setpoints.moc"
