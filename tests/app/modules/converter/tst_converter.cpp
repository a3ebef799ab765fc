// The interface converter: its codes and the window's lists, the identity
// texts and the read-back comparison; the window on a simulated line whose
// converter fronts the devices: Find over the speeds, writing the speeds
// (and the canal following them), the converter missing, and the factory
// variant writing and comparing the identity.
#include <QDate>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include "devsim/modules/interface_converter.h"
#include "io5309_protocol.h"
#include "modules/converter/converter_logic.h"
#include "modules/converter/converter_window.h"
#include "support/app_test_support.h"

using namespace pw::converter;

namespace {

// The identity editor: answers from a queue (nothing queued: confirmed as shown).
class EditorDouble : public pw::SerialNumberEditor {
public:
    // confirmed false plays the editor's exit button. The other fields are what a confirmed answer
    // writes back.
    struct Answer {
        bool confirmed;
        uint16_t serial;
        uint32_t version, revision;
    };
    QList<Answer> answers;
    QList<Answer> shown;
    // The values are recorded as shown before any answer is applied, so a test can check what the
    // window offered. An unconfirmed answer returns false and leaves all three values unchanged.
    bool editSerialNumber(uint16_t &serial, uint32_t &version, uint32_t &revision) override {
        shown.append({true, serial, version, revision});
        if (answers.isEmpty()) return true;
        const Answer a = answers.takeFirst();
        if (!a.confirmed) return false;
        serial = a.serial;
        version = a.version;
        revision = a.revision;
        return true;
    }
};

// An empty string means that no row is selected, which the tests use for "this speed has no item
// in the list".
QString selected(const pw::ConverterWindow &w, const char *list) {
    const auto *l = w.findChild<QListWidget *>(list);
    return l->currentRow() < 0 ? QString() : l->currentItem()->text();
}

// Returns false if jobEnded does not arrive within 60 seconds after the action is started.
bool runAndWait(pw::ConverterWindow &w, void (pw::ConverterWindow::*action)()) {
    QSignalSpy ended(&w, &pw::ModuleDialog::jobEnded);
    (w.*action)();
    return ended.wait(60000);
}

// The converter's own commands the line heard, in order.
std::vector<devsim::ReceivedFrame> converterFrames(devsim::Line &line) {
    // Keeps journal frames whose command lies between IO5309_7304_OPEN and
    // IO5309_7304_GET_IDENTITY, so the transducer's frames are left out.
    std::vector<devsim::ReceivedFrame> out;
    for (const auto &f : line.journal())
        if (f.command >= IO5309_7304_OPEN && f.command <= IO5309_7304_GET_IDENTITY) out.push_back(f);
    return out;
}

// COM1 at a speed, closed however the test ends. The program's waits are
// kept: a speed change must not overtake the frame sent before it.
struct Canal {
    // COM1 is opened direct without RTS control, and the 100 ms timeout is set only when the open
    // succeeded.
    explicit Canal(uint32_t speed) : h(comOpenDevice(1, speed, CANAL_DIRECT, RTS_NONE, nullptr)) {
        if (h != IO5309_INVALID_HANDLE) comSetTimeOutConstant(h, 100);  // silent probes end sooner
        pw::clock::setHook({});
    }
    // The destructor closes the port even when a failed QVERIFY returns early from the test.
    ~Canal() { comCloseDevice(h); }
    // Lets a Canal be passed wherever the window or the port functions expect a PortHandle.
    operator PortHandle() const { return h; }
    PortHandle h;
};

}  // namespace

class TestConverter : public QObject {
    Q_OBJECT
private slots:
    void codesAndLists_data();
    void codesAndLists();
    void identityTexts();
    void readBackReportsTheFirstDifference();
    void foundAtItsSpeedThenSpeedsWritten();
    void noConverterLeavesThePreviousSpeed();
    void factoryIdentityWrittenAndCompared();
};

// Each row gives a code pair and the list items it must select. An empty item means the index
// lookup returns a negative value.
void TestConverter::codesAndLists_data() {
    QTest::addColumn<int>("code232");
    QTest::addColumn<int>("code485");
    QTest::addColumn<QString>("item232");
    QTest::addColumn<QString>("item485");
    QTest::newRow("2,5") << 2 << 5 << "9600"
                         << "1200";
    QTest::newRow("17: no RS232 item") << 17 << 2 << ""
                                       << "9600";
    QTest::newRow("0 selects 300") << 0 << 1 << "300"
                                   << "19200";
    QTest::newRow("7,6: 600 not on RS485") << 7 << 6 << "300"
                                           << "";
    QTest::newRow("unknown codes") << 8 << 19 << ""
                                   << "";
}

