// The logic behind the measurement pages, without a window: the record
// filled by the mask, the default masks, the sensor list, the value texts
// and scalings, the captions by model and version, the TU/TC log.
#include <QFile>

#include "shell/measurement/measurement_display.h"
#include "shell/measurement/measurement_record.h"
#include "shell/measurement/sensor_list.h"
#include "shell/measurement/tutc_log.h"
#include "shell/services/cp1251.h"
#include "support/app_test_support.h"

using namespace pw;

namespace {
// Every sensor built here belongs to the 0x5309 family, has version 3.1 (shown as LabelVer "3.1")
// and three phases. Callers vary only the model number and the soft version, which is what the
// captions, masks and scalings depend on.
SensorType identity(uint8_t model, uint8_t soft = 10) {
    SensorType t{};
    t.Model = 0x5309;
    t.ModelNumber = model;
    t.SoftVersion = soft;
    t.Version = 3;
    t.Revision = 1;
    t.CountPhase = 3;
    return t;
}
// Stores little-endian: 0x0A0B goes in as 0x0B at at and 0x0A at at + 1.
void put16(MeasurementRecord &r, int at, uint16_t v) {
    r.bytes[at] = uint8_t(v);
    r.bytes[at + 1] = uint8_t(v >> 8);
}
// Low half first, so 0x00010002 is stored as the bytes 02 00 01 00.
void put32(MeasurementRecord &r, int at, uint32_t v) {
    put16(r, at, uint16_t(v));
    put16(r, at + 2, uint16_t(v >> 16));
}
}  // namespace

// Tests the measurement logic without any window; every slot builds its own records and display
// models.
class TestMeasurement : public QObject {
    Q_OBJECT
private slots:
    void recordGroupsMatchTheLibrarySizes();
    void recordFilledByTheMask();
    void defaultMasks_data();
    void defaultMasks();
    void sensorListSlots();
    void valueTexts_data();
    void valueTexts();
    void networkPowerFactor();
    void frequencyAlarmThresholds();
    void analogLinesByModel();
    void captionsByModelAndVersion();
    void fixedTimeAndSetpoints();
    void tuTcLogWritesOnChangeOnly();
};

// Walks bits 0 to 14. Each group's size must equal datGetDataSize for its single-bit mask, and
// groups must come in ascending offsets without overlapping.
void TestMeasurement::recordGroupsMatchTheLibrarySizes() {
    int end = 0;
    for (int bit = 0; bit < 15; ++bit) {
        const RecordGroup g = recordGroup(bit);
        // Bit 12 is skipped before end moves, so the chain of offsets simply passes over it.
        if (bit == 12) continue;  // the status has no place in the record
        QCOMPARE(uint32_t(g.size), datGetDataSize(uint16_t(1u << bit)));
        // >= lets a gap sit between groups but rejects any overlap with the previous group.
        QVERIFY(g.offset >= end);
        end = g.offset + g.size;
    }
    // end holds the last group's end, which must be exactly the record size.
    QCOMPARE(end, kMeasurementRecordSize);
}

void TestMeasurement::recordFilledByTheMask() {
    // Phase group 2 and the frequency block only: each lands at its own
    // offset, everything else stays 0.
    const uint16_t mask = DATA_MASK_PHASE2 | DATA_MASK_FREQ_STATE;
    QByteArray reply(int(datGetDataSize(mask)), 0);
    // Each reply byte holds its position plus one, so a record byte shows exactly which reply byte
    // it came from.
    for (int i = 0; i < reply.size(); ++i) reply[i] = char(i + 1);
    const MeasurementRecord r =
        fillMeasurementRecord(reinterpret_cast<const uint8_t *>(reply.constData()), size_t(reply.size()), mask);
    // Phase 2 comes first in the reply, so its bytes read 1 to 8. The frequency block starts at
    // reply byte 9, and DeviceError reads 18, the eighteenth reply byte, inside that block.
    QCOMPARE(r.u8(rec::Phase2), uint8_t(1));
    QCOMPARE(r.u8(rec::Phase2 + 7), uint8_t(8));
    QCOMPARE(r.u8(rec::FreqState), uint8_t(9));
    QCOMPARE(r.u8(rec::DeviceError), uint8_t(18));
    // Groups outside the mask stay zero.
    QCOMPARE(r.u8(rec::Phase1), uint8_t(0));
    QCOMPARE(r.u8(rec::Energy), uint8_t(0));
    // has() reports only the groups that were actually filled.
    QVERIFY(r.has(DATA_MASK_FREQ_STATE));
    QVERIFY(!r.has(DATA_MASK_PHASE1));
    // A reply shorter than the mask asks for: only whole groups.
    const MeasurementRecord cut = fillMeasurementRecord(reinterpret_cast<const uint8_t *>(reply.constData()), 12, mask);
    QVERIFY(cut.has(DATA_MASK_PHASE2));
    QVERIFY(!cut.has(DATA_MASK_FREQ_STATE));
    QCOMPARE(cut.u8(rec::FreqState), uint8_t(0));
}

