// The factory windows offscreen on a simulated bench line: the coefficient
// window reads, writes and files a block (a cancelled dialog falls back on
// K.s); the identity window refuses entries out of range and writes a good
// one; the clock calibration window runs the eight values and sets the
// best; the module preparation window's two-press cycle; the factory items
// come alive only in factory mode.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>

#include "devsim/modules/module.h"
#include "devsim/transducer.h"
#include "factory/clock_calibration_window.h"
#include "factory/coefficients_window.h"
#include "factory/factory.h"
#include "factory/module_preparation_window.h"
#include "factory/serial_number_window.h"
#include "io5309_protocol.h"
#include "shell/main/bench_line.h"
#include "shell/services/menu_host.h"
#include "shell/services/menu_items.h"
#include "support/app_test_support.h"

using namespace pw;

namespace {

// Returns the frames the port has sent so far, read with a relaxed atomic load; a port without
// statistics counts as 0.
uint32_t framesSent(PortHandle h) {
    PortStatistics *s = comGetStatIO(h);
    return s ? __atomic_load_n(&s->FramesSent, __ATOMIC_RELAXED) : 0;
}

// A host with the three factory items.
class ItemHost : public MenuHost {
public:
    // The three actions start disabled and belong to parent_, so they go away with the host;
    // whether they come on is left to Factory.
    ItemHost() {
        for (const char *name : {item::Coefficients, item::CalibratorRTC, item::BuildVX}) {
            auto *a = new QAction(&parent_);
            a->setObjectName(QLatin1String(name));
            a->setEnabled(false);
            actions_.append(a);
        }
    }
    // Finds an action by its object name, and gives nullptr for a name the host does not carry.
    QAction *menuItem(const char *name) const override {
        for (QAction *a : actions_)
            if (a->objectName() == QLatin1String(name)) return a;
        return nullptr;
    }
    // The host has no command buttons and no parent widget, so dialogs open without a parent.
    QToolButton *commandButton(const char *) const override { return nullptr; }
    QWidget *dialogParent() override { return nullptr; }

private:
    QObject parent_;
    QList<QAction *> actions_;
};

}  // namespace

class TestFactory : public QObject {
    Q_OBJECT

    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::ScriptedServices> services_;
    std::unique_ptr<pwtest::SimLine> line_;
    // canal_ stays invalid until startBench opens the port; once adopted, the port is closed
    // through services().canal in cleanup.
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    // This is the report folder for the whole run, where K.s, other.s and rtc.csv land.
    QTemporaryDir dir_;

    // The bench with one of its choices, as the working canal.
    void startBench(int choice) {
        // Parses one of the bench line's profiles and puts the simulated line on port 1. The port
        // is then opened at 9600 with a constant timeout of 80 and handed to the services as the
        // working canal.
        std::string why;
        auto profile = devsim::parseProfile(BenchLine::profileText(choice).toStdString(), &why);
        QVERIFY2(profile, why.c_str());
        line_ = std::make_unique<pwtest::SimLine>(1, *profile);
        canal_ = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
        QVERIFY(canal_ != IO5309_INVALID_HANDLE);
        comSetTimeOutConstant(canal_, 80);
        services().canal.adopt(canal_);
    }
    // Returns at once if the job has already stopped; otherwise it waits for finished for up to
    // ms, so a job that never ends fails the check instead of hanging.
    static bool finished(JobRunner &runner, int ms = 30000) {
        if (!runner.running()) return true;
        QSignalSpy done(&runner, &JobRunner::finished);
        return done.wait(ms);
    }
    // The device at address 1 on the line is taken as the transducer under test.
    devsim::Transducer &transducer() { return *dynamic_cast<devsim::Transducer *>(line_->line().device(1)); }
    // Waits until the simulated line has taken every frame the port counts as sent, so the
    // device's state reflects each write before it is read.
    void settle() { line_->line().waitForFrames(framesSent(canal_), 2000); }

private slots:
    // Each test case gets fresh settings and scripted services, with reports directed into dir_.
    void init() {
        settings_ = std::make_unique<pwtest::TempSettings>();
        services_ = std::make_unique<pwtest::ScriptedServices>();
        Settings::setReportDir(dir_.path());
    }
    // The canal is closed before the simulated line and the services go away.
    void cleanup() {
        services().canal.close();
        canal_ = IO5309_INVALID_HANDLE;
        line_.reset();
        services_.reset();
        settings_.reset();
    }

