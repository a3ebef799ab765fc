// The TU configuration window and its slot options window on the demo
// "-18", offscreen: the demo slots shown, an untouched read and write
// sending every byte as read, choices stored in the right bits, a failed
// read keeping "Записать" off, a changed re-read byte reported, and
// "Очистить все".
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>

#include "config/records/tu_settings.h"
#include "config/tu_config_window.h"
#include "io5309_protocol.h"
#include "support/app_test_support.h"

using namespace pw;

// Each test slot gets its own temporary settings and scripted services from init, and its own
// simulated line and window. cleanup tears all of them down after the slot, so no state carries
// from one test to the next.
class TestTuConfig : public QObject {
    Q_OBJECT

    std::unique_ptr<pwtest::TempSettings> settings_;
    // Tests queue prompt and confirmation answers here before clicking. Every message the window
    // shows is collected in backend.messages, so an empty list after a write is the test's proof
    // that nothing failed.
    std::unique_ptr<pwtest::ScriptedServices> services_;
    // This simulated line on port 1 uses the demo profile. Its journal keeps each frame received,
    // in order. The reply filters added by some tests change or silence its answers.
    std::unique_ptr<pwtest::SimLine> line_;
    // startLine sets this handle. cleanup closes it only when it is valid, then puts it back to
    // invalid so the next slot starts clean.
    PortHandle canal_ = IO5309_INVALID_HANDLE;

    // Must run before the window's prepare. The simulated line is made before comOpenDevice opens
    // port 1 at 9600 in direct mode, and the port's constant timeout is then set to 80.
    void startLine() {
        line_ = std::make_unique<pwtest::SimLine>(1, devsim::demoProfile());
        canal_ = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
        QVERIFY(canal_ != IO5309_INVALID_HANDLE);
        comSetTimeOutConstant(canal_, 80);
    }
    // The spy is attached only when finish is called, so it counts a finished signal emitted from
    // then on. QSignalSpy::wait runs the event loop until that signal arrives, and returns false
    // if 30000 ms pass without it.
    static bool finish(JobRunner &runner) {
        QSignalSpy done(&runner, &JobRunner::finished);
        return done.wait(30000);
    }
    // Keeps journal order, so indices follow the send order. For example, after a full write,
    // frames(IO5309_CMD_WRITE_STATUS) holds 24 frames, and index 6 is the seventh slot's record.
    std::vector<devsim::ReceivedFrame> frames(uint8_t command) const {
        std::vector<devsim::ReceivedFrame> out;
        for (const auto &f : line_->line().journal())
            if (f.command == command) out.push_back(f);
        return out;
    }
    // Writes with password 0 and waits for the job.
    void write(TuConfigWindow &w) {
        // The answer is queued before the click so that the password prompt raised by the save
        // receives "0". The journal is cleared so that later checks see only the frames of this
        // write.
        services_->backend.answerPrompt("0");
        line_->line().clearJournal();
        w.findChild<QPushButton *>("SaveButton")->click();
        QVERIFY(finish(w.runner()));
    }
    // Slot numbers here are 1-based, as in the combo names LMDComboBox1 to LMDComboBox16.
    // slotTable indices are 0-based, so kindText(w, 1) describes slotTable()[0].
    QString kindText(TuConfigWindow &w, int slot) {
        return w.findChild<QComboBox *>(QString("LMDComboBox%1").arg(slot))->currentText();
    }

private slots:
    void init() {
        settings_ = std::make_unique<pwtest::TempSettings>();
        services_ = std::make_unique<pwtest::ScriptedServices>();
    }
    // The port is closed before the line it runs on is destroyed, which is the reverse of the
    // order startLine made them.
    void cleanup() {
        if (canal_ != IO5309_INVALID_HANDLE) comCloseDevice(canal_);
        canal_ = IO5309_INVALID_HANDLE;
        line_.reset();
        services_.reset();
        settings_.reset();
    }

