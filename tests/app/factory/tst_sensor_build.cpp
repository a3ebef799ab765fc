// The adjustment station offscreen on the simulated bench with the
// simulated calibration source: the automatic sequence end to end (the
// source sees range 1, range 2, then the end; the words converge on the
// device's own), the source's faults and a source that is not ours, the
// "-18", a model the clock steps refuse, the clock rates, the hand mode, a
// divisor that truncates to 0, "Вернуть" and "Следующий", the factory item.
#include <sys/stat.h>
#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include "devsim/calibration_source.h"
#include "devsim/transducer.h"
#include "factory/factory.h"
#include "factory/sensor_build_window.h"
#include "factory/source_client.h"
#include "io5309_protocol.h"
#include "shell/main/bench_line.h"
#include "shell/services/menu_host.h"
#include "shell/services/menu_items.h"
#include "shell/services/messages.h"
#include "support/app_test_support.h"

using namespace pw;

namespace {

// Indices handed to BenchLine::profileText by startChoice; the tests that take kChoice18 are the
// ones that expect the "-18" behaviour.
constexpr int kChoice17 = 0, kChoice18 = 2;

// MenuHost stub that owns one QAction named item::Build5309, so the factory test can see whether
// Factory enables it; every other lookup yields nullptr.
class ItemHost : public MenuHost {
public:
    ItemHost() {
        // Parented to parent_, so the action is deleted together with the host at the end of each
        // loop pass.
        action_ = new QAction(&parent_);
        action_->setObjectName(QLatin1String(item::Build5309));
        // Created disabled, so an enabled action after construction can only come from Factory.
        action_->setEnabled(false);
    }
    QAction *menuItem(const char *name) const override {
        return QLatin1String(name) == QLatin1String(item::Build5309) ? action_ : nullptr;
    }
    QToolButton *commandButton(const char *) const override { return nullptr; }
    QWidget *dialogParent() override { return nullptr; }
    // Public so the test can read isEnabled directly.
    QAction *action_;

private:
    QObject parent_;
};

uint16_t word(const AdjustmentCoefficients &b, int field) { return uint16_t(b.field(field)); }
// Field f of the transducer's raw block sits in bytes 2f and 2f+1, low byte first: bytes 0x34,
// 0x12 at field 0 give 0x1234.
uint16_t word(const devsim::Transducer::Coefficients &b, int field) {
    return uint16_t(b[2 * field] | b[2 * field + 1] << 8);
}

}  // namespace

class TestSensorBuild : public QObject {
    Q_OBJECT

    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::ScriptedServices> services_;
    std::unique_ptr<pwtest::SimLine> line_;
    std::unique_ptr<devsim::CalibrationSource> source_;
    std::unique_ptr<SensorBuildWindow> w_;
    // Stays invalid until startBench opens the simulated port; cleanup closes it through
    // services().canal and resets it.
    PortHandle canal_ = IO5309_INVALID_HANDLE;