// Columns: model number, soft version, the ReadDataMask setting and the expected mask.
void TestMeasurement::defaultMasks_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("soft");
    QTest::addColumn<int>("readDataMask");
    QTest::addColumn<int>("mask");
    QTest::newRow("3") << 3 << 1 << 0 << 0x01FF;
    QTest::newRow("4 v7") << 4 << 7 << 0 << 0x0BFF;
    // Same model, different masks: the rule depends on the soft version too.
    QTest::newRow("4 v8") << 4 << 8 << 0 << 0x6BFF;
    QTest::newRow("17") << 0x17 << 10 << 0 << 0x0FFF;
    QTest::newRow("18 reads nothing by default") << 0x18 << 10 << 0 << 0;
    // A nonzero ReadDataMask is returned as it is, even for a model whose rule gives 0.
    QTest::newRow("ReadDataMask wins") << 0x18 << 10 << 0x00C1 << 0x00C1;
}

void TestMeasurement::defaultMasks() {
    QFETCH(int, model);
    QFETCH(int, soft);
    QFETCH(int, readDataMask);
    QFETCH(int, mask);
    QCOMPARE(int(defaultDataMask(identity(uint8_t(model), uint8_t(soft)), uint16_t(readDataMask))), mask);
}

void TestMeasurement::sensorListSlots() {
    SensorList list;
    // Handle 0 and address 0 are a real sensor, not a free slot.
    QVERIFY(list.add(0, 0, identity(0x17), 0));
    // The same handle and address pair is refused a second time.
    QVERIFY(!list.add(0, 0, identity(0x17), 0));
    QCOMPARE(list.find(0, 0), std::optional<int>(0));
    QVERIFY(list.add(0, 1, identity(0x18), 0));
    // Model 0x18 gets mask 0 by default, as in the defaultMasks row.
    QCOMPARE(list.at(1)->currentMask, uint16_t(0));
    list.setMasks(0);
    QCOMPARE(list.takeForRequest(0, 0)->currentMask, uint16_t(0x0FFF));  // 0: chosen by the rule again
    // An explicit request mask overrides the stored one.
    QCOMPARE(list.takeForRequest(1, 0x41)->currentMask, uint16_t(0x41));
    QVERIFY(list.remove(0, 0));
    // A second removal of the same pair finds nothing.
    QVERIFY(!list.remove(0, 0));
    // After the removal one sensor remains at (0, 1); adding kSlots - 1 more fills every slot.
    for (int a = 2; a < 2 + SensorList::kSlots - 1; ++a) QVERIFY(list.add(5, uint16_t(a), identity(0x17), 0));
    QCOMPARE(list.count(), SensorList::kSlots);
    QVERIFY(!list.add(5, 0x77, identity(0x17), 0));  // full
    list.clear();
    QVERIFY(list.empty());
}