    void showsTheDemoSlotsAndWritesBackWhatItRead() {
        startLine();
        TuConfigWindow w(services());
        QCOMPARE(w.windowTitle(), QStringLiteral("Конфигурация ТУ"));
        // After a read of every record, complete() is true and Save is enabled.
        // failedReadKeepsTheWriteOff shows both turning false when one record goes unanswered.
        w.prepare(canal_, 2);
        QVERIFY(w.complete());
        QCOMPARE(kindText(w, 1), QStringLiteral("Max ток"));
        QCOMPARE(kindText(w, 2), QStringLiteral("Min Напряжение"));
        QCOMPARE(kindText(w, 3), QStringLiteral("\u0422S1"));
        QCOMPARE(kindText(w, 4), QStringLiteral("Нет Уставки"));
        QVERIFY(w.findChild<QCheckBox *>("LMDCheckBox32")->isChecked());  // TU1: OR slot 1
        QCOMPARE(w.findChild<QLabel *>("CurrentTULabel")->text(), QStringLiteral("TU1"));
        QVERIFY(w.findChild<QPushButton *>("SaveButton")->isEnabled());
        // These snapshots are taken before any interaction. The options window must leave them
        // unchanged, and the write must send them byte for byte.
        const tu::Slots readSlots = w.slotTable();
        const tu::Logic readLogic = w.logicTable();
        QCOMPARE(int(readSlots[0][6]), 0x5A);  // bytes kept as read

        // The options window shows slot 1 without storing anything.
        w.findChild<QPushButton *>("BitBtn1")->click();
        // options() returns the window that BitBtn1 opened for slot 1. The labels and spin boxes
        // below are that window's view of the slot's stored bytes.
        SlotOptionsWindow *o = w.options();
        QVERIFY(o->isVisible());
        QCOMPARE(o->findChild<QLabel *>("CurrentTSLabel")->text(), QStringLiteral("Уставка1"));
        QCOMPARE(o->findChild<QLabel *>("ValueLabel")->text(), QStringLiteral("Мах Ток"));
        QCOMPARE(o->findChild<QSpinBox *>("ValueCalc")->value(), 6000);
        QCOMPARE(o->findChild<QSpinBox *>("TimeBeforeCalc")->value(), 500);
        QVERIFY(o->findChild<QCheckBox *>("SetTUCheckBox")->isChecked());
        QCOMPARE(w.slotTable(), readSlots);

        write(w);
        QVERIFY2(services_->backend.messages.isEmpty(), qPrintable(services_->backend.errors().join('|')));
        const auto journal = line_->line().journal();
        // There are 24 records: 16 slots plus 8 logic records. Each is written as three frames
        // (access, value, write status), giving 72 frames. Then comes one re-read per record: 72 +
        // 24 = 96.
        QCOMPARE(int(journal.size()), 24 * 3 + 24);
        for (int k = 0; k < 24; ++k) {
            QCOMPARE(int(journal[3 * k].command), int(IO5309_CMD_ACCESS));
            QCOMPARE(int(journal[3 * k + 1].command), int(IO5309_CMD_VALUE));
            QCOMPARE(int(journal[3 * k + 2].command), int(IO5309_CMD_WRITE_STATUS));
            // Records 0 to 15 come from the slot table and 16 to 23 from the logic table. The nine
            // params of each write-status frame must equal the nine bytes read.
            const tu::Record &sent = k < 16 ? readSlots[k] : readLogic[k - 16];
            for (int b = 0; b < 9; ++b) QCOMPARE(int(journal[3 * k + 2].params[b]), int(sent[b]));
        }
        for (int k = 0; k < 24; ++k) {
            // The re-reads start at journal index 72. Their first param selects the record: 0x10 +
            // k for slots (0x10 to 0x1F), then 0xF0 + k − 16 for logic records (0xF0 to 0xF7).
            QCOMPARE(int(journal[72 + k].command), int(IO5309_CMD_GET_TARIFF_ZONES));
            QCOMPARE(int(journal[72 + k].params[0]), k < 16 ? 0x10 + k : 0xF0 + k - 16);
        }
    }

