// The measurement pages against their display model: every key the model
// can produce names a control of the pages, for every model and version
// the captions depend on, and applying a display twice changes nothing.
#include <QLabel>
#include <QtTest>

#include "shell/measurement/measurement_display.h"
#include "shell/measurement/measurement_pages.h"
#include "shell/measurement/measurement_record.h"

using namespace pw;

class TestMeasurementPages : public QObject {
    Q_OBJECT
private slots:
    void everyKeyNamesAControl();
    void applyingTheSameReadingAgainLeavesTheControls();
};

namespace {

SensorType identity(uint8_t model, uint8_t soft) {
    SensorType t{};
    t.Model = 0x5309;
    t.ModelNumber = model;
    t.SoftVersion = soft;
    t.Version = 3;
    t.Revision = 1;
    t.CountPhase = 3;
    t.CountTC = 6;
    t.CountTU = 4;
    return t;
}

// A record with every group present and a varied byte pattern.
MeasurementRecord fullRecord() {
    const uint16_t mask = 0x0FFF;
    QByteArray reply(int(datGetDataSize(mask)), 0);
    for (int i = 0; i < reply.size(); ++i) reply[i] = char(i * 7 + 3);
    return fillMeasurementRecord(reinterpret_cast<const uint8_t *>(reply.constData()), size_t(reply.size()), mask);
}

QStringList keysOf(const MeasurementDisplay &d) {
    QStringList keys = d.texts.keys();
    keys += d.lamps.keys();
    keys += d.checks.keys();
    keys += d.enabled.keys();
    keys += d.visible.keys();
    return keys;
}

}  // namespace

void TestMeasurementPages::everyKeyNamesAControl() {
    MeasurementPages pages;
    QList<MeasurementDisplay> displays{initialCaptions(), clearedDisplay()};
    const MeasurementRecord record = fullRecord();
    for (uint8_t model : {uint8_t(3), uint8_t(4), uint8_t(0x17), uint8_t(0x18)})
        for (uint8_t soft : {uint8_t(1), uint8_t(3), uint8_t(9), uint8_t(10)})
            displays.append(measurementDisplay(record, identity(model, soft)));
    for (const MeasurementDisplay &d : displays)
        for (const QString &key : keysOf(d)) QVERIFY2(pages.control(key), qPrintable(key));
}

void TestMeasurementPages::applyingTheSameReadingAgainLeavesTheControls() {
    MeasurementPages pages;
    const MeasurementDisplay d = measurementDisplay(fullRecord(), identity(0x17, 10));
    pages.apply(d);
    // A text that changed behind the model's back would be overwritten by a
    // changed reading, so compare what a second apply leaves: the same texts.
    QHash<QString, QString> first;
    for (auto it = d.texts.cbegin(); it != d.texts.cend(); ++it) first.insert(it.key(), pages.text(it.key()));
    pages.apply(d);
    for (auto it = first.cbegin(); it != first.cend(); ++it) QCOMPARE(pages.text(it.key()), it.value());
    for (auto it = d.texts.cbegin(); it != d.texts.cend(); ++it) QCOMPARE(pages.text(it.key()), it.value());
}

QTEST_MAIN(TestMeasurementPages)
#include "tst_app_measurement_pages.moc"
