// Demo mode across restarts: the simulated devices answer where the demo
// left them (address and speed), and the demo keeps an exchange log of its own.
#include <QtTest>

#include <cstring>

#include "devsim/device.h"
#include "devsim/line.h"
#include "shell/main/demo_line.h"
#include "shell/services/library_config.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"
#include "support/app_test_support.h"

class TestDemoLine : public QObject {
    Q_OBJECT
private slots:
    void devicesStayWhereTheDemoLeftThem();
    void damagedStateFallsBackToTheProfile();
    void demoKeepsItsOwnExchangeLog();
    void demoCableJoinsItsEnds();
    void demoClientHasItsOwnSettings();
};

// The first DemoLine sits in its own scope, so it is stopped and destroyed before the second one
// starts. The second one sees only what the first one left in the temporary settings: device 01
// now answers at 21, device 02 at 19200, and device 11, which was untouched, still at 9600.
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
            // Moving 02 onto 01 makes the stored text well formed but with a colliding address.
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
    // The log path follows services().demoMode at the moment of the call. The flag is reset to
    // false at the end so that later tests run outside demo mode.
    pw::services().demoMode = false;
    QVERIFY(pw::exchangeLogPath().endsWith("/phasewarden/io5309.log"));
    pw::services().demoMode = true;
    QVERIFY(pw::exchangeLogPath().endsWith("/phasewarden/io5309-demo.log"));
    pw::services().demoMode = false;
}

// The loopback cable of the demo passes a pattern from one end to the
// other once both are at one speed.
void TestDemoLine::demoCableJoinsItsEnds() {
    pwtest::TempSettings settings;
    pw::DemoLine demo;
    QVERIFY(demo.start());
    QVERIFY(!demo.cablePathA().isEmpty());
    // Ports 3 and 4 are pointed at the two ends of the demo cable, and both are opened direct at
    // 9600. A four-byte pattern sent on one end must come out unchanged on the other, and the
    // calls return 1 on success. The port paths are cleared afterwards, and stopping the demo
    // empties the cable paths.
    comSetPortPath(3, demo.cablePathA().toLocal8Bit().constData());
    comSetPortPath(4, demo.cablePathB().toLocal8Bit().constData());
    const PortHandle a = comOpenDevice(3, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
    const PortHandle b = comOpenDevice(4, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
    QVERIFY(a != IO5309_INVALID_HANDLE && b != IO5309_INVALID_HANDLE);
    const uint8_t out[4] = {0x00, 0xFF, 0xF0, 0x0F};
    uint8_t in[4] = {};
    QCOMPARE(_comSendData(a, out, 4), 1);
    QCOMPARE(_comReadData(b, in, 4), 1);
    QCOMPARE(std::memcmp(in, out, 4), 0);
    comCloseDevice(a);
    comCloseDevice(b);
    comSetPortPath(3, nullptr);
    comSetPortPath(4, nullptr);
    demo.stop();
    QVERIFY(demo.cablePathA().isEmpty());
}

void TestDemoLine::demoClientHasItsOwnSettings() {
    pwtest::TempSettings settings;
    // The client settings file is a separate file in the same directory as the demo settings.
    // Applying them sets the server to localhost and client mode, but a second call keeps a server
    // name that was already chosen.
    QCOMPARE(QFileInfo(pw::demoClientSettingsPath()).absolutePath(), QFileInfo(pw::demoSettingsPath()).absolutePath());
    QVERIFY(pw::demoClientSettingsPath() != pw::demoSettingsPath());
    pw::applyDemoClientSettings();
    QCOMPARE(pw::Settings::serverName(), QStringLiteral("localhost"));
    QVERIFY(pw::Settings::netClient());
    pw::Settings::setServerName("other.example");  // a chosen server stays
    pw::applyDemoClientSettings();
    QCOMPARE(pw::Settings::serverName(), QStringLiteral("other.example"));
}

QTEST_MAIN(TestDemoLine)
#include "tst_app_demo_line.moc"