void TestMeasurement::valueTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The texts are formatted while the rows are built; valueTexts only compares them.
    QTest::newRow("current") << currentText(1234) << "1.234";
    QTest::newRow("voltage") << voltageText(2205) << "220.5";
    QTest::newRow("active power") << activePowerText(-1234) << "-123.4";
    QTest::newRow("reactive power") << reactivePowerText(56) << "5.6";
    QTest::newRow("cos fi") << cosFiText(1000, 1000, 500) << "0.500";
    QTest::newRow("frequency by period") << frequencyText(49152, 4) << "50.000";
    // The second argument is the model number: the same raw number is read one way for model 4 and
    // another way for model 0x18.
    QTest::newRow("frequency in mHz") << frequencyText(50123, 0x18) << "50.123";
    // Model 0x17 shows one decimal, right-aligned to ten characters; model 4 shows the whole
    // number.
    QTest::newRow("energy 17") << energyText(12345, 0x17) << "    1234.5";
    QTest::newRow("energy 4") << energyText(12345, 4) << "12345";
    QTest::newRow("temperature") << caseTemperatureText(800) << "25.00";
    // One raw step above 800 already changes the second decimal.
    QTest::newRow("temperature fraction") << caseTemperatureText(801) << "25.03";
    QTest::newRow("total") << totalText(-1) << "-1.00";
}

void TestMeasurement::valueTexts() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestMeasurement::networkPowerFactor() {
    MeasurementRecord r;
    MeasurementDisplay d = measurementDisplay(r, identity(0x17));
    // An empty record shows -1.00 as the power factor rather than dividing by zero gross power.
    QCOMPARE(d.text("PowerFactor"), QString("-1.00"));
    QCOMPARE(d.text("GrossPower"), QString("0.00"));
    // 1 A x 100 V per phase, 50 W each: 0.50.
    for (int g : {rec::Phase1, rec::Phase2, rec::Phase3}) {
        put16(r, g, 1000);
        put16(r, g + 2, 1000);
        put16(r, g + 4, 500);
        // -100 wraps to 0xFF9C in the record and is read back signed, giving -30.00 over three
        // phases.
        put16(r, g + 6, uint16_t(-100));
    }
    d = measurementDisplay(r, identity(0x17));
    QCOMPARE(d.text("PowerFactor"), QString("0.50"));
    QCOMPARE(d.text("ActivePower"), QString("150.00"));
    QCOMPARE(d.text("ReactivePower"), QString("-30.00"));
    QCOMPARE(d.text("GrossPower"), QString("300.00"));
    QCOMPARE(d.text("PhaseAmount"), QString("3"));
    QCOMPARE(d.text("TokALabelV"), QString("1.000"));
    QCOMPARE(d.text("CosFMALabelV"), QString("0.500"));
}

void TestMeasurement::frequencyAlarmThresholds() {
    struct Case {
        uint16_t mHz;
        bool alarm;
    } cases[] = {{49500, false}, {50500, false}, {50600, true}, {49400, true}};
    for (const Case &c : cases) {
        MeasurementRecord r;
        put16(r, rec::FreqState, c.mHz);
        SensorType t = identity(0x18);
        // The TU count picks where the alarm shows: eight outputs use FreqOut, three use InN2 and
        // hide TU3Image.
        t.CountTU = 8;
        const MeasurementDisplay eight = measurementDisplay(r, t);
        QCOMPARE(eight.lamps.value("FreqOut"), c.alarm ? Lamp::Alarm : Lamp::Unlit);
        t.CountTU = 3;
        const MeasurementDisplay three = measurementDisplay(r, t);
        QCOMPARE(three.lamps.value("InN2"), c.alarm ? Lamp::Alarm : Lamp::Unlit);
        QCOMPARE(three.visible.value("TU3Image"), false);
    }
}