    // Builds the bench for one test: a simulated line on port 2 from the profile text, the port
    // opened at 9600 and handed to the services, a calibration source bound to the same line, then
    // the window with the identity and clock writers stubbed to succeed, three passes and hand
    // mode off.
    void startBench(const std::string &profileText, bool withSource = true) {
        line_ = std::make_unique<pwtest::SimLine>(2, pwtest::lineProfile(profileText.c_str()));
        // The line must exist before this call, because the port being opened is the simulated
        // line's port 2.
        canal_ = comOpenDevice(2, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
        QVERIFY(canal_ != IO5309_INVALID_HANDLE);
        comSetTimeOutConstant(canal_, 80);
        services().canal.adopt(canal_);
        source_ = std::make_unique<devsim::CalibrationSource>(SourceClient::socketPath().toStdString(), line_->line());
        std::string why;
        // With withSource false the source object exists but is not listening, so a test can set a
        // fault before starting it.
        if (withSource) QVERIFY2(source_->start(&why), why.c_str());
        w_ = std::make_unique<SensorBuildWindow>(services());
        w_->setIdentityEditor([](PortHandle, uint16_t) { return true; });
        w_->setClockSetter([](Job &, PortHandle, uint16_t) { return true; });
        w_->setBeeper(&services_->beeper);
        w_->prepareOpening();
        w_->findChild<QSpinBox *>("ePassCount")->setValue(3);
        w_->findChild<QCheckBox *>("HandBuildCheckBox")->setChecked(false);
    }
    void startChoice(int choice, bool withSource = true) {
        startBench(BenchLine::profileText(choice).toStdString(), withSource);
    }
    // If no job is running, it returns at once, because a spy created after finished was emitted
    // would wait the whole timeout; otherwise it waits up to ms, 90 s by default.
    bool finished(int ms = 90000) {
        if (!w_->runner().running()) return true;
        QSignalSpy done(&w_->runner(), &JobRunner::finished);
        return done.wait(ms);
    }
    // The device at address 1 on the simulated line is taken to be the transducer under
    // adjustment.
    devsim::Transducer &transducer() { return *dynamic_cast<devsim::Transducer *>(line_->line().device(1)); }
    QStringList errors() const { return services_->backend.errors(); }
    // The automatic sequence, the new address 01 given.
    void runAutomatic() {
        // The library's pause after a speed change is real: the speed test
        // ends the sequence, and the simulated line hears a request at the
        // speed its port has when it reads it.
        xSetSleepHook(nullptr);
        // Queues "01" as the reply to the window's address prompt; every automatic run prompts
        // again, so each run must queue its own answer.
        services_->backend.answerPrompt(QStringLiteral("01"));
        w_->startAutomatic();
        QVERIFY(finished());
    }
    // Keeps only the records with command 0, the range settings; records with other commands, such
    // as the closing command 1, are left out.
    std::vector<devsim::SourceRecord> settings() const {
        std::vector<devsim::SourceRecord> out;
        for (const auto &r : source_->received())
            if (r.command == 0) out.push_back(r);
        return out;
    }

private slots:
    // Runs before each test function, so every test gets fresh settings and scripted services.
    void init() {
        settings_ = std::make_unique<pwtest::TempSettings>();
        services_ = std::make_unique<pwtest::ScriptedServices>();
        // Prescribed waits not waited; the source's answer bound kept.
        clock::setHook([](uint32_t ms) { return ms == 5000 ? 5000u : 0u; });
    }
    // Tears down in reverse order of construction: the window, then the source built on the line,
    // then the port, closed before its line goes, then the services and settings.
    void cleanup() {
        w_.reset();
        source_.reset();
        services().canal.close();
        canal_ = IO5309_INVALID_HANDLE;
        line_.reset();
        services_.reset();
        settings_.reset();
    }

    void automaticSequenceEndsDoneWithConvergedWords() {
        startChoice(kChoice17);
        runAutomatic();
        QCOMPARE(errors().join(" | "), QString());
        for (int s = 0; s < SensorBuildWindow::StepCount; ++s)
            QCOMPARE(int(w_->lamp(SensorBuildWindow::Step(s))), int(rtc::Lamp::Done));
        // Two settings are expected, one per range; their values are checked only at the indices
        // below.
        const auto seen = settings();
        QCOMPARE(int(seen.size()), 2);
        QCOMPARE(seen[0].values[0], 5.0);
        QCOMPARE(seen[1].values[1], 1.0);
        QCOMPARE(seen[1].values[6], 50.0);
        QCOMPARE(source_->received().back().command, uint16_t(1));
        // The words written are the device's true ones: within 0.1 %, and
        // one step of the reading on range 2 (1 A at 60 V reads 600 codes of
        // power, one code 0.17 %).
        const auto truth = transducer().trueCoefficients();
        // The device's stored bytes equal the work block byte for byte, so the adjusted words
        // really reached the transducer.
        QCOMPARE(transducer().coefficients(), w_->workBlock().bytes);
        // Fields where f % 5 equals Power2 get 0.2 %, the others 0.1 %, each plus one code: a true
        // word of 10000 allows 11 or 21 codes of difference.
        for (int f = 0; f < 15; ++f) {
            const double margin = f % 5 == AdjustmentCoefficients::Power2 ? 0.002 : 0.001;
            // Both uint16_t words promote to int before the subtraction, so the difference can be
            // negative and std::abs applies.
            QVERIFY2(std::abs(word(w_->workBlock(), f) - word(truth, f)) <= word(truth, f) * margin + 1,
                     qPrintable(QString::number(f)));
        }
        // "Просмотр" shows the new words beside the range-1 ones; "Вернуть" can write the last copy.
        QCOMPARE(w_->comparisonCopy().field(0), w_->workBlock().field(0));
        QVERIFY(w_->findChild<QPushButton *>("RestoreSaveK")->isEnabled());
        QVERIFY(w_->findChild<QPushButton *>("NextSensor")->isEnabled());
        // Hand step 0 shows that the automatic run left the hand sequence at its start.
        QCOMPARE(w_->handStep(), 0);

        // A second adjustment moves no word by more than 0.1 %.
        const AdjustmentCoefficients first = w_->workBlock();
        runAutomatic();
        QCOMPARE(errors().join(" | "), QString());
        for (int f = 0; f < 15; ++f) {
            const double margin = f % 5 == AdjustmentCoefficients::Power2 ? 0.002 : 0.001;
            QVERIFY(std::abs(int(word(w_->workBlock(), f)) - int(word(first, f))) <= word(first, f) * margin + 1);
        }

        // "Следующий" empties every block; "Вернуть" waits for a new read.
        w_->findChild<QPushButton *>("NextSensor")->click();
        // The check copy is empty again, which is why "Вернуть" is disabled below.
        QVERIFY(!w_->checkCopyFilled());
        QCOMPARE(w_->workBlock(), AdjustmentCoefficients{});
        QVERIFY(!w_->findChild<QPushButton *>("RestoreSaveK")->isEnabled());
    }

    // Each row gives the source fault, the socket folder's mode and the message expected. A
    // running, unfaulted source in a 0755 folder must still be reported as not found.
    void sourceFaultsAndAStrangeSourceStopTheRun_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QString>("message");
        const QString silent = QStringLiteral("Сервер подстройки не отвечает(Перезапустите кварцион!)");
        const QString missing = QStringLiteral("Сервер подстройки не найден(Перезапустите кварцион!)");
        QTest::newRow("echo changed") << int(devsim::SourceFault::ChangedEcho) << 0700 << silent;
        QTest::newRow("no socket") << int(devsim::SourceFault::NoSocket) << 0700 << missing;
        QTest::newRow("folder 0755") << int(devsim::SourceFault::None) << 0755 << missing;
    }
    void sourceFaultsAndAStrangeSourceStopTheRun() {
        QFETCH(int, fault);
        QFETCH(int, folderMode);
        QFETCH(QString, message);
        // The source is left unstarted here so the fault can be set before it begins listening.
        startChoice(kChoice17, false);
        source_->setFault(devsim::SourceFault(fault));
        QVERIFY(source_->start());
        const QByteArray folder = QFileInfo(SourceClient::socketPath()).absolutePath().toLocal8Bit();
        // The NoSocket row leaves the folder alone; the other rows set the mode the row asks for.
        if (fault != int(devsim::SourceFault::NoSocket)) QCOMPARE(chmod(folder.constData(), mode_t(folderMode)), 0);
        runAutomatic();
        // The mode is restored before any check, because a failing QVERIFY returns early and would
        // leave the folder at 0755 for the next test.
        chmod(folder.constData(), 0700);
        QVERIFY2(errors().contains(message), qPrintable(errors().join(" | ")));
        if (fault == int(devsim::SourceFault::ChangedEcho)) {
            // The connection test passed; the range-1 setting was not echoed: nothing adjusted.
            QCOMPARE(int(settings().size()), 1);
            QCOMPARE(w_->comparisonCopy(), AdjustmentCoefficients{});
        } else {
            QCOMPARE(int(line_->line().journalSize()), 0);  // nothing sent to the transducer
        }
        // After a stopped run, "Следующий" stays available so the operator can move on.
        QVERIFY(w_->findChild<QPushButton *>("NextSensor")->isEnabled());
    }