    void choicesGoIntoTheirBits() {
        startLine();
        TuConfigWindow w(services());
        w.prepare(canal_, 2);
        auto *kind5 = w.findChild<QComboBox *>("LMDComboBox5");
        // QComboBox emits activated only on user interaction, not on setCurrentIndex. The signal
        // is therefore emitted by hand to run the window's handler for index 13.
        kind5->setCurrentIndex(13);
        emit kind5->activated(13);  // "ТS3"
        // Slot 5 is index 4. Choosing index 13 stores 0xE4 in byte 0 and 2 in byte 1 at once,
        // before anything is written.
        QCOMPARE(int(w.slotTable()[4][0]), 0xE4);
        QCOMPARE(int(w.slotTable()[4][1]), 2);
        // This opens the options for index 4, the slot just changed. Its value spin box is
        // disabled for this kind.
        w.openOptions(4);
        QVERIFY(!w.options()->findChild<QSpinBox *>("ValueCalc")->isEnabled());

        // Tab index 2 selects TU3. Its logic record is logicTable()[2], which the next edits
        // change.
        w.findChild<QTabBar *>("PageControl1")->setCurrentIndex(2);
        QCOMPARE(w.findChild<QLabel *>("CurrentTULabel")->text(), QStringLiteral("TU3"));
        w.findChild<QCheckBox *>("LMDCheckBox15")->setChecked(true);  // NOT box 16
        QCOMPARE(int(w.logicTable()[2][2]), 0x80);
        // 300 is entered, but byte 7 holds 255, the largest value a byte can take.
        w.findChild<QSpinBox *>("TimeCalc")->setValue(300);
        QCOMPARE(int(w.logicTable()[2][7]), 255);

        // The options window is still the one opened for index 4, so this spin box edits slot
        // index 4. tu::presence reads back the 1234 from the record bytes.
        auto *presence = w.options()->findChild<QSpinBox *>("TimeBeforeCalc");
        presence->setValue(1234);
        QCOMPARE(int(tu::presence(w.slotTable()[4])), 1234);

        write(w);
        QVERIFY(services_->backend.messages.isEmpty());
        tu::Record read{};
        // 0x14 follows the re-read pattern, 0x10 + 4, and so asks for slot index 4. The other
        // eight bytes are zero.
        const uint8_t ask[9] = {0x14};
        QCOMPARE(ipcCmdRun(canal_, 2, IO5309_CMD_GET_TARIFF_ZONES, ask, read.data(), 9, 0, 0), 1);
        QCOMPARE(int(read[0]), 0xE4);
        QCOMPARE(int(tu::presence(read)), 1234);
    }

    // Kinds without a list entry show "Нет Уставки" and go back unchanged.
    void kindsWithoutAnEntryStayAsRead() {
        startLine();
        // Both records are written to the device before the window reads. The window then shows
        // slots 7 and 8 as "Нет Уставки", and writes them back as write frames 6 and 7.
        const tu::Record kind7 = {0x76, 0x11, 0x22, 0x33, 0x44, 1, 0, 0, 0};
        const tu::Record ts10 = {0xE7, 9, 0, 0x10, 0, 0, 0, 0, 0};
        QCOMPARE(ipcSetSetting(canal_, 2, 0, kind7.data()), 1);
        QCOMPARE(ipcSetSetting(canal_, 2, 0, ts10.data()), 1);
        TuConfigWindow w(services());
        w.prepare(canal_, 2);
        QCOMPARE(kindText(w, 7), QStringLiteral("Нет Уставки"));
        QCOMPARE(kindText(w, 8), QStringLiteral("Нет Уставки"));
        // Opening the options for these two slots must not change their bytes. The byte comparison
        // after the write covers that.
        w.openOptions(6);
        w.openOptions(7);
        write(w);
        QVERIFY(services_->backend.messages.isEmpty());
        const auto writes = frames(IO5309_CMD_WRITE_STATUS);
        QCOMPARE(int(writes.size()), 24);
        for (int b = 0; b < 9; ++b) {
            QCOMPARE(int(writes[6].params[b]), int(kind7[b]));
            QCOMPARE(int(writes[7].params[b]), int(ts10[b]));
        }
    }

