// The output module windows on the simulated line, offscreen: opening and
// cyclic reading, writing the discrete outputs (with and without the read
// that follows), the hold-time configuration, the analog output's value,
// range and configuration write with its checks, and the openers (menu
// items and the device search).
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <algorithm>

#include "devsim/modules/analog_output.h"
#include "devsim/modules/discrete_output.h"
#include "io5309_protocol.h"
#include "modules/engine/status_indicator.h"
#include "modules/modules.h"
#include "modules/outputs/outputs_window.h"
#include "shell/discovery/find_device_window.h"
#include "shell/main/main_window.h"
#include "shell/services/clock.h"
#include "shell/services/menu_items.h"
#include "shell/services/messages.h"
#include "shell/services/settings.h"
#include "support/app_test_support.h"

using namespace pw;

namespace {
constexpr uint16_t kDOut = 0x10;  // the demo line's 7301
constexpr uint16_t kAOut = 0x12;  // the demo line's 7307
// A polling interval long enough that only the first pass runs.
constexpr uint32_t kLongSleepRead = 600000;

template <class T = QPushButton>
T *child(QWidget &w, const QString &name) {
    auto *c = w.findChild<T *>(name);
    if (!c) qFatal("no control %s", qPrintable(name));
    return c;
}

bool clickAndWait(ModuleDialog &w, const QString &name) {
    QSignalSpy ended(&w, &ModuleDialog::jobEnded);
    child(w, name)->click();
    return ended.wait(20000);
}
}  // namespace

class TestOutputs : public QObject {
    Q_OBJECT

    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::ScriptedServices> services_;
    std::unique_ptr<pwtest::SimLine> line_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;

    void startLine(devsim::LineProfile p = devsim::demoProfile()) {
        line_ = std::make_unique<pwtest::SimLine>(1, std::move(p));
        canal_ = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
        QVERIFY(canal_ != IO5309_INVALID_HANDLE);
        comSetTimeOutConstant(canal_, 80);
    }
    devsim::Line &line() { return line_->line(); }
    template <class M>
    M *module(uint8_t address) {
        return dynamic_cast<M *>(line().device(address));
    }
    std::vector<devsim::ReceivedFrame> framesOf(uint8_t command, uint8_t address) {
        auto frames = line().journal();
        std::erase_if(frames,
                      [&](const devsim::ReceivedFrame &f) { return f.command != command || f.address != address; });
        return frames;
    }
    bool open(ModuleWindow &w, uint16_t address) {
        QSignalSpy ended(&w, &ModuleWindow::openingEnded);
        if (!w.openModule(canal_, address)) return false;
        return ended.wait(10000) && ended.first().first().toBool();
    }
    QStringList errors() const { return services_->backend.errors(); }
    // A command with no reply: true once the module has acted on n of them
    // (the job ends as the frame leaves).
    bool acted(uint8_t command, uint8_t address, size_t n = 1) {
        for (int k = 0; k < 500; ++k) {
            if (framesOf(command, address).size() >= n) return true;
            QTest::qWait(10);
        }
        return false;
    }
    // The canal closes under an open window: every exchange fails at once.
    void loseCanal() {
        comCloseDevice(canal_);
        canal_ = IO5309_INVALID_HANDLE;
    }
    // Only the polling interval is waited; every other prescribed wait is cut.
    static void longPollingOnly() {
        Settings::setSleepRead(static_cast<int32_t>(kLongSleepRead));
        clock::setHook([](uint32_t ms) { return ms == kLongSleepRead ? ms : 0u; });
    }

private slots:
    void init() {
        settings_ = std::make_unique<pwtest::TempSettings>();
        services_ = std::make_unique<pwtest::ScriptedServices>();
    }
    void cleanup() {
        if (canal_ != IO5309_INVALID_HANDLE) comCloseDevice(canal_);
        canal_ = IO5309_INVALID_HANDLE;
        line_.reset();
        services_.reset();
        settings_.reset();
    }

