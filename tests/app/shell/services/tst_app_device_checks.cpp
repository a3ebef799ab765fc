// The device checks, the device information window's content
// and the device speed of the canal, against the simulated line.
#include "shell/services/canal_commands.h"
#include "shell/services/device_checks.h"
#include "shell/services/working_canal.h"
#include "support/app_test_support.h"

namespace {
// Builds the simulated line: three transducers and two modules, all with 9600 in the third column,
// which is the speed the speed prompt later offers. Addresses 0x01–0x03, 0x10 and 0x11 match the
// second column. Addresses 0x05 and 0x2A appear on no line, so the tests use them as devices that
// do not answer.
devsim::LineProfile testProfile() {
    auto p = devsim::parseProfile(R"(
transducer 01 9600 model=0x17 version=3 revision=1 soft=10 serial=1701
transducer 02 9600 model=0x18 version=3 revision=1 soft=10 serial=1801 curve=1
transducer 03 9600 model=0x24 version=3 revision=1 soft=1 serial=2400
vx7301 10 9600 hard=1 soft=5 serial=7301
vx7302 11 9600 hard=1 soft=245 serial=12345
)");
    // A profile that fails to parse aborts the whole binary, since no test can run without the
    // line.
    if (!p) qFatal("profile");
    return *p;
}
}  // namespace

class TestDeviceChecks : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void checkModel();
    void checkCurveSupport();
    void checkPresent();
    void checkModuleType();
    void deviceTypeWindow();
    void deviceSpeedOfTheCanal();

private:
    PortHandle canal() { return pw::services().canal.handle(); }
    // The backend keeps adding errors to one list, so tests clear it before checking the next
    // expected message.
    QStringList errors() { return s_->backend.errors(); }
    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::SimLine> line_;
    std::unique_ptr<pwtest::ScriptedServices> s_;
};

// The canal is reopened only after the simulated line and the scripted services exist, so each
// test starts on a fresh line at the profile's speed.
void TestDeviceChecks::init() {
    settings_ = std::make_unique<pwtest::TempSettings>();
    line_ = std::make_unique<pwtest::SimLine>(1, testProfile());
    s_ = std::make_unique<pwtest::ScriptedServices>();
    QVERIFY(pw::services().canal.reopen());
}

// Tears down in the reverse order of init.
void TestDeviceChecks::cleanup() {
    s_.reset();
    line_.reset();
    settings_.reset();
}

void TestDeviceChecks::checkModel() {
    SensorType t{};
    // The record is filled from address 01: the profile's model=0x17 comes back as ModelNumber and
    // serial=1701 as SerialNumber, while Model reads 0x5309.
    QVERIFY(pw::CheckModel(canal(), 0x01, &t));
    QCOMPARE(uint16_t(t.Model), uint16_t(0x5309));
    QCOMPARE(t.ModelNumber, uint8_t(0x17));
    QCOMPARE(uint16_t(t.SerialNumber), uint16_t(1701));
    // The record pointer may be left out; the check still succeeds and reports nothing.
    QVERIFY(pw::CheckModel(canal(), 0x02));  // no record asked
    QVERIFY(errors().isEmpty());
    SensorType untouched{};
    untouched.SerialNumber = 77;
    // Address 03 answers but its model (0x24) is refused; SerialNumber stays 77, so a refused
    // check leaves the caller's record untouched.
    QVERIFY(!pw::CheckModel(canal(), 0x03, &untouched));
    QCOMPARE(errors(), QStringList{"Устройство модели 5309-24 данную функцию не поддерживает"});
    QCOMPARE(uint16_t(untouched.SerialNumber), uint16_t(77));
    s_->backend.clear();
    QVERIFY(!pw::CheckModel(canal(), 0x05));
    QCOMPARE(errors(), QStringList{"Устройство c адресом 05 (Hex) - не ответило"});
    s_->backend.clear();
    // Address 0x11 holds a module in the profile, yet the error is the same "did not answer" text
    // used for an empty address.
    QVERIFY(!pw::CheckModel(canal(), 0x11));  // a module is no transducer
    QCOMPARE(errors(), QStringList{"Устройство c адресом 11 (Hex) - не ответило"});
}

void TestDeviceChecks::checkCurveSupport() {
    SensorType t{};
    // Reuses the record that CheckModel filled: 02 has curve=1 and passes. Reading 01 into the
    // same record then fails with its model number 17 in the message.
    QVERIFY(pw::CheckModel(canal(), 0x02, &t));
    QVERIFY(pw::CheckCurveSupport(t));
    QVERIFY(pw::CheckModel(canal(), 0x01, &t));
    QVERIFY(!pw::CheckCurveSupport(t));
    QCOMPARE(errors(), QStringList{"Данная модификация модели 5309-17 не имеет поддержки кривой"});
}

void TestDeviceChecks::checkPresent() {
    QVERIFY(pw::CheckPresent(canal(), 0x01));
    // Module 0x11 counts as present, unlike in CheckModel; the missing 0x2A is reported with its
    // address in uppercase hex.
    QVERIFY(pw::CheckPresent(canal(), 0x11));  // any device type
    QVERIFY(errors().isEmpty());
    QVERIFY(!pw::CheckPresent(canal(), 0x2A));
    QCOMPARE(errors(), QStringList{"Устройство c адресом 2A (Hex) - не ответило"});
}