void TestConverter::codesAndLists() {
    QFETCH(int, code232);
    QFETCH(int, code485);
    QFETCH(QString, item232);
    QFETCH(QString, item485);
    // A negative index means that the code has no item in that side's list.
    const int i232 = rs232Index(static_cast<uint8_t>(code232));
    const int i485 = rs485Index(static_cast<uint8_t>(code485));
    QCOMPARE(i232 < 0 ? QString() : QString::number(rs232Speeds()[i232]), item232);
    QCOMPARE(i485 < 0 ? QString() : QString::number(rs485Speeds()[i485]), item485);
    // Every list speed has its code and back.
    for (uint32_t s : rs232Speeds() + rs485Speeds() + findSpeeds()) QCOMPARE(speedOfCode(codeOfSpeed(s)), s);
    // A speed without a code gives 0. Code 0, read as a code, still selects 300 in the RS232 list,
    // as the "0 selects 300" row shows.
    QCOMPARE(codeOfSpeed(76800), uint8_t(0));
}

void TestConverter::identityTexts() {
    // Bytes 4 and 5 hold the serial number low byte first (250, 0 gives 250), and bytes 6..8 hold
    // year, month and day, shown as day/month/20yy, so 4, 3, 15 gives 15/3/2004.
    const std::array<uint8_t, 9> bytes{0x04, 0x73, 1, 3, 250, 0, 4, 3, 15};
    const Identity id = Identity::fromBytes(bytes);
    QCOMPARE(modelText(id), QStringLiteral("VX 7304 Версия 1.3"));
    QCOMPARE(serialText(id), QStringLiteral("250"));
    QCOMPARE(dateText(id), QStringLiteral("15/3/2004"));
    // Converting back to bytes must reproduce the nine bytes exactly.
    QVERIFY(id.toBytes() == bytes);
    // An unset serial number is prepared as 0 with both versions 0, dated today.
    Identity unset = id;
    // 0xFFFF marks a serial number that was never set.
    unset.serial = 0xFFFF;
    const Identity p = preparedIdentity(unset, 2026, 12, 16);
    QCOMPARE(p.serial, uint16_t(0));
    QCOMPARE(p.hardware, uint8_t(0));
    QCOMPARE(p.program, uint8_t(0));
    QCOMPARE(dateText(p), QStringLiteral("16/12/2026"));
    // A serial number that is set is kept when the identity is prepared.
    QCOMPARE(preparedIdentity(id, 2026, 1, 2).serial, uint16_t(250));
}

void TestConverter::readBackReportsTheFirstDifference() {
    // w is the identity that was written. Each case below changes a single field of it, so the
    // message names exactly that field.
    Identity w;
    w.serial = 251;
    w.hardware = 2;
    w.program = 4;
    w.year = 26;
    struct Case {
        std::array<uint8_t, 2> read;
        Identity identity;
        const char *message;
    };
    Identity serial = w, hardware = w, program = w, date = w;
    serial.serial = 250;
    hardware.hardware = 1;
    program.program = 3;
    date.day = 9;
    // The written speeds are {1, 2} in every call. In the first case the RS232 speed and the
    // serial number both differ, and only RS232 is reported, so only the first difference counts.
    const Case cases[] = {
        {{2, 2}, serial, "Нет адекватности: Скорость канала RS232"},  // speeds before identity
        {{1, 1}, w, "Нет адекватности: Скорость канала RS485"},
        {{1, 2}, serial, "Нет адекватности: Серийный номер"},
        {{1, 2}, hardware, "Нет адекватности: Версия оборудования"},
        {{1, 2}, program, "Нет адекватности: Версия программы"},
        {{1, 2}, date, "Нет адекватности: Дата изготовления"},
        {{1, 2}, w, ""},
    };
    for (const Case &c : cases)
        QCOMPARE(readBackMismatch({1, 2}, c.read, &w, &c.identity), QString::fromUtf8(c.message));
    // With null identities only the two speeds are compared.
    QCOMPARE(readBackMismatch({1, 2}, {1, 2}, nullptr, nullptr), QString());  // user variant: speeds only
}