    void discreteOutputOpensAndPolls() {
        startLine();
        DiscreteOutputWindow w(services());
        QVERIFY(!open(w, kAOut));  // a 7307 is not the module asked for
        QCOMPARE(errors(), QStringList{msg::wrongModuleModel(kAOut, 0x7307, 0x7301)});
        QVERIFY(open(w, kDOut));
        QCOMPARE(w.windowTitle(), QStringLiteral("Восьмиканальный дискретный вывод"));
        QCOMPARE(child<QLabel>(w, QStringLiteral("LabelTypeMC"))->text(), QStringLiteral("7301"));
        QCOMPARE(child<QComboBox>(w, QStringLiteral("SelectMask"))->currentText(), QStringLiteral("Нет"));

        // Outputs 2 and 3 on: the reading lights them; the stop puts them out.
        child<QCheckBox>(w, QStringLiteral("CheckBox2"))->setChecked(true);
        child<QCheckBox>(w, QStringLiteral("CheckBox3"))->setChecked(true);
        QVERIFY(clickAndWait(w, QStringLiteral("SetDOutButton")));
        QCOMPARE(+module<devsim::DiscreteOutputModule>(kDOut)->outputs(), 0x06);
        QSignalSpy shown(&w, &DiscreteOutputWindow::readingShown);
        child(w, QStringLiteral("RunDOutButton"))->click();
        QVERIFY(shown.wait(10000));
        QCOMPARE(child(w, QStringLiteral("RunDOutButton"))->text(), QStringLiteral("Останов"));
        QCOMPARE(child<StatusIndicator>(w, QStringLiteral("OutD2"))->look(), Look::Active);
        QCOMPARE(child<StatusIndicator>(w, QStringLiteral("OutD1"))->look(), Look::Off);
        w.close();
        QVERIFY(!w.polling());
        QCOMPARE(child<StatusIndicator>(w, QStringLiteral("OutD2"))->look(), Look::Off);
    }

    // XOR with boxes 1 and 8: operation 2, bits 0x81 and the guard word; the
    // read that follows shows the outputs; while polling, none follows.
    void xorWritesAndReadsBackOnlyWhenIdle() {
        startLine();
        longPollingOnly();
        auto *m = module<devsim::DiscreteOutputModule>(kDOut);
        DiscreteOutputWindow w(services());
        QVERIFY(open(w, kDOut));
        child<QCheckBox>(w, QStringLiteral("CheckBox1"))->setChecked(true);
        child<QCheckBox>(w, QStringLiteral("CheckBox8"))->setChecked(true);
        child<QComboBox>(w, QStringLiteral("SelectMask"))->setCurrentIndex(2);
        line().clearJournal();
        QVERIFY(clickAndWait(w, QStringLiteral("SetDOutButton")));
        const auto writes = framesOf(IO5309_7301_SET_OUTPUTS, kDOut);
        QCOMPARE(writes.size(), size_t{1});
        QCOMPARE(+writes[0].params[0], 2);
        QCOMPARE(+writes[0].params[1], 0x81);
        QCOMPARE(writes[0].params[2] | writes[0].params[3] << 8, int(IO5309_OUTPUT_GUARD_WORD & 0xFFFF));
        QCOMPARE(framesOf(IO5309_7301_GET_OUTPUTS, kDOut).size(), size_t{1});
        QCOMPARE(+m->outputs(), 0x81);
        QCOMPARE(child<StatusIndicator>(w, QStringLiteral("OutD8"))->look(), Look::Active);
        QVERIFY(errors().isEmpty());

        // Polling (one pass, then a long wait): the write reads nothing back.
        QSignalSpy shown(&w, &DiscreteOutputWindow::readingShown);
        child(w, QStringLiteral("RunDOutButton"))->click();
        QVERIFY(shown.wait(10000));
        const size_t reads = framesOf(IO5309_7301_GET_OUTPUTS, kDOut).size();
        QVERIFY(clickAndWait(w, QStringLiteral("SetDOutButton")));  // XOR again: all off
        QVERIFY(acted(IO5309_7301_SET_OUTPUTS, kDOut, 2));
        QCOMPARE(+m->outputs(), 0x00);
        QCOMPARE(framesOf(IO5309_7301_GET_OUTPUTS, kDOut).size(), reads);
        w.close();
    }

    void failedReadBackAndResetSayNoAnswer() {
        startLine();
        DiscreteOutputWindow w(services());
        QVERIFY(open(w, kDOut));
        line().addReplyFilter({IO5309_7301_GET_OUTPUTS, 0, devsim::Fault::Silence});
        QVERIFY(clickAndWait(w, QStringLiteral("SetDOutButton")));
        QCOMPARE(errors(), QStringList{msg::noAnswer(kDOut)});
        line().clearFaults();
        services_->backend.clear();
        QVERIFY(clickAndWait(w, QStringLiteral("ResetButton")));
        QVERIFY(errors().isEmpty());
        // A write that fails says so once (an output left unset must not look set).
        loseCanal();
        QVERIFY(clickAndWait(w, QStringLiteral("SetDOutButton")));
        QCOMPARE(errors(), QStringList{msg::noAnswer(kDOut)});
        services_->backend.clear();
        QVERIFY(clickAndWait(w, QStringLiteral("ResetButton")));
        QCOMPARE(errors(), QStringList{msg::noAnswer(kDOut)});
        w.close();
    }