void TestMeasurement::analogLinesByModel() {
    MeasurementRecord r;
    put16(r, rec::Analog1, 800);
    // 800 reads as 25.00 when shown as a temperature; 0x0A0B is chosen so that its hex text is
    // easy to check.
    put16(r, rec::Analog2, 0x0A0B);
    // "-17" from version 10: the case temperature.
    MeasurementDisplay d = measurementDisplay(r, identity(0x17, 10));
    QCOMPARE(d.text("L_AN1"), QString("Температура в корпусе"));
    QCOMPARE(d.text("LA_N1X"), QString("C"));
    QCOMPARE(d.text("AnalogCurrent"), QString("25.00"));
    QCOMPARE(d.text("L_AN2"), QString("Не используется"));
    QCOMPARE(d.text("AnalogCurrent2"), QString());
    // Model 4 above version 16: the previous telesignals in hex.
    d = measurementDisplay(r, identity(4, 17));
    QCOMPARE(d.text("L_AN2"), QString("Предыдущие ТС"));
    QCOMPARE(d.text("AnalogCurrent2"), QString("0A0B"));
    // An older "-17" with 20 mA inputs scales them by their range.
    SensorType t = identity(0x17, 3);
    // AnalogCurrent is the input range; with 20 it goes to analogCurrentText as the third
    // argument.
    t.AnalogCurrent = 20;
    d = measurementDisplay(r, t);
    QCOMPARE(d.text("L_AN1"), QString("Ток аналогового входа N1"));
    QCOMPARE(d.text("LA_N2X"), QString("mA"));
    QCOMPARE(d.text("AnalogCurrent"), analogCurrentText(800, 0x17, 20));
    QVERIFY(d.text("AnalogCurrent") != QString("0.00"));
    // Model 3 with one analog input.
    d = measurementDisplay(r, identity(3, 1));
    // Model 3 formats datGetTrueAnalogCurrent with range 0 to two decimals.
    QCOMPARE(d.text("AnalogCurrent"), QString::asprintf("%1.2f", double(datGetTrueAnalogCurrent(800, 3, 0))));
    QCOMPARE(d.text("L_AN2"), QString("Не используется"));
}

void TestMeasurement::captionsByModelAndVersion() {
    MeasurementRecord r;
    // Lamps count from 1, so bit 5 of processor 2 drives Err2N6. Whether it shows as fault, unlit
    // or state depends on the model and the version.
    r.bytes[rec::Processor2] = 0x20;  // bit 5
    MeasurementDisplay d = measurementDisplay(r, identity(4, 9));
    QCOMPARE(d.text("ErrLabel3"), QString("Ошибка индикатора"));
    QCOMPARE(d.text("Err2Label6"), QString("Ошибка датчика температуры"));
    QCOMPARE(d.lamps.value("Err2N6"), Lamp::Fault);
    d = measurementDisplay(r, identity(4, 7));
    QCOMPARE(d.text("ErrLabel3"), QString("Ошибка записи данных"));
    QCOMPARE(d.lamps.value("Err2N6"), Lamp::Unlit);
    d = measurementDisplay(r, identity(0x18));
    QCOMPARE(d.text("ErrLabel6"), QString("Напряжение батарейки < 2.9 V"));
    QCOMPARE(d.lamps.value("Err2N6"), Lamp::State);
    // Family and model number in hex, from 0x5309 and 0x18.
    QCOMPARE(d.text("LabelModel"), QString("5309-18"));
    QCOMPARE(d.text("LabelVer"), QString("3.1"));
    // Model 3 keeps processor 1's captions and empties processor 2's.
    d = measurementDisplay(r, identity(3, 1));
    // Model 3 leaves the ErrLabel keys out entirely, so applying its display keeps the existing
    // captions, while processor 2's captions are set empty.
    QVERIFY(!d.texts.contains("ErrLabel1"));
    QCOMPARE(d.text("Err2Label1"), QString());
    QCOMPARE(initialCaptions().text("ErrLabel3"), QString("Ощибка СRC данных"));
}

