// Settings: names, defaults, parsing rules, 16-bit writes and
// the mends (address range, SleepRead floor, ServerName as a host name).
#include <QSettings>

#include "support/app_test_support.h"

using pw::Settings;

// Each test slot builds its own pwtest::TempSettings, so every reading or writing below works on a
// fresh, empty store. The exception is the store-path test, which selects the default file
// instead.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void defaultsOnAFreshStore();
    void tableNamesAreThoseOfThePart();
    void storesStringsAndSyncsEveryWrite();
    void badTextReadsAsDefault_data();
    void badTextReadsAsDefault();
    void booleansReadTheInteger();
    void sixteenBitWrites();
    void findAddressesStayWithinRange();
    void sleepReadHasAFloor();
    void serverNameIsAHostName();
    void canalTypeFourIsNeverStored();
    void linuxAdditions();
    void userStoreIsTheKvPhasewardenIni();
};

// Only readers are called, and every value must be the built-in default. The last check proves
// that reading creates no keys: the file is either absent or empty.
void TestSettings::defaultsOnAFreshStore() {
    pwtest::TempSettings temp;
    QCOMPARE(Settings::comPortA(), 1);
    QCOMPARE(Settings::comPortSpeedA(), 9600);
    QCOMPARE(Settings::canalType(), 1);
    QCOMPARE(Settings::modeRTS(), 3);
    QCOMPARE(Settings::timeOutConstant(), 0);
    QCOMPARE(Settings::netClient(), false);
    QCOMPARE(Settings::netServer(), false);
    QCOMPARE(Settings::serverName(), QString());
    // All ten COM ports count as usable when nothing is stored.
    for (int n = 1; n <= 10; ++n) QVERIFY(Settings::useCom(n));
    QCOMPARE(Settings::lastAddress(), 1);
    QCOMPARE(Settings::oneSensor(), false);
    QCOMPARE(Settings::sleepRead(), 500);
    QCOMPARE(Settings::readDataMask(), uint16_t(0));
    QCOMPARE(Settings::writeTU(), false);
    QCOMPARE(Settings::findDeviceMask(), 1);
    QCOMPARE(Settings::minFindAddres(), uint16_t(0));
    // The search range defaults to 0..254.
    QCOMPARE(Settings::maxFindAddress(), uint16_t(254));
    QCOMPARE(Settings::ioDelay(), 0);
    QCOMPARE(Settings::enableLog(), 0);
    QCOMPARE(Settings::constantRTC(), 78693226);
    QCOMPARE(Settings::recordCrash(), 64);
    QCOMPARE(Settings::divisorD2(), 5);
    QCOMPARE(Settings::buildPass(), 100);
    QCOMPARE(Settings::buildSleep(), 2000);
    QCOMPARE(Settings::ePassCount(), 100);
    QCOMPARE(Settings::maxRevA(), 7);
    QCOMPARE(Settings::maxRevB(), 3);
    for (int n = 1; n <= 10; ++n) QCOMPARE(Settings::portPath(n), QString());
    // Only the tail of the report directory is fixed, because its parent depends on the
    // environment.
    QVERIFY(Settings::reportDir().endsWith("/Phasewarden"));
    QCOMPARE(Settings::netHosts(), QStringList());
    // Nothing was written by reading.
    QVERIFY(!QFile::exists(temp.path()) || QSettings(temp.path(), QSettings::IniFormat).allKeys().isEmpty());
}

// The table must list the setting names in exactly this order, including the spellings
// "MinFindAddres" and "ePassCount".
void TestSettings::tableNamesAreThoseOfThePart() {
    int count = 0;
    // table() returns the array and writes the number of its entries into count.
    const pw::SettingDef *t = Settings::table(&count);
    QStringList names;
    for (int i = 0; i < count; ++i) names << QLatin1String(t[i].name);
    QStringList expected{
        "ComPortA",      "ComPortSpeedA",  "CanalType",  "ModeRTS",      "TimeOutConstant", "NetClient",
        "NetServer",     "ServerName",     "UseCOM1",    "UseCOM2",      "UseCOM3",         "UseCOM4",
        "UseCOM5",       "UseCOM6",        "UseCOM7",    "UseCOM8",      "UseCOM9",         "UseCOM10",
        "LastAddress",   "OneSensor",      "SleepRead",  "ReadDataMask", "WriteTU",         "FindDeviceMask",
        "MinFindAddres", "MaxFindAddress", "IODelay",    "EnableLog",    "ConstantRTC",     "RecordCrash",
        "DivisorD2",     "BuildPass",      "BuildSleep", "ePassCount",   "MaxRevA",         "MaxRevB",
        "PortPath1",     "PortPath2",      "PortPath3",  "PortPath4",    "PortPath5",       "PortPath6",
        "PortPath7",     "PortPath8",      "PortPath9",  "PortPath10",   "ReportDir",       "NetHosts"};
    // The fast search's two, beside the search range.
    expected.insert(expected.indexOf("MaxFindAddress") + 1, "FastFind");
    // This places the two FastFind entries after MaxFindAddress, in front of IODelay. The expected
    // order becomes ...MaxFindAddress, FastFind, FastFindMargin, IODelay....
    expected.insert(expected.indexOf("FastFind") + 1, "FastFindMargin");
    QCOMPARE(names, expected);
    // Every integer default is what the keyed reader returns on a fresh store.
    pwtest::TempSettings temp;
    // String entries are skipped. For every other entry, readInt on an empty store must give the
    // table's defaultInt.
    for (int i = 0; i < count; ++i)
        if (t[i].kind != pw::SettingKind::Str) QCOMPARE(Settings::readInt(t[i].name), t[i].defaultInt);
}