    void model18IsReadNotWrittenAndRange2Skipped() {
        startChoice(kChoice18);
        // Snapshot taken before the run, so the words can be checked as untouched afterwards.
        const auto before = transducer().coefficients();
        runAutomatic();
        // None of these three failures may be reported for the model.
        for (const QString &text : {station::zeroTestFailedText(), station::startTestFailedText(),
                                    QStringLiteral("Не могу прочитать подстроечные коэфициенты")})
            QVERIFY2(!errors().contains(text), qPrintable(errors().join(" | ")));
        QCOMPARE(int(w_->lamp(SensorBuildWindow::K)), int(rtc::Lamp::Done));
        QCOMPARE(int(settings().size()), 2);  // the source still steps through both ranges
        QVERIFY(w_->checkCopyFilled());       // the words read: what "Вернуть" writes back
        // The check copy's Current1 word equals raw field 0 of the block as it was before the run.
        QCOMPARE(word(w_->checkCopy(), AdjustmentCoefficients::Current1), word(before, 0));
        const auto after = transducer().coefficients();
        // These words in the device are unchanged, so nothing was written over them.
        for (int f : {int(AdjustmentCoefficients::Current2), int(AdjustmentCoefficients::Power2), 8, 9})
            QCOMPARE(word(after, f), word(before, f));
        // The range-2 button stays disabled, since range 2 is skipped for this model.
        QVERIFY(!w_->findChild<QPushButton *>("SetD2")->isEnabled());
    }