    void itemsComeAliveInFactoryModeOnly() {
        // In both modes every factory item follows the mode, and Factory registers itself as the
        // serial-number editor either way.
        for (bool factory : {false, true}) {
            services().factoryMode = factory;
            ItemHost host;
            Factory f(services(), host);
            for (const char *name : {item::Coefficients, item::CalibratorRTC, item::BuildVX})
                QCOMPARE(host.menuItem(name)->isEnabled(), factory);
            QCOMPARE(services().serialNumberEditor, static_cast<SerialNumberEditor *>(&f));
        }
        services().factoryMode = false;
        // Factory is destroyed at the end of each loop pass, and the editor pointer is empty
        // afterwards.
        QVERIFY(!services().serialNumberEditor);
    }

    // Through the menu item: the window shows modally after the opening
    // read, and its own "Читать" runs to the end inside that modal loop.
    void coefficientsFromTheMenuItemRunInsideTheModalLoop() {
        startBench(0);
        services().factoryMode = true;
        ItemHost host;
        Factory f(services(), host);
        CoefficientsWindow *w = f.coefficientsWindow();
        int step = 0;
        QTimer driver;
        // Polls every 20 ms. Once the window shows, it presses Read; once that job stops, it
        // closes the window, which ends the modal loop.
        connect(&driver, &QTimer::timeout, this, [&] {
            if (step == 0 && w->isVisible()) {
                w->findChild<QPushButton *>("ReadButton")->click();
                step = 1;
            } else if (step == 1 && !w->runner().running()) {
                step = 2;
                w->close();
            }
        });
        driver.start(20);
        QTimer::singleShot(20000, w, &QWidget::close);  // never hang the suite
        // The address prompt is answered before the trigger, because the trigger returns only
        // after the modal window has closed.
        services_->backend.answerPrompt("01");
        host.menuItem(item::Coefficients)->trigger();
        // step reaching 2 shows that both the opening read and the window's own read finished.
        QTRY_COMPARE_WITH_TIMEOUT(step, 2, 25000);
        services().factoryMode = false;
        QVERIFY(services_->backend.errors().isEmpty());
    }

    void coefficientsReadWriteAndFile() {
        startBench(0);  // a fresh "-17": a zero block
        CoefficientsWindow w(services());
        // Every field has a spin box named by editName and a comparison label named the same with
        // o added.
        for (int f = 0; f < AdjustmentCoefficients::Fields; ++f) {
            QVERIFY(w.findChild<QSpinBox *>(CoefficientsWindow::editName(f)));
            QVERIFY(w.findChild<QLabel *>(CoefficientsWindow::editName(f) + u'o'));
        }
        // KRecalIm is a one-byte field capped at 255, while the word fields go up to 65535.
        QCOMPARE(w.findChild<QSpinBox *>("KRecalIm")->maximum(), 255);
        QCOMPARE(w.findChild<QSpinBox *>("ACurrentD1Edit")->maximum(), 65535);

        QSignalSpy opened(&w, &CoefficientsWindow::opened);
        // Opening runs as a job, and opened carries whether the block was read.
        w.startOpening(canal_, 1);
        QVERIFY(opened.wait(10000));
        QCOMPARE(opened.first().first().toBool(), true);
        // The fresh block reads 0, which shows in the comparison label.
        QCOMPARE(w.findChild<QLabel *>("KFreqEdito")->text(), QStringLiteral("0"));

        // Edited fields show red against their comparison labels, then go out.
        auto *freq = w.findChild<QSpinBox *>("KFreqEdit");
        // 0x4000 is 16384, the value the label shows after the reload at the end.
        freq->setValue(0x4000);
        QVERIFY(freq->styleSheet().contains("red"));
        w.findChild<QSpinBox *>("BVoltageEdit")->setValue(13842);
        w.findChild<QSpinBox *>("KRecalIm")->setValue(7);
        w.findChild<QPushButton *>("SaveButton")->click();
        QVERIFY(finished(w.runner()));
        QVERIFY2(services_->backend.errors().isEmpty(), qPrintable(services_->backend.errors().join('|')));
        const auto written = transducer().coefficients();
        // In the written block, KFreq sits at bytes 30 and 31, BVoltage at 12 and 13, and KRecalIm
        // in the single byte 34.
        QCOMPARE(int(written[30] | written[31] << 8), 0x4000);
        QCOMPARE(int(written[12] | written[13] << 8), 13842);
        QCOMPARE(int(written[34]), 7);
        // The save leaves no progress level open.
        QCOMPARE(services().ui.progress().depth(), 0);

        // "Альтернативный Путь" with the dialog cancelled: K.s in the report folder.
        w.findChild<QCheckBox *>("SelectPath")->setChecked(true);
        services_->backend.cancelFile();
        w.findChild<QPushButton *>("WriteFileButton")->click();
        QFile ks(QDir(dir_.path()).filePath("K.s"));
        QVERIFY(ks.open(QIODevice::ReadOnly));
        // The file holds exactly the 35 bytes of the edited block.
        QCOMPARE(ks.readAll(), QByteArray(reinterpret_cast<const char *>(w.editedBlock().bytes.data()), 35));
        ks.close();
        // A chosen name without a suffix gets ".s".
        services_->backend.answerFile(QDir(dir_.path()).filePath("other"));
        w.findChild<QPushButton *>("WriteFileButton")->click();
        QVERIFY(QFile::exists(QDir(dir_.path()).filePath("other.s")));

        // Loading: a missing file says so; K.s comes back into the fields.
        freq->setValue(1);
        services_->backend.answerFile(QDir(dir_.path()).filePath("missing.s"));
        w.findChild<QPushButton *>("ReadFileButton")->click();
        // A missing file reports exactly one error.
        QCOMPARE(services_->backend.errors(), QStringList({"Файл не найден"}));
        // A cancelled dialog loads K.s, which holds the 16384 saved above, and the comparison
        // label follows.
        services_->backend.cancelFile();
        w.findChild<QPushButton *>("ReadFileButton")->click();
        QCOMPARE(freq->value(), 0x4000);
        QCOMPARE(w.findChild<QLabel *>("KFreqEdito")->text(), QStringLiteral("16384"));
    }