// Typed setters store their values as plain text: 3 as "3" and true as "1". A second QSettings
// reader and the raw file bytes both see them at once.
void TestSettings::storesStringsAndSyncsEveryWrite() {
    pwtest::TempSettings temp;
    Settings::setComPortA(3);
    Settings::setNetServer(true);
    Settings::setServerName("host-1");
    // Another reader sees the file at once: every write is synced.
    QSettings other(temp.path(), QSettings::IniFormat);
    QCOMPARE(other.value("ComPortA").toString(), QString("3"));
    QCOMPARE(other.value("NetServer").toString(), QString("1"));
    QCOMPARE(other.value("ServerName").toString(), QString("host-1"));
    // Reading the file itself shows that the values are written as bare key=value text, with no
    // quoting or type wrapping.
    QFile f(temp.path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.contains("ComPortA=3"));
    QVERIFY(text.contains("NetServer=1"));
}

// Any text that is not a whole decimal 32-bit integer reads as the default speed of 9600. That
// includes the "$" hex form, a fraction, a lone sign and values past the int32 range. Negative
// numbers and both int32 limits are accepted as written.
void TestSettings::badTextReadsAsDefault_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("abc") << "abc" << 9600;
    QTest::newRow("empty") << "" << 9600;
    QTest::newRow("trailing junk") << "12x" << 9600;
    QTest::newRow("hex") << "$2580" << 9600;
    QTest::newRow("real") << "9600.5" << 9600;
    QTest::newRow("too large") << "99999999999" << 9600;
    QTest::newRow("sign only") << "-" << 9600;
    QTest::newRow("plain") << "19200" << 19200;
    QTest::newRow("negative") << "-5" << -5;
    QTest::newRow("int32 max") << "2147483647" << 2147483647;
    // The minimum is written as -2147483647 - 1 so that the expression stays an int. The literal
    // 2147483648 does not fit in an int.
    QTest::newRow("int32 min") << "-2147483648" << int(-2147483647 - 1);
}

void TestSettings::badTextReadsAsDefault() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    pwtest::TempSettings temp;
    // writeRaw puts the row's text into the store unchanged, bypassing the typed setter's own
    // checks.
    Settings::writeRaw("ComPortSpeedA", text);
    QCOMPARE(Settings::comPortSpeedA(), expected);
}

void TestSettings::booleansReadTheInteger() {
    pwtest::TempSettings temp;
    Settings::writeRaw("UseCOM3", "0");
    QVERIFY(!Settings::useCom(3));
    Settings::writeRaw("UseCOM3", "2");
    QVERIFY(Settings::useCom(3));
    Settings::writeRaw("UseCOM3", "yes");  // not a number: default 1
    QVERIFY(Settings::useCom(3));
    Settings::writeRaw("OneSensor", "junk");  // default 0
    QVERIFY(!Settings::oneSensor());
    Settings::writeRaw("OneSensor", "-1");
    QVERIFY(Settings::oneSensor());
    QVERIFY(!Settings::useCom(0));
    QVERIFY(!Settings::useCom(11));
}

// Setters for 16-bit settings keep only the low 16 bits. 0x12345 is stored as 0x2345 (9029), -1 as
// 65535, and 0x100FE as 0xFE, which is 254.
void TestSettings::sixteenBitWrites() {
    pwtest::TempSettings temp;
    Settings::setReadDataMask(0x12345);
    QCOMPARE(Settings::readRaw("ReadDataMask").value_or(""), QString::number(0x2345));
    Settings::setReadDataMask(-1);
    QCOMPARE(Settings::readRaw("ReadDataMask").value_or(""), QString("65535"));
    QCOMPARE(Settings::readDataMask(), uint16_t(0xFFFF));
    Settings::writeInt("MaxFindAddress", 0x100FE);
    QCOMPARE(Settings::readRaw("MaxFindAddress").value_or(""), QString("254"));
    // An ordinary integer is kept whole (and clamped to 32 bits).
    Settings::writeInt("ConstantRTC", 0x12345);
    QCOMPARE(Settings::constantRTC(), 0x12345);
    // 1<<40 does not fit in 32 bits, so the stored value is clamped to 2147483647.
    Settings::writeInt("ConstantRTC", 1ll << 40);
    QCOMPARE(Settings::constantRTC(), 2147483647);
}