    // Profile given as text, with model 0x20, which the TZ, Time and Magazine steps refuse.
    void model20FailsTheModelSteps() {
        startBench("transducer 01 9600 model=0x20 version=3 revision=1 soft=10 serial=0 coefficients=0 source=1\n");
        w_->findChild<QCheckBox *>("HandBuildCheckBox")->setChecked(true);  // no source needed
        services_->backend.answerPrompt(QStringLiteral("01"));
        w_->startAutomatic();
        QVERIFY(finished());
        // The refusal appears exactly three times, once per refused step; K still ends Done, so a
        // refusal does not stop the run.
        const QString refused = msg::modelNotSupported(0x5309, 0x20);
        QCOMPARE(int(errors().count(refused)), 3);
        for (auto s : {SensorBuildWindow::TZ, SensorBuildWindow::Time, SensorBuildWindow::Magazine})
            QCOMPARE(int(w_->lamp(s)), int(rtc::Lamp::Failed));
        QCOMPARE(int(w_->lamp(SensorBuildWindow::K)), int(rtc::Lamp::Done));
    }

    void clockRatesRoundTrip() {
        startChoice(kChoice17);
        services_->backend.answerPrompt(QStringLiteral("01"));
        // Only the Address step runs first, so the device answers at address 01 before the clock
        // steps.
        w_->runStep(SensorBuildWindow::Address);
        QVERIFY(finished());
        w_->findChild<QPushButton *>("RunRTCCalibration")->setEnabled(true);
        w_->runClockCalibration();
        QVERIFY(finished());
        auto *first = w_->findChild<QSpinBox *>("FirstCalibrationRate");
        // During calibration the rate boxes are shown and RunK is disabled until the rates are
        // written.
        QVERIFY(!first->isHidden());
        QVERIFY(!w_->findChild<QPushButton *>("RunK")->isEnabled());
        // 255 and 0 test both ends of a byte; the device must store 0xFF and 0x00 in that order.
        first->setValue(255);
        w_->findChild<QSpinBox *>("SecondCalibarationRate")->setValue(0);
        w_->writeRates();
        QVERIFY(finished());
        QCOMPARE(errors().join(" | "), QString());
        QCOMPARE(transducer().clockRates(), (std::array<uint8_t, 2>{0xFF, 0x00}));
        // Writing the rates hides the boxes again and re-enables RunK.
        QVERIFY(first->isHidden());
        QVERIFY(w_->findChild<QPushButton *>("RunK")->isEnabled());
    }