    void failedReadKeepsTheWriteOff() {
        startLine();
        // Replies to GET_TARIFF_ZONES for record 7 are silenced, so the read stops there. The
        // records before it are still shown.
        line_->line().addReplyFilter({IO5309_CMD_GET_TARIFF_ZONES, 7, devsim::Fault::Silence});
        TuConfigWindow w(services());
        w.prepare(canal_, 2);
        QCOMPARE(services_->backend.messages.size(), 1);
        QCOMPARE(services_->backend.messages[0].text, QStringLiteral("Ошибка чтения уставок"));
        QCOMPARE(services_->backend.messages[0].caption, QStringLiteral("Ошибка"));
        QVERIFY(!w.complete());
        QVERIFY(!w.findChild<QPushButton *>("SaveButton")->isEnabled());
        QCOMPARE(kindText(w, 1), QStringLiteral("Max ток"));  // the records before it are shown
        // With an incomplete read, writeAll does not start the runner, so nothing goes out on the
        // line.
        w.writeAll();
        QVERIFY(!w.runner().running());

        // Clearing the collected messages lets the re-read's outcome be checked on its own. After
        // UpdateButton, the read completes and Save is enabled again.
        services_->backend.clear();
        w.findChild<QPushButton *>("UpdateButton")->click();
        QVERIFY(finish(w.runner()));
        QVERIFY(w.complete());
        QVERIFY(w.findChild<QPushButton *>("SaveButton")->isEnabled());
    }

    void changedReReadIsReported() {
        startLine();
        TuConfigWindow w(services());
        w.prepare(canal_, 2);
        // Record 2's reply to GET_TARIFF_ZONES has bit 0 of byte 3 flipped. The re-read after the
        // write then differs from what was sent, and the window reports "Ошибка Уставки не
        // совпадают".
        devsim::ReplyFilter filter;
        filter.command = IO5309_CMD_GET_TARIFF_ZONES;
        filter.record = 2;
        filter.change = devsim::ByteChange::Xor;
        filter.byte = 3;
        filter.value = 0x01;
        line_->line().addReplyFilter(filter);
        write(w);
        QCOMPARE(services_->backend.messages.size(), 1);
        QCOMPARE(services_->backend.messages[0].text, QStringLiteral("Ошибка Уставки не совпадают"));
        QCOMPARE(services_->backend.messages[0].caption, QStringLiteral("Ошибка"));
    }

    void clearAllAfterAConfirmationInTheWindowOnly() {
        startLine();
        TuConfigWindow w(services());
        w.prepare(canal_, 2);
        w.findChild<QPushButton *>("ClearButton")->click();  // unanswered: "Нет"
        QCOMPARE(kindText(w, 1), QStringLiteral("Max ток"));
        // With "yes" queued, the second click clears the window. The journal is cleared first, to
        // show that the clearing sends no frame.
        services_->backend.answerConfirm(true);
        line_->line().clearJournal();
        w.findChild<QPushButton *>("ClearButton")->click();
        for (int s = 1; s <= 16; ++s) QCOMPARE(kindText(w, s), QStringLiteral("Нет Уставки"));
        QVERIFY(!w.findChild<QCheckBox *>("LMDCheckBox32")->isChecked());
        QCOMPARE(line_->line().journalSize(), size_t(0));
        // Clearing changes the shown choices but leaves byte 6 of slot index 0 at 0x5A, the value
        // read.
        QCOMPARE(int(w.slotTable()[0][6]), 0x5A);
        write(w);
        QVERIFY(services_->backend.messages.isEmpty());
        tu::Record read{};
        // 0xF0 asks for the first logic record. After the cleared window is written, its byte 5
        // reads back as 0.
        const uint8_t ask[9] = {0xF0};
        QCOMPARE(ipcCmdRun(canal_, 2, IO5309_CMD_GET_TARIFF_ZONES, ask, read.data(), 9, 0, 0), 1);
        QCOMPARE(int(read[5]), 0);
    }
};

// QTEST_MAIN creates the application and runs every private slot, with init and cleanup around
// each one. The moc include is needed because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestTuConfig)
#include "tst_app_tu_config.moc"