// The search bounds are kept within 0..254 both when written and when read. 255 and 0x1234 are
// stored as 254, a raw "65535" still reads as 0xFE, and -3 becomes 0.
void TestSettings::findAddressesStayWithinRange() {
    pwtest::TempSettings temp;
    Settings::setMaxFindAddress(255);
    QCOMPARE(Settings::maxFindAddress(), uint16_t(0xFE));
    QCOMPARE(Settings::readRaw("MaxFindAddress").value_or(""), QString("254"));
    Settings::setMaxFindAddress(0x1234);
    QCOMPARE(Settings::maxFindAddress(), uint16_t(0xFE));
    Settings::writeRaw("MaxFindAddress", "65535");  // a wrapped value from elsewhere
    QCOMPARE(Settings::maxFindAddress(), uint16_t(0xFE));
    Settings::setMinFindAddres(-3);
    QCOMPARE(Settings::minFindAddres(), uint16_t(0));
    Settings::setMinFindAddres(0x10);
    QCOMPARE(Settings::minFindAddres(), uint16_t(0x10));
    QCOMPARE(Settings::readRaw("MinFindAddres").value_or(""), QString("16"));  // one "s"
}

// Zero and negative delays read as kMinSleepRead, while 250 is kept as given. The floor therefore
// lies at or below 250.
void TestSettings::sleepReadHasAFloor() {
    pwtest::TempSettings temp;
    Settings::setSleepRead(0);
    QCOMPARE(Settings::sleepRead(), Settings::kMinSleepRead);
    Settings::setSleepRead(-100);
    QCOMPARE(Settings::sleepRead(), Settings::kMinSleepRead);
    Settings::setSleepRead(250);
    QCOMPARE(Settings::sleepRead(), 250);
}

// The setter returns false for a name containing a backslash, a slash or a space, and the previous
// name stays stored. A bad name written raw reads as empty, and an empty name is accepted.
void TestSettings::serverNameIsAHostName() {
    pwtest::TempSettings temp;
    QVERIFY(Settings::setServerName("plant-server.local"));
    QCOMPARE(Settings::serverName(), QString("plant-server.local"));
    QVERIFY(!Settings::setServerName("..\\evil"));
    QVERIFY(!Settings::setServerName("a/b"));
    QVERIFY(!Settings::setServerName("a b"));
    QCOMPARE(Settings::serverName(), QString("plant-server.local"));
    Settings::writeRaw("ServerName", "/etc/passwd");  // written by someone else
    QCOMPARE(Settings::serverName(), QString());
    QVERIFY(Settings::setServerName(QString()));  // clearing is allowed
    QCOMPARE(Settings::serverName(), QString());
}

// Asking to store type 4 is ignored, so the earlier 241 remains.
void TestSettings::canalTypeFourIsNeverStored() {
    pwtest::TempSettings temp;
    Settings::setCanalType(241);
    Settings::setCanalType(4);
    QCOMPARE(Settings::canalType(), 241);
}

// Port paths exist only for ports 1..10, and port 11 writes nothing. The host list drops names
// with a slash, drops repeats and trims spaces, then is stored joined by ";".
void TestSettings::linuxAdditions() {
    pwtest::TempSettings temp;
    Settings::setPortPath(2, "/dev/ttyUSB0");
    QCOMPARE(Settings::portPath(2), QString("/dev/ttyUSB0"));
    QCOMPARE(Settings::readRaw("PortPath2").value_or(""), QString("/dev/ttyUSB0"));
    Settings::setPortPath(11, "/dev/x");  // outside 1..10: ignored
    QCOMPARE(Settings::readRaw("PortPath11"), std::optional<QString>());
    QCOMPARE(Settings::reportDir(), Settings::defaultReportDir());
    Settings::setReportDir("/tmp/reports");
    QCOMPARE(Settings::reportDir(), QString("/tmp/reports"));
    Settings::setNetHosts({"alpha", "beta.local", "bad/host", "alpha", " gamma "});
    QCOMPARE(Settings::netHosts(), (QStringList{"alpha", "beta.local", "gamma"}));
    QCOMPARE(Settings::readRaw("NetHosts").value_or(""), QString("alpha;beta.local;gamma"));
}

// No TempSettings is used here. useFile with an empty string switches to the per-user store under
// XDG_CONFIG_HOME.
void TestSettings::userStoreIsTheKvPhasewardenIni() {
    Settings::useFile(QString());
    const QString path = Settings::storePath();
    QVERIFY2(path.endsWith("/KV/Phasewarden.ini"), qPrintable(path));
    QVERIFY2(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")), qPrintable(path));
}

QTEST_MAIN(TestSettings)
#include "tst_app_settings.moc"
