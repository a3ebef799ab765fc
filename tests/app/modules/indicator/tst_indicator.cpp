// The indicator module window on the simulated line, offscreen: opening
// with the module's configuration, texts to the display and the preview,
// clearing, blinking (followed and ignored), brightness that keeps the
// blinking mode, and the clock.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <algorithm>

#include "devsim/modules/indicator.h"
#include "io5309_protocol.h"
#include "modules/indicator/indicator_preview.h"
#include "modules/indicator/indicator_window.h"
#include "shell/services/cp1251.h"
#include "shell/services/messages.h"
#include "support/app_test_support.h"

using namespace pw;

namespace {
// Address of the indicator module, as given in the default line profile ("vx7311 14").
constexpr uint16_t kIndicator = 0x14;

// qFatal stops the whole run when a control is missing, instead of letting a test dereference a
// null pointer.
template <class T = QPushButton>
T *child(QWidget &w, const QString &name) {
    auto *c = w.findChild<T *>(name);
    if (!c) qFatal("no control %s", qPrintable(name));
    return c;
}

// Clicks the named button and reports whether jobEnded followed within 20 seconds.
bool clickAndWait(ModuleDialog &w, const QString &name) {
    QSignalSpy ended(&w, &ModuleDialog::jobEnded);
    child(w, name)->click();
    return ended.wait(20000);
}
}  // namespace

class TestIndicator : public QObject {
    Q_OBJECT

    std::unique_ptr<pwtest::TempSettings> settings_;
    // Settings and services are rebuilt in init for every test and released in cleanup, after the
    // line.
    std::unique_ptr<pwtest::ScriptedServices> services_;
    std::unique_ptr<pwtest::SimLine> line_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;

    // Each test builds its own simulated line from a profile. The canal opens at 9600, the
    // module's speed in the default profile, with an 80 ms timeout.
    void startLine(const char *profile = "vx7311 14 9600 hard=1 soft=2 serial=7311\n") {
        line_ = std::make_unique<pwtest::SimLine>(1, pwtest::lineProfile(profile));
        canal_ = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
        QVERIFY(canal_ != IO5309_INVALID_HANDLE);
        comSetTimeOutConstant(canal_, 80);
    }
    // Null if the device at kIndicator is not an IndicatorModule.
    devsim::IndicatorModule *module() {
        return dynamic_cast<devsim::IndicatorModule *>(line_->line().device(kIndicator));
    }
    // Fails when openModule refuses at once, when openingEnded does not come within 10 seconds, or
    // when its first argument reports failure.
    bool open(IndicatorWindow &w) {
        QSignalSpy ended(&w, &ModuleWindow::openingEnded);
        if (!w.openModule(canal_, kIndicator)) return false;
        return ended.wait(10000) && ended.first().first().toBool();
    }
    QStringList errors() const { return services_->backend.errors(); }
    // A command with no reply: true once the module has acted on n of them
    // (the job ends as the frame leaves).
    bool acted(uint8_t command, size_t n = 1) {
        // Polls the journal up to 500 times with 10 ms pauses, about five seconds in all, counting
        // the frames that carry the command.
        for (int k = 0; k < 500; ++k) {
            const auto frames = line_->line().journal();
            if (static_cast<size_t>(std::count_if(frames.begin(), frames.end(), [&](const devsim::ReceivedFrame &f) {
                    return f.command == command;
                })) >= n)
                return true;
            QTest::qWait(10);
        }
        return false;
    }

private slots:
    void init() {
        settings_ = std::make_unique<pwtest::TempSettings>();
        services_ = std::make_unique<pwtest::ScriptedServices>();
    }
    void cleanup() {
        // The canal is closed before the line it runs on is destroyed.
        if (canal_ != IO5309_INVALID_HANDLE) comCloseDevice(canal_);
        canal_ = IO5309_INVALID_HANDLE;
        line_.reset();
        services_.reset();
        settings_.reset();
    }

    void failedConfigurationReadKeepsItShut() {
        startLine();
        // A silenced configuration reply makes opening fail: the error names the module type
        // 0x7311 and its address, and the window stays hidden.
        line_->line().addReplyFilter({IO5309_7311_GET_CONFIG, 0, devsim::Fault::Silence});
        IndicatorWindow w(services());
        QVERIFY(!open(w));
        QCOMPARE(errors(), QStringList{msg::configReadError(0x7311, kIndicator)});
        QVERIFY(!w.isVisible());
    }