void TestDeviceChecks::checkModuleType() {
    SensorType got{};
    int calls = 0;
    // The callback gets the module's record and runs once per successful check.
    QVERIFY(pw::CheckModuleType(canal(), 0x11, 0x7302, [&](const SensorType &t) {
        ++calls;
        got = t;
    }));
    QCOMPARE(calls, 1);
    // The record is checked as raw bytes. Bytes 0–1, little-endian, hold the series 0x7302 and
    // bytes 4–5 hold the profile's serial 12345.
    uint8_t bytes[32];
    std::memcpy(bytes, &got, 32);
    QCOMPARE(int(bytes[0] | bytes[1] << 8), 0x7302);
    QCOMPARE(int(bytes[4] | bytes[5] << 8), 12345);
    QVERIFY(pw::CheckModuleType(canal(), 0x11, 0x7302));  // no callback
    QVERIFY(errors().isEmpty());
    // Three refusals: 0x10 is a 7301 module, 0x01 a transducer of series 5309, and 0x05 does not
    // answer. calls staying 1 shows that none of them reached the callback.
    QVERIFY(!pw::CheckModuleType(canal(), 0x10, 0x7302));
    QVERIFY(!pw::CheckModuleType(canal(), 0x01, 0x7302));
    QVERIFY(!pw::CheckModuleType(canal(), 0x05, 0x7302));
    QCOMPARE(errors(), (QStringList{"Устройство c адресом 10 модель серии 7301, необходимо 7302",
                                    "Устройство c адресом 01 модель серии 5309, необходимо 7302",
                                    "Устройство c адресом 05 (Hex) - не ответило"}));
    QCOMPARE(calls, 1);
}

void TestDeviceChecks::deviceTypeWindow() {
    // Each answering device adds one DeviceInfoView to the backend, and its transducer flag
    // chooses which set of fields is filled.
    pw::showDeviceType(canal(), 0x01);
    QCOMPARE(s_->backend.deviceInfos.size(), 1);
    const pw::DeviceInfoView &t = s_->backend.deviceInfos[0];
    QVERIFY(t.transducer);
    QCOMPARE(t.caption, QString("Измерительный цифровой преобразователь серии 5309"));
    QCOMPARE(t.field("Model"), QString("5309"));
    QCOMPARE(t.field("ModelNumber"), QString("17"));
    // ModelRevision joins the profile's version=3 and revision=1 as "3.1".
    QCOMPARE(t.field("ModelRevision"), QString("3.1"));
    QCOMPARE(t.field("SerialNumber"), QString("1701"));
    QCOMPARE(t.field("CurveIsYes"), QString("Нет"));
    pw::showDeviceType(canal(), 0x11);
    QCOMPARE(s_->backend.deviceInfos.size(), 2);
    const pw::DeviceInfoView &m = s_->backend.deviceInfos[1];
    QVERIFY(!m.transducer);
    QCOMPARE(m.caption, QString("Устройство сопряжения с объектом модели VX7302"));
    QCOMPARE(m.field("vxSerialNumber"), QString("12345"));
    // vxSoftVersion is the profile's soft=245.
    QCOMPARE(m.field("vxSoftVersion"), QString("245"));
    QCOMPARE(m.field("vxAmountDIn"), QString("8"));
    QCOMPARE(m.field("vxAmountDCount"), QString("4"));
    QCOMPARE(m.field("vxPort"), QString("1/1"));
    // A device that does not answer adds no view, only the error.
    pw::showDeviceType(canal(), 0x05);
    QCOMPARE(s_->backend.deviceInfos.size(), 2);
    QCOMPARE(errors(), QStringList{"Устройство c адресом 05 (Hex) - не ответило"});
}

void TestDeviceChecks::deviceSpeedOfTheCanal() {
    // The devices switch only after they have read the broadcast at the old
    // speed: the library's wait for that is kept real here.
    xSetSleepHook(nullptr);
    // Scripts the answer to the speed prompt, so setDeviceSpeed runs without a real dialog.
    s_->backend.answerSpeed(19200);
    pw::services().canalCommands.setDeviceSpeed();
    QCOMPARE(s_->backend.speedPromptsShown.size(), 1);
    // The prompt is shown once and offers the canal's current 9600 as its starting value.
    QCOMPARE(s_->backend.speedPromptsShown[0], qMakePair(QString("Изменить скрость в канале"), 9600u));
    QVERIFY2(errors().isEmpty(), qPrintable(errors().join(" | ")));
    // After the change, the stored setting, the port's speed and the status panel must all read
    // 19200.
    QCOMPARE(pw::Settings::comPortSpeedA(), 19200);
    QCOMPARE(comGetSpeed(canal()), 19200u);
    QCOMPARE(s_->view.panels[1], QString("DR-COM1:19200"));
    // The devices followed: the transducer answers at the new speed.
    QVERIFY(pw::CheckPresent(canal(), 0x01));
}

QTEST_MAIN(TestDeviceChecks)
#include "tst_app_device_checks.moc"