void TestConverter::foundAtItsSpeedThenSpeedsWritten() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    // The converter answers only at 38400, and the transducer at address 01 sits behind it at
    // 9600.
    pwtest::SimLine line(1, pwtest::lineProfile("vx7304 00 38400 hard=1 soft=3 serial=250 front=1\n"
                                                "transducer 01 9600 model=4 soft=6 serial=401\n"));
    // The canal starts at 9600 while the converter is at 38400, so Find has to sweep the speeds to
    // reach it.
    const Canal canal(9600);
    QVERIFY(canal.h != IO5309_INVALID_HANDLE);
    pw::ConverterWindow w(pw::services());
    // false selects the user variant, in which the Build button stays hidden.
    w.prepare(canal, false);
    QVERIFY(!w.findChild<QPushButton *>("SetButton")->isEnabled());
    QVERIFY(!w.findChild<QPushButton *>("BuildButton")->isVisibleTo(&w));

    QVERIFY(runAndWait(w, &pw::ConverterWindow::find));
    QVERIFY(scripted.backend.errors().isEmpty());
    // Find leaves the canal at the speed where the converter answered and remembers that speed as
    // the previous one.
    QCOMPARE(comGetSpeed(canal), 38400u);
    QCOMPARE(w.previousSpeed(), 38400u);
    std::vector<uint32_t> probed;
    for (const auto &f : converterFrames(line.line())) probed.push_back(f.baud);
    // findSpeeds are probed in ascending order, one frame each, until the answer at 38400.
    const std::vector<uint32_t> expected{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 38400, 38400};
    QCOMPARE(probed, expected);                    // seven silent probes, the answer, then the speeds and identity read
    QCOMPARE(selected(w, "Speed232"), QString());  // 38400 is not offered
    QCOMPARE(selected(w, "Speed485"), QStringLiteral("9600"));
    QCOMPARE(w.findChild<QLabel *>("LabelModel")->text(), QStringLiteral("VX 7304 Версия 1.3"));
    QCOMPARE(w.findChild<QLabel *>("LabelDate")->text(), QStringLiteral("15/3/2004"));
    // Both sides read, but RS232 has no item: nothing to write yet.
    QVERIFY(!w.findChild<QPushButton *>("SetButton")->isEnabled());
    // The transducer behind it talks at 9600 on RS485, which the computer does not reach at 9600.
    SensorType type{};
    // The speed is switched only for this direct check and put back to 38400 before the window
    // uses the canal again.
    comSetSpeed(canal, 9600);
    QCOMPARE(ipcGetType(canal, 1, &type), 0);
    comSetSpeed(canal, 38400);

    auto *list232 = w.findChild<QListWidget *>("Speed232");
    // setCurrentRow does not emit itemClicked, so the click is emitted by hand for the window to
    // react to the new choice.
    list232->setCurrentRow(static_cast<int>(rs232Speeds().indexOf(19200)));
    emit list232->itemClicked(list232->currentItem());
    QVERIFY(w.findChild<QPushButton *>("SetButton")->isEnabled());
    // The journal is cleared so that frame indexes below count from the start of the set job.
    line.line().clearJournal();
    QVERIFY(runAndWait(w, &pw::ConverterWindow::set));
    QVERIFY2(scripted.backend.errors().isEmpty(), qPrintable(scripted.backend.errors().join('\n')));
    const auto frames = converterFrames(line.line());
    QVERIFY(frames.size() >= 5);
    // Frame 0 is not checked. Opening with the access code must come before SET_SPEEDS, whose
    // codes 1 and 2 are 19200 on RS232 and 9600 on RS485 by the code table above.
    QCOMPARE(+frames[1].command, int(IO5309_7304_OPEN));
    QCOMPARE(+frames[1].params[0], int(IO5309_ACCESS_CODE));
    QCOMPARE(+frames[2].command, int(IO5309_7304_SET_SPEEDS));
    QCOMPARE(+frames[2].params[0], 1);
    QCOMPARE(+frames[2].params[1], 2);
    // After the write the canal follows the new RS232 speed.
    QCOMPARE(comGetSpeed(canal), 19200u);
    QCOMPARE(selected(w, "Speed232"), QStringLiteral("19200"));  // verified by the read-back
    QCOMPARE(selected(w, "Speed485"), QStringLiteral("9600"));
    // Through the converter now: the computer at 19200, the transducer at 9600.
    QCOMPARE(ipcGetType(canal, 1, &type), 1);
}