    // Each handPress runs one stage and advances handStep: 0 to 1, 1 to 2, and 2 back to 0.
    void handModeStepsThroughBothRanges() {
        startChoice(kChoice17);
        w_->findChild<QCheckBox *>("HandBuildCheckBox")->setChecked(true);
        services_->backend.answerPrompt(QStringLiteral("01"));
        w_->handPress();  // 0: start coefficients, then the start test at the nominal current
        QVERIFY(finished());
        QCOMPARE(w_->handStep(), 1);
        QCOMPARE(w_->findChild<QLabel *>("LabelSetCurrent")->text(), QStringLiteral("5.0"));
        QVERIFY(w_->findChild<QPushButton *>("SetD1")->isEnabled());
        w_->handPress();  // 1: range 1
        QVERIFY(finished());
        QCOMPARE(w_->handStep(), 2);
        QCOMPARE(w_->findChild<QLabel *>("LabelAsk")->text(), QStringLiteral("Установил ток ?"));
        source_->apply({1, 1, 1});  // the operator sets the range-2 current
        w_->handPress();            // 2: range 2
        QVERIFY(finished());
        QCOMPARE(w_->handStep(), 0);
        QCOMPARE(errors().join(" | "), QString());
        const auto truth = transducer().trueCoefficients();
        // Only these three words are checked, each within 0.2 % plus one code.
        for (int f :
             {AdjustmentCoefficients::Current1, AdjustmentCoefficients::Current2, AdjustmentCoefficients::Power2})
            QVERIFY(std::abs(word(w_->workBlock(), f) - word(truth, f)) <= word(truth, f) * 0.002 + 1);
        // Byte 6 of the device's block matches the work block, so the hand mode wrote its words.
        QCOMPARE(transducer().coefficients()[6], w_->workBlock().bytes[6]);
        QCOMPARE(source_->received().size(), size_t(0));  // the hand mode never calls the source
    }

    // Both 0.0 and 0.5 are rejected; errors are cleared each round, so the three messages, one
    // each from startAutomatic, handPress and setRange2, belong to a single divisor.
    void aDivisorBelowOneSendsNothing() {
        startChoice(kChoice17);
        for (double divisor : {0.0, 0.5}) {
            services_->backend.clear();
            w_->findChild<QDoubleSpinBox *>("DivisorD2")->setValue(divisor);
            w_->startAutomatic();
            QVERIFY(finished());
            w_->handPress();
            QVERIFY(finished());
            w_->setRange2();
            QCOMPARE(errors(), QStringList(3, QStringLiteral("Делитель не может быть равен 0")));
        }
        // Neither divisor put anything on the line or sent anything to the source.
        QCOMPARE(int(line_->line().journalSize()), 0);
        QCOMPARE(source_->received().size(), size_t(0));
    }

    void factoryPasswordIsASettingEnteredByPrompt() {
        startChoice(kChoice17);
        // A fresh TempSettings starts with a stored password of 0.
        QCOMPARE(SensorBuildWindow::factoryPassword(), 0u);
        services_->backend.answerPrompt(QStringLiteral("12345"));
        w_->findChild<QPushButton *>("FactoryPasswordButton")->click();
        QCOMPARE(SensorBuildWindow::factoryPassword(), 12345u);
    }

    // Both modes are tried, each with a fresh host and Factory; the flag is reset afterwards so
    // later tests start outside factory mode.
    void theItemComesAliveInFactoryModeOnly() {
        for (bool factory : {false, true}) {
            services().factoryMode = factory;
            ItemHost host;
            Factory f(services(), host);
            QCOMPARE(host.action_->isEnabled(), factory);
        }
        services().factoryMode = false;
    }
};

QTEST_MAIN(TestSensorBuild)
#include "tst_sensor_build.moc"