    void coefficientsNotReadKeepTheWindowClosed() {
        startBench(4);  // a module: no coefficient block
        CoefficientsWindow w(services());
        QSignalSpy opened(&w, &CoefficientsWindow::opened);
        w.startOpening(canal_, 1);
        QVERIFY(opened.wait(10000));
        // With no block read, opened reports false and one error is shown.
        QCOMPARE(opened.first().first().toBool(), false);
        QCOMPARE(services_->backend.errors(), QStringList({"Чтение коэффициентов не выполнено"}));
    }

    void identityWindowWritesAndChecks() {
        startBench(0);
        // These limits go with the cases below: 7 for the version spin box and 3 for the revision.
        Settings::setMaxRevA(7);
        Settings::setMaxRevB(3);
        SerialNumberWindow w(services());
        QVERIFY(w.prepareFor(canal_, 1));
        QCOMPARE(w.windowTitle(), QStringLiteral("Серийный номер, модель и ревизия дачика"));
        QCOMPARE(w.findChild<QSpinBox *>("SetSerialNumber")->value(), 0);
        QVERIFY(w.findChild<QCheckBox *>("BoxCurveSet")->isEnabled());

        auto *version = w.findChild<QSpinBox *>("SetInputVType");
        auto *revision = w.findChild<QSpinBox *>("SetPowerVType");
        // Each pair has one value out of range: version 0, version 8 over 7, or revision 4 over 3;
        // each apply reports an error.
        for (auto [v, r] : {std::pair{0, 1}, std::pair{8, 1}, std::pair{3, 4}}) {
            version->setValue(v);
            revision->setValue(r);
            w.apply();
        }
        QCOMPARE(services_->backend.errors(), QStringList(3, "Заданный тип датчика не поддерживается"));
        // settle lets any frame reach the device before the check that it still holds serial 0.
        settle();
        QCOMPARE(transducer().identity().serial, uint16_t(0));  // nothing sent

        // Errors are cleared so the good entry below can be checked for none.
        services_->backend.clear();
        w.findChild<QSpinBox *>("SetSerialNumber")->setValue(2468);
        version->setValue(5);
        revision->setValue(2);
        w.apply();
        // QTRY waits for the asynchronous write to end with the dialog accepted.
        QTRY_COMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(services_->backend.errors().isEmpty());
        QCOMPARE(transducer().identity().serial, uint16_t(2468));
        QCOMPARE(int(transducer().identity().version), 5);

        // A serial number that reads back different.
        devsim::ReplyFilter filter;
        filter.command = IO5309_CMD_GET_IDENTITY;
        filter.change = devsim::ByteChange::Xor;
        filter.byte = 8;
        filter.value = 1;
        line_->line().addReplyFilter(filter);
        SerialNumberWindow again(services());
        QVERIFY(again.prepareFor(canal_, 1));
        again.apply();
        QTRY_COMPARE(services_->backend.errors(), QStringList({"Нет адекватности записи и чтения"}));
        // The mismatch keeps the dialog from being accepted.
        QVERIFY(again.result() != QDialog::Accepted);

        // The editor variant: 0xFFFF shows zeros, the numbers come back.
        SerialNumberWindow editor(services());
        editor.prepareEditor(0xFFFF, 3, 4);
        QCOMPARE(editor.windowTitle(), QStringLiteral("Серийный номер, версия и ревизия конвертора"));
        QCOMPARE(editor.findChild<QSpinBox *>("SetInputVType")->value(), 0);
        editor.findChild<QSpinBox *>("SetSerialNumber")->setValue(77);
        editor.apply();
        // The editor variant touches no device: apply accepts at once, and serial() returns the
        // number entered.
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(editor.serial(), uint16_t(77));
    }