    void holdTimeConfiguration() {
        startLine();
        DiscreteOutputWindow w(services());
        QVERIFY(open(w, kDOut));
        DiscreteOutputConfigWindow *cfg = w.configWindow();

        // Either read failing keeps the window shut with its own message.
        const struct {
            uint8_t command;
            const char *message;
        } failures[] = {{IO5309_7301_GET_CONFIG, "Ошибка чтения конфигурации дискретизации"},
                        {IO5309_7301_GET_HOLD_TIMES, "Ошибка чтения конфигурации времени удержания"}};
        for (const auto &f : failures) {
            line().clearFaults();
            line().addReplyFilter({f.command, 0, devsim::Fault::Silence});
            services_->backend.clear();
            QSignalSpy ended(cfg, &ModuleDialog::jobEnded);
            child(w, QStringLiteral("ConfigButton"))->click();
            QVERIFY(ended.wait(20000));
            QCOMPARE(errors(), QStringList{QString::fromUtf8(f.message)});
            QVERIFY(!cfg->isVisible());
        }
        line().clearFaults();
        services_->backend.clear();
        QSignalSpy ended(cfg, &ModuleDialog::jobEnded);
        child(w, QStringLiteral("ConfigButton"))->click();
        QVERIFY(ended.wait(20000));
        QVERIFY(cfg->isVisible());

        // A hold time of 260 cannot be entered: it stops at 255, never wraps.
        auto *time1 = child<QSpinBox>(*cfg, QStringLiteral("TimeD1"));
        time1->setValue(260);
        QCOMPARE(time1->value(), 255);
        child<QSpinBox>(*cfg, QStringLiteral("TimeD8"))->setValue(7);
        child<QSpinBox>(*cfg, QStringLiteral("TimeDiscret"))->setValue(300);
        child<QComboBox>(*cfg, QStringLiteral("SelectTimeType"))->setCurrentIndex(1);
        QVERIFY(clickAndWait(*cfg, QStringLiteral("SetCfgButton")));
        QVERIFY(errors().isEmpty());
        // Read back through the window: what the module keeps.
        time1->setValue(0);
        QVERIFY(clickAndWait(*cfg, QStringLiteral("GetCfgButton")));
        QCOMPARE(time1->value(), 255);
        QCOMPARE(cfg->holdTimes()[7], uint8_t{7});
        QCOMPARE(cfg->unitStep(), (std::array<uint8_t, 9>{1, 255, 0, 0, 0, 0, 0, 0, 0}));

        loseCanal();
        QVERIFY(clickAndWait(*cfg, QStringLiteral("SetCfgButton")));
        QCOMPARE(errors(), QStringList{QStringLiteral("Ошибка записи конфигурации")});
        cfg->close();
        w.close();
    }