void TestMeasurement::fixedTimeAndSetpoints() {
    MeasurementRecord r;
    // Times count seconds from the device epoch; here one day plus 3661 s, which is 1 h 1 min 1 s,
    // shown day first.
    put32(r, rec::Fixed, 86400 + 3661);      // 2000-01-02 01:01:01
    put32(r, rec::DeviceTime, 366 * 86400);  // 2001-01-01 00:00:00
    // Stored little-endian, so byte 76 is 0x81 and byte 77 is 0x05. Bit 0 of 0x81, plus bits 0 and
    // 2 of 0x05, give the three checks below.
    put16(r, rec::ActiveSetpoints, 0x0581);
    MeasurementDisplay d = measurementDisplay(r, identity(0x17));
    QCOMPARE(d.text("FixTimeStamp"), QString("Время фиксации данных: 02/01/2000 01:01:01"));
    QCOMPARE(d.text("LabelTimerStamp"), QString("Текущее время: 01/01/2001 00:00:00"));
    QCOMPARE(d.text("LabelActiveStatus"), QString("0581"));
    QCOMPARE(d.checks.value("StCurrent"), true);       // bit 0 of byte 76
    QCOMPARE(d.checks.value("StMaxInAnalog2"), true);  // bit 0 of byte 77
    QCOMPARE(d.checks.value("StStateTC1"), true);      // bit 2 of byte 77
    // The default true makes a missing key fail: the key must be present and false for model 0x17.
    QCOMPARE(d.enabled.value("NonUse", true), false);
    QCOMPARE(d.lamps.value("InN1"), Lamp::Alarm);
    // Model 4 shows the computer's time.
    const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9));
    d = measurementDisplay(r, identity(4, 9), now);
    QCOMPARE(d.text("LabelTimerStamp"), QString("Текущее время: 06/05/2024 07:08:09"));
    // "-18": sixteen numbered setpoints; the TU/TC bytes most significant bit first.
    r.bytes[rec::Reply14 + 2] = 0x81;
    d = measurementDisplay(r, identity(0x18));
    QCOMPARE(d.text("tsLabel16"), QString("Уставка 16"));
    QCOMPARE(d.checks.value("StStateTC1"), true);       // box 9: bit 8
    QCOMPARE(d.checks.value("StMaxInAnalog2"), false);  // box 16: bit 15
    QCOMPARE(d.enabled.value("NonUse"), true);
    QCOMPARE(d.text("fix2TU"), QString("10000001"));
    // Clearing blanks the values but keeps the captions.
    const MeasurementDisplay cleared = clearedDisplay();
    // The "x" default makes a missing key fail: the value must be present and empty, so applying
    // the display blanks it.
    QCOMPARE(cleared.texts.value("FixTimeStamp", "x"), QString());
    QCOMPARE(cleared.texts.value("LabelSN", "x"), QString());
    QVERIFY(!cleared.texts.contains("tsLabel1"));
    // The Alarm default means only an explicit Unlit passes.
    QCOMPARE(cleared.lamps.value("TU8", Lamp::Alarm), Lamp::Unlit);
    QCOMPARE(cleared.checks.value("StCurrent", true), false);
}

void TestMeasurement::tuTcLogWritesOnChangeOnly() {
    pwtest::TempSettings settings;
    QTemporaryDir reports;
    Settings::setReportDir(reports.path());
    SysTime t{2024, 3, 2, 5, 14, 7, 9, 42};
    // TU digits are written least significant bit first over four places: 0x05 gives 1010. The
    // address follows as two hex digits, then a space and CRLF.
    QCOMPARE(TuTcLog::line(0x05, 0x21, t, 0x1A),
             QString("ТУ-1010 TC-100001 05 Марта 2024 года, Вторник  14:07:09:042 Адрес 1A \r\n"));
    TuTcLog log;
    MeasurementRecord r;
    r.mask = DATA_MASK_FREQ_STATE;
    r.bytes[rec::TUOutputs] = 0x01;
    r.bytes[rec::TCInputs] = 0x04;
    // record() returns true exactly when it appended a line.
    QVERIFY(log.record(1, r, t));   // the first reading always logs
    QVERIFY(!log.record(1, r, t));  // same state
    // State is kept per device, so device 2's first reading logs even though its bytes match
    // device 1's.
    QVERIFY(log.record(2, r, t));   // another device has its own state
    r.bytes[rec::TCInputs] = 0x08;
    QVERIFY(log.record(1, r, t));
    MeasurementRecord noState;  // a mask without the state group logs nothing
    noState.mask = DATA_MASK_PHASE1;
    // A mask without the state group never logs, even on a device's first reading.
    QVERIFY(!log.record(3, noState, t));
    QFile f(TuTcLog::filePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file is CP1251 with CRLF line ends; empty parts from the trailing CRLF are dropped.
    const QStringList lines = fromCp1251(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // One line for each true return above.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith("ТУ-1000 TC-100000 "));
    QVERIFY(lines[1].endsWith("Адрес 02 "));
    QVERIFY(lines[2].startsWith("ТУ-1000 TC-010000 "));
}

QTEST_GUILESS_MAIN(TestMeasurement)
#include "tst_app_measurement.moc"