    void clockCalibrationOnTheBench() {
        startBench(1);  // "-17" software 8, the measuring module at 80
        ClockCalibrationWindow w(services());
        // Preparing runs as a job, and prepared carries whether calibration may go ahead.
        QSignalSpy prepared(&w, &ClockCalibrationWindow::prepared);
        w.startPreparing(canal_, 1);
        QVERIFY(prepared.wait(10000));
        QCOMPARE(prepared.first().first().toBool(), true);
        QVERIFY(w.windowTitle().startsWith(
            QStringLiteral("Калибровка часов реального времени. Константа калибровки [ 78693226 ]")));
        // Preparation asks the operator to switch the converter to the frequency generator.
        QCOMPARE(services_->backend.infos(), QStringList({"Переключите конвертор для работы с генератором частоты"}));

        // The run tries eight calibration values, and either 3 or 4 is accepted as the best one.
        w.findChild<QPushButton *>("ButtonRun")->click();
        QVERIFY(finished(w.runner()));
        auto *list = w.findChild<QListWidget *>("BoxData");
        QCOMPARE(list->count(), 8);
        const QString best = w.findChild<QLabel *>("WrkCalibratorLabel")->text();
        QVERIFY2(best == "3" || best == "4", qPrintable(best));
        // The first list row starts with the chosen value, followed by a semicolon.
        QVERIFY(list->item(0)->text().startsWith(QStringLiteral(" ") + best + u';'));
        QCOMPARE(w.findChild<QLabel *>("WrkPercentLabel")->text(), QStringLiteral("0.0005"));
        QCOMPARE(w.lamp(rtc::Indicator::Decision), rtc::Lamp::Done);
        QCOMPARE(w.lamp(rtc::Indicator::Validity), rtc::Lamp::Done);
        settle();
        // After settle, the device holds the chosen value, and the closing message asks to switch
        // back to the transducer.
        QCOMPARE(QString::number(transducer().calibratorValue()), best);
        QCOMPARE(services_->backend.infos().last(), QStringLiteral("Переключите конвертор для работы с датчиком"));

        // The list as CSV.
        services_->backend.answerFile(QDir(dir_.path()).filePath("rtc.csv"));
        w.findChild<QPushButton *>("SaveButton")->click();
        QFile csv(QDir(dir_.path()).filePath("rtc.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // There is one CRLF-terminated line per value tried.
        QCOMPARE(csv.readAll().count("\r\n"), 8);
    }

    void clockCalibrationWithAnotherModuleAt80() {
        std::string why;
        // A VX7301 module sits at address 80 instead of the bench's measuring module.
        auto profile = devsim::parseProfile("transducer 01 9600 model=0x17 soft=8\nvx7301 80 9600\n", &why);
        QVERIFY(profile);
        line_ = std::make_unique<pwtest::SimLine>(1, *profile);
        canal_ = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
        services().canal.adopt(canal_);
        ClockCalibrationWindow w(services());
        QSignalSpy prepared(&w, &ClockCalibrationWindow::prepared);
        w.startPreparing(canal_, 1);
        QVERIFY(prepared.wait(10000));
        // Preparation refuses without showing an error.
        QCOMPARE(prepared.first().first().toBool(), false);
        QVERIFY(services_->backend.errors().isEmpty());

        // The station's variant runs nothing either.
        settle();
        // The journal is emptied so it holds only what the run without a window sends, and
        // waitForFrames waits for exactly that many frames.
        line_->line().clearJournal();
        const uint32_t before = framesSent(canal_);
        w.runWithoutWindow(canal_, 1);
        QVERIFY(finished(w.runner()));
        line_->line().waitForFrames(framesSent(canal_) - before, 2000);
        // No frame from that run is a clock calibration command.
        for (const auto &frame : line_->line().journal()) QVERIFY(frame.command != IO5309_CMD_CLOCK_CALIBRATION);
    }

    void modulePreparationTwoPresses() {
        startBench(4);  // a fresh VX7301 at 01
        ModulePreparationWindow w(services());
        QCOMPARE(w.windowTitle(), QStringLiteral("Подстройка модулей УСО"));
        // There are ten device kinds to pick from, and the clock panel stays hidden for the
        // default one.
        QCOMPARE(w.findChild<QComboBox *>("SelectDevice")->count(), 10);
        QVERIFY(w.findChild<QWidget *>("ClockPanel")->isHidden());
        auto *buildButton = w.findChild<QPushButton *>("BuildButton");
        services_->backend.answerPrompt("21");
        // The first press takes the new address from the prompt and reads the module, then waits
        // for a second press.
        buildButton->click();
        QVERIFY(finished(w.runner()));
        QVERIFY2(services_->backend.errors().isEmpty(), qPrintable(services_->backend.errors().join('|')));
        QVERIFY(w.secondPress());
        QCOMPARE(buildButton->text(), QStringLiteral("Начинай !"));
        // The current address 01 and the new address 21 are shown before anything is written.
        QCOMPARE(w.findChild<QLabel *>("CurAddress")->text(), QStringLiteral("01"));
        QCOMPARE(w.findChild<QLabel *>("SetAddress")->text(), QStringLiteral("21"));
        w.findChild<QSpinBox *>("SetSerialNumber")->setValue(999);
        // The second press writes; afterwards all three lamps are done, and the module answers at
        // 0x21 with serial 999.
        buildButton->click();
        QVERIFY(finished(w.runner()));
        QVERIFY(!w.secondPress());
        for (int i = 0; i < 3; ++i) QCOMPARE(w.lamp(i), rtc::Lamp::Done);
        auto *module = dynamic_cast<devsim::Module *>(line_->line().device(0x21));
        QVERIFY(module);
        QCOMPARE(module->identity().serial, uint16_t(999));
    }

    void analogInputOpensItsWindowAfterThePreparation() {
        startBench(10);  // VX7310
        ModulePreparationWindow w(services());
        // Index 9 picks the VX7310, and the two builds stand for the two presses.
        w.findChild<QComboBox *>("SelectDevice")->setCurrentIndex(9);
        services_->backend.answerPrompt("23");
        w.build();
        QVERIFY(finished(w.runner()));
        w.build();
        QVERIFY(finished(w.runner()));
        QCOMPARE(w.lamp(2), rtc::Lamp::Done);
        // Until the module windows exist, the seam's stand-in says so.
        QTRY_COMPARE(services_->backend.infos(), QStringList({"Функция будет доступна в следующей версии"}));
    }

    void typeOnlyAndConverterKinds() {
        startBench(6);  // VX7303
        ModulePreparationWindow w(services());
        // Index 2 picks the VX7303, whose label text comes from deviceTypeName.
        w.findChild<QComboBox *>("SelectDevice")->setCurrentIndex(2);
        QCOMPARE(w.findChild<QLabel *>("LabelVXText")->text(), deviceTypeName(0x7303));
        services_->backend.answerPrompt("22");
        w.build();
        QVERIFY(finished(w.runner()));
        QVERIFY(w.secondPress());
        settle();
        // With the journal cleared, the second press sends no frame at all, and every lamp stays
        // NotRun.
        line_->line().clearJournal();
        w.build();
        QVERIFY(finished(w.runner()));
        QCOMPARE(line_->line().journalSize(), size_t(0));
        for (int i = 0; i < 3; ++i) QCOMPARE(w.lamp(i), rtc::Lamp::NotRun);

        // VX7304: the converter window through the seam, no address prompt.
        w.findChild<QComboBox *>("SelectDevice")->setCurrentIndex(3);
        // The VX7304 goes straight to the converter window, so the prompt count does not change.
        const int prompts = services_->backend.promptsShown.size();
        w.build();
        QCOMPARE(services_->backend.promptsShown.size(), prompts);
        QCOMPARE(services_->backend.infos(), QStringList({"Функция будет доступна в следующей версии"}));
    }
};

// QTEST_MAIN creates the application the windows need and runs each private slot in order, with
// init before and cleanup after each one.
QTEST_MAIN(TestFactory)
#include "tst_factory.moc"