    void analogOutputOpensWithItsConfiguration() {
        startLine(pwtest::lineProfile("vx7307 12 9600 hard=1 soft=4 serial=7307\n"));
        AnalogOutputWindow w(services());
        // A failed configuration read says so and keeps the window shut.
        line().addReplyFilter({IO5309_7307_GET_CONFIG, 0, devsim::Fault::Silence});
        QVERIFY(!open(w, kAOut));
        QCOMPARE(errors(), QStringList{msg::configReadError(0x7307, kAOut)});
        QVERIFY(!w.isVisible());
        line().clearFaults();
        services_->backend.clear();

        QVERIFY(open(w, kAOut));
        QCOMPARE(w.windowTitle(), QStringLiteral("Одноканальный аналоговый вывод"));
        QVERIFY(child<QRadioButton>(w, QStringLiteral("R0_5V"))->isChecked());
        QCOMPARE(child<QLabel>(w, QStringLiteral("SetDataLabel"))->text(), QStringLiteral("Вольт"));
        QCOMPARE(child<QSpinBox>(w, QStringLiteral("TimeInc"))->value(), 1000);
        QCOMPARE(child<QSpinBox>(w, QStringLiteral("TimeDec"))->value(), 1000);

        // 4-20 mA: the value stops at the span (16000), 8000 sends 32767.
        child<QRadioButton>(w, QStringLiteral("R4_20mA"))->click();
        QCOMPARE(child<QLabel>(w, QStringLiteral("SetDataLabel"))->text(), QStringLiteral("Миллиампер"));
        auto *value = child<QSpinBox>(w, QStringLiteral("SetData"));
        value->setValue(70000);
        QCOMPARE(value->value(), 16000);
        value->setValue(8000);
        QVERIFY(clickAndWait(w, QStringLiteral("SetButton")));
        QVERIFY(acted(IO5309_7307_SET_OUTPUT, kAOut));
        QCOMPARE(int(module<devsim::AnalogOutputModule>(kAOut)->targetCode()), 32767);
        QVERIFY(errors().isEmpty());

        // The range and times are written and read back; the reading shows them.
        child<QSpinBox>(w, QStringLiteral("TimeInc"))->setValue(0);
        child<QSpinBox>(w, QStringLiteral("TimeDec"))->setValue(65535);
        QVERIFY(clickAndWait(w, QStringLiteral("ConfigButton")));
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join(u'|')));
        QCOMPARE(+module<devsim::AnalogOutputModule>(kAOut)->range(), 1);
        QSignalSpy shown(&w, &AnalogOutputWindow::readingShown);
        child(w, QStringLiteral("RunButton"))->click();
        QVERIFY(shown.wait(10000));
        QCOMPARE(child<QLabel>(w, QStringLiteral("CurrentRank"))->text(), QStringLiteral("4-20mA"));
        QCOMPARE(child<QLabel>(w, QStringLiteral("TargetDAC"))->text(), QStringLiteral("32767"));
        w.close();
        QVERIFY(!w.polling());
        QCOMPARE(child<QLabel>(w, QStringLiteral("CurrentRank"))->text(), QString());
    }

    // A module that keeps another fall time than it was sent: the mismatch
    // message; a failed write or read-back: the configuration read error.
    void analogConfigurationChecks() {
        startLine(pwtest::lineProfile("vx7307 12 9600 fallskew=1\n"));
        AnalogOutputWindow w(services());
        QVERIFY(open(w, kAOut));
        QVERIFY(clickAndWait(w, QStringLiteral("ConfigButton")));
        QCOMPARE(errors(), QStringList{QStringLiteral("Запись конфигурации DAC: Запись и чтение не адекватны")});
        QCOMPARE(errors().first(), msg::writeReadMismatch(QStringLiteral("Запись конфигурации DAC")));

        // The read-back fails, then the write itself (the canal gone).
        services_->backend.clear();
        line().addReplyFilter({IO5309_7307_GET_CONFIG, 0, devsim::Fault::Silence});
        QVERIFY(clickAndWait(w, QStringLiteral("ConfigButton")));
        QCOMPARE(errors(), QStringList{msg::configReadError(0x7307, kAOut)});
        line().clearFaults();
        loseCanal();
        services_->backend.clear();
        QVERIFY(clickAndWait(w, QStringLiteral("ConfigButton")));
        QCOMPARE(errors(), QStringList{msg::configReadError(0x7307, kAOut)});
        services_->backend.clear();
        QVERIFY(clickAndWait(w, QStringLiteral("SetButton")));
        QCOMPARE(errors(), QStringList{msg::noAnswer(kAOut)});
        w.close();
    }

    void menuItemsAndTheSearchOpenTheWindows() {
        startLine();
        comCloseDevice(canal_);
        canal_ = IO5309_INVALID_HANDLE;
        // VX7311 is a factory item: shown (and so usable) in factory mode only.
        services().factoryMode = true;
        struct Restore {
            ~Restore() { services().factoryMode = false; }
        } restore;
        MainWindow main(services());
        Modules modules(services(), main);
        for (const char *item : {item::UsoVX7301, item::UsoVX7307, item::UsoVX7311})
            QVERIFY2(main.menuItem(item)->isEnabled(), item);
        services().canal.reopen();
        services_->backend.answerPrompt(QStringLiteral("10"));
        QSignalSpy opened(modules.discreteOutputWindow(), &ModuleWindow::openingEnded);
        main.menuItem(item::UsoVX7301)->trigger();
        QVERIFY(opened.wait(10000));
        QVERIFY2(opened.first().first().toBool(), qPrintable(errors().join(u'|')));
        modules.discreteOutputWindow()->close();

        // A double click on a found 7307 opens its window.
        FindDeviceWindow find(services());
        find.setModuleOpener([&](uint16_t type, PortHandle canal, uint16_t address) {
            return modules.openModuleWindow(type, canal, address);
        });
        Settings::setMinFindAddres(kAOut);
        Settings::setMaxFindAddress(kAOut);
        find.setSpeeds({9600});
        find.prepare();
        QSignalSpy done(&find, &FindDeviceWindow::searchFinished);
        find.startSearch();
        QVERIFY(done.wait(60000));
        QCOMPARE(find.found().size(), size_t{1});
        QSignalSpy analogOpened(modules.analogOutputWindow(), &ModuleWindow::openingEnded);
        find.openFound(0);
        QVERIFY(analogOpened.wait(10000));
        QVERIFY2(analogOpened.first().first().toBool(), qPrintable(errors().join(u'|')));
        QVERIFY(modules.analogOutputWindow()->isVisible());
        QVERIFY(services_->backend.deviceInfos.isEmpty());
        modules.analogOutputWindow()->close();
    }
};

QTEST_MAIN(TestOutputs)
#include "tst_outputs.moc"