    void textsGoToTheDisplayAndThePreview() {
        startLine();
        IndicatorWindow w(services());
        QVERIFY(open(w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Восьмисегментный индикатор"));
        // The brightness of 8 and its label come from the configuration read while opening.
        QCOMPARE(child<QScrollBar>(w, QStringLiteral("BrLevel"))->value(), 8);
        QCOMPARE(child<QLabel>(w, QStringLiteral("BrLabel"))->text(), QStringLiteral("8"));
        QCOMPARE(child(w, QStringLiteral("BlinkButton"))->text(), QStringLiteral("Мигание"));

        child<QLineEdit>(w, QStringLiteral("Edit1"))->setText(QStringLiteral("12.34"));
        child<QLineEdit>(w, QStringLiteral("Edit2"))->setText(QStringLiteral("Пуск"));
        QVERIFY(clickAndWait(w, QStringLiteral("RunButton")));
        // Two SET_TEXT frames are expected, one for each edited line.
        QVERIFY(acted(IO5309_7311_SET_TEXT, 2));
        QCOMPARE(QByteArray::fromStdString(module()->line(0)), QByteArray("12.34"));
        // The module takes its texts in Windows-1251.
        QCOMPARE(QByteArray::fromStdString(module()->line(1)), toCp1251(QStringLiteral("Пуск")));
        QCOMPARE(w.preview()->cells()[0], ind::lineCells(QStringLiteral("12.34")));
        // The '.' after "2" lights the point of the second cell instead of taking a cell of its
        // own.
        QVERIFY(w.preview()->cells()[0][1].point);
        QCOMPARE(w.preview()->cells()[1][0].segments, uint16_t{0x00CF});  // П
        QVERIFY(!w.preview()->grab().isNull());

        // Clearing blanks the module and the preview to four spaces but leaves the edit boxes as
        // they were.
        QVERIFY(clickAndWait(w, QStringLiteral("ClearDisplayButton")));
        QVERIFY(acted(IO5309_7311_DISPLAY));
        QCOMPARE(module()->line(0), std::string());
        QCOMPARE(w.preview()->line(0), QStringLiteral("    "));
        QCOMPARE(child<QLineEdit>(w, QStringLiteral("Edit1"))->text(), QStringLiteral("12.34"));
        QVERIFY(errors().isEmpty());
        w.close();
    }

    // Blinking follows the module's answer; brightness keeps the mode.
    void blinkingAndBrightness() {
        startLine();
        IndicatorWindow w(services());
        QVERIFY(open(w));
        // The button text and the window's blinking flag change only after the module has
        // switched.
        QVERIFY(clickAndWait(w, QStringLiteral("BlinkButton")));
        QVERIFY(module()->blinking());
        QVERIFY(w.blinking());
        QCOMPARE(child(w, QStringLiteral("BlinkButton"))->text(), QStringLiteral("Обычный"));
        QCOMPARE(child(w, QStringLiteral("BlinkButton"))->toolTip(),
                 QStringLiteral("Установить обычный режим отображения"));

        // The label follows the scroll bar at once, before anything is sent.
        child<QScrollBar>(w, QStringLiteral("BrLevel"))->setValue(3);
        QCOMPARE(child<QLabel>(w, QStringLiteral("BrLabel"))->text(), QStringLiteral("3"));
        QVERIFY(clickAndWait(w, QStringLiteral("SetBrButton")));
        QVERIFY(acted(IO5309_7311_SET_CONFIG));
        QCOMPARE(+module()->brightness(), 3);
        QVERIFY(module()->blinking());  // byte 1 carried the blinking flag

        QVERIFY(clickAndWait(w, QStringLiteral("BlinkButton")));
        QVERIFY(!module()->blinking());
        QCOMPARE(child(w, QStringLiteral("BlinkButton"))->text(), QStringLiteral("Мигание"));
        QVERIFY(errors().isEmpty());
        w.close();
    }

    void ignoredBlinkRequestIsReported() {
        // With noblink=1 the module ignores the blink request, so the window reports it and keeps
        // the normal mode.
        startLine("vx7311 14 9600 noblink=1\n");
        IndicatorWindow w(services());
        QVERIFY(open(w));
        QVERIFY(clickAndWait(w, QStringLiteral("BlinkButton")));
        QCOMPARE(errors(), QStringList{QStringLiteral("Изменение режима отображения не выполнено")});
        QVERIFY(!w.blinking());
        QCOMPARE(child(w, QStringLiteral("BlinkButton"))->text(), QStringLiteral("Мигание"));
        w.close();
    }

    void clockRunsAndStops() {
        startLine();
        IndicatorWindow w(services());
        QVERIFY(open(w));
        // Text is put in Edit1 so that the check after stopping can show that the clock cleared
        // it.
        child<QLineEdit>(w, QStringLiteral("Edit1"))->setText(QStringLiteral("abc"));
        QSignalSpy ticks(&w, &IndicatorWindow::tickShown);
        child(w, QStringLiteral("RunTimeButton"))->click();
        QVERIFY(w.clockRunning());
        QCOMPARE(child(w, QStringLiteral("RunTimeButton"))->text(), QStringLiteral("Останов"));
        while (ticks.count() < 2) QVERIFY(ticks.wait(10000));
        static const QRegularExpression upper(QStringLiteral("^\\d\\d\\.\\d\\d$")), lower(QStringLiteral("^ \\d\\d$"));
        QVERIFY2(upper.match(w.preview()->line(0)).hasMatch(), qPrintable(w.preview()->line(0)));
        QVERIFY2(lower.match(w.preview()->line(1)).hasMatch(), qPrintable(w.preview()->line(1)));
        // The module's line is checked only after frames have reached the line.
        QVERIFY(line_->line().waitForFrames(8, 10000));
        QVERIFY(upper.match(QString::fromStdString(module()->line(0))).hasMatch());

        // Stopping the clock empties Edit1, blanks the preview and restores the "Часы" caption.
        child(w, QStringLiteral("RunTimeButton"))->click();
        QVERIFY(!w.clockRunning());
        QCOMPARE(child(w, QStringLiteral("RunTimeButton"))->text(), QStringLiteral("Часы"));
        QCOMPARE(child<QLineEdit>(w, QStringLiteral("Edit1"))->text(), QString());
        QCOMPARE(w.preview()->line(0), QStringLiteral("    "));

        // Closing the window stops a running clock.
        child(w, QStringLiteral("RunTimeButton"))->click();
        // The clock is started again only so that closing the window can be seen to stop it.
        QVERIFY(w.clockRunning());
        w.close();
        QVERIFY(!w.clockRunning());
    }
};

QTEST_MAIN(TestIndicator)
#include "tst_indicator.moc"
