// Demo mode across restarts: the simulated devices answer where the demo
// left them (address and speed), and the demo keeps an exchange log of its own.
#include <QtTest>

#include "devsim/device.h"
#include "devsim/line.h"
#include "shell/main/demo_line.h"
#include "shell/services/library_config.h"
#include "shell/services/services.h"
#include "support/app_test_support.h"

class TestDemoLine : public QObject {
    Q_OBJECT
private slots:
    void devicesStayWhereTheDemoLeftThem();
    void damagedStateFallsBackToTheProfile();
    void demoKeepsItsOwnExchangeLog();
};

void TestDemoLine::devicesStayWhereTheDemoLeftThem() {
    pwtest::TempSettings settings;
    {
        pw::DemoLine demo;
        QVERIFY(demo.start());
        QVERIFY(demo.line()->device(0x01));
        demo.line()->device(0x01)->setAddress(0x21);
        demo.line()->device(0x02)->setBaud(19200);
        demo.stop();
    }
    pw::DemoLine again;
    QVERIFY(again.start());
    QVERIFY(!again.line()->device(0x01));
    QVERIFY(again.line()->device(0x21));
    QCOMPARE(again.line()->device(0x02)->baud(), uint32_t(19200));
    QCOMPARE(again.line()->device(0x11)->baud(), uint32_t(9600));
}

void TestDemoLine::damagedStateFallsBackToTheProfile() {
    pwtest::TempSettings settings;
    // Too few pairs, then two devices at one address: the profile as shipped.
    for (const char *state : {"21:9600", ""}) {
        QString text = QString::fromLatin1(state);
        if (text.isEmpty()) {
            pw::DemoLine probe;
            QVERIFY(probe.start());
            probe.line()->device(0x02)->setAddress(0x01);  // collides with the "-17"
            probe.stop();
            text = pw::Settings::readString("DemoDevices");
        }
        pw::Settings::writeRaw("DemoDevices", text);
        pw::DemoLine demo;
        QVERIFY(demo.start());
        QVERIFY(demo.line()->device(0x01));
        QVERIFY(demo.line()->device(0x02));
    }
}

void TestDemoLine::demoKeepsItsOwnExchangeLog() {
    pw::services().demoMode = false;
    QVERIFY(pw::exchangeLogPath().endsWith("/phasewarden/io5309.log"));
    pw::services().demoMode = true;
    QVERIFY(pw::exchangeLogPath().endsWith("/phasewarden/io5309-demo.log"));
    pw::services().demoMode = false;
}

QTEST_MAIN(TestDemoLine)
#include "tst_app_demo_line.moc"