void TestConverter::noConverterLeavesThePreviousSpeed() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    // There is only a transducer on this line, so no probe gets an answer.
    pwtest::SimLine line(1, pwtest::lineProfile("transducer 01 9600 model=4 soft=6 serial=401\n"));
    const Canal canal(4800);
    pw::ConverterWindow w(pw::services());
    w.prepare(canal, false);
    QVERIFY(runAndWait(w, &pw::ConverterWindow::find));
    QCOMPARE(scripted.backend.errors(), QStringList{QStringLiteral("Устройство не обнаружено")});
    // After the failed sweep the canal is back at its starting speed.
    QCOMPARE(comGetSpeed(canal), 4800u);
    // All ten converter frames are probes that went unanswered.
    QCOMPARE(converterFrames(line.line()).size(), size_t(10));
    QVERIFY(w.findChild<QLabel *>("LabelModel")->text().isEmpty());
    // "&Получить" without a converter: the same message.
    scripted.backend.clear();
    QVERIFY(runAndWait(w, &pw::ConverterWindow::get));
    QCOMPARE(scripted.backend.errors(), QStringList{QStringLiteral("Устройство не обнаружено")});
    QVERIFY(!w.findChild<QPushButton *>("SetButton")->isEnabled());
    // "Прервать" during Find: back at the previous speed, without a message.
    scripted.backend.clear();
    QSignalSpy ended(&w, &pw::ModuleDialog::jobEnded);
    w.find();
    // Waits until the sweep has moved the speed off 4800 (or already ended), so the stop request
    // arrives in the middle of the sweep.
    QVERIFY(QTest::qWaitFor([&] { return comGetSpeed(canal) != 4800u || ended.count() > 0; }, 10000));
    w.runner().requestStop();
    // The count is checked first because wait() only notices an emission that comes after it is
    // called.
    QVERIFY(ended.count() > 0 || ended.wait(60000));
    QCOMPARE(comGetSpeed(canal), 4800u);
    QVERIFY(scripted.backend.errors().isEmpty());
}

void TestConverter::factoryIdentityWrittenAndCompared() {
    pwtest::TempSettings settings;
    pwtest::ScriptedServices scripted;
    pwtest::SimLine line(1, pwtest::lineProfile("vx7304 00 9600 hard=1 soft=3 serial=250 front=1\n"));
    const Canal canal(9600);
    EditorDouble editor;
    // The first answer exits the editor, which makes the window ask again. The second confirms
    // serial 251, hardware 2 and program 4.
    editor.answers = {{false, 0, 0, 0}, {true, 251, 2, 4}};  // "Выход" first: asked again
    auto &s = pw::services();
    s.serialNumberEditor = &editor;
    pw::ConverterWindow w(s);
    // true selects the factory variant: the Build button is shown and the operations label is
    // hidden.
    w.prepare(canal, true);
    QVERIFY(w.findChild<QPushButton *>("BuildButton")->isVisibleTo(&w));
    QVERIFY(!w.findChild<QLabel *>("OperationsLabel")->isVisibleTo(&w));
    QVERIFY(runAndWait(w, &pw::ConverterWindow::get));
    // After Get alone Set stays disabled, because only Build prepares an identity to write.
    QVERIFY(!w.findChild<QPushButton *>("SetButton")->isEnabled());  // no identity prepared yet

    QVERIFY(runAndWait(w, &pw::ConverterWindow::build));
    // Both showings started from the identity read back (250, version 1, revision 3), since the
    // refused answer changed nothing.
    QCOMPARE(editor.shown.size(), 2);
    QCOMPARE(editor.shown[0].serial, uint16_t(250));
    QCOMPARE(editor.shown[0].version, 1u);
    QCOMPARE(editor.shown[0].revision, 3u);
    QVERIFY(w.prepared());
    QVERIFY(w.findChild<QPushButton *>("SetButton")->isEnabled());

    // The next confirmation, "Подстроить еще один", is answered "Нет".
    scripted.backend.answerConfirm(false);
    // The window is shown so that the check below can prove that the "Нет" answer closed it.
    w.show();
    QVERIFY(runAndWait(w, &pw::ConverterWindow::set));
    // The editor is detached because services() outlives this local double.
    s.serialNumberEditor = nullptr;
    QVERIFY2(scripted.backend.errors().isEmpty(), qPrintable(scripted.backend.errors().join('\n')));
    QCOMPARE(scripted.backend.infos(), QStringList{QStringLiteral("Конфигурация успешно завершена")});
    QCOMPARE(scripted.backend.confirmsShown.size(), 1);
    QCOMPARE(scripted.backend.confirmsShown[0].first, QStringLiteral("Подстроить еще один"));
    QVERIFY(!w.isVisible());  // "Нет" closes the window

    const QDate today = QDate::currentDate();
    // The expected record keeps the model bytes and carries the edited versions, serial 251 low
    // byte first, and today's date as year minus 2000, month and day.
    const std::array<uint8_t, 9> expected{0x04,
                                          0x73,
                                          2,
                                          4,
                                          251,
                                          0,
                                          static_cast<uint8_t>(today.year() - 2000),
                                          static_cast<uint8_t>(today.month()),
                                          static_cast<uint8_t>(today.day())};
    // Device 0 is the converter at address 00 in the profile.
    auto *converter = dynamic_cast<devsim::InterfaceConverter *>(line.line().device(0));
    QVERIFY(converter);
    QVERIFY(converter->identityRecord() == expected);
}

QTEST_MAIN(TestConverter)
#include "tst_converter.moc"
