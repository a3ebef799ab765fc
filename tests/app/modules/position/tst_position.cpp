// The position indicator and adjustment windows on the simulated line,
// offscreen: the polled reply with its gauge, status and strip; the
// number of positions written and refused; the opening that needs the
// count; the adjustment kinds read, the current range switched, and the
// adjustment commands with and without an answer.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>

#include "devsim/modules/adjustment.h"
#include "devsim/modules/position_indicator.h"
#include "io5309_protocol.h"
#include "modules/engine/status_indicator.h"
#include "modules/modules.h"
#include "modules/position/adjustment_window.h"
#include "modules/position/position_window.h"
#include "modules/temperature/temperature_window.h"
#include "shell/discovery/find_device_window.h"
#include "shell/main/main_window.h"
#include "shell/services/menu_items.h"
#include "shell/services/messages.h"
#include "shell/services/settings.h"
#include "support/app_test_support.h"

using namespace pw;

namespace {
// These are the addresses of the modules on the simulated demo line. kFrequency and kCurrent are
// both adjustment modules, of different types.
constexpr uint16_t kPosition = 0x16;   // the demo line's 7320
constexpr uint16_t kFrequency = 0x17;  // 7354
constexpr uint16_t kCurrent = 0x18;    // 7355

// qFatal aborts the whole run when the name is missing. A renamed widget therefore fails at once
// instead of dereferencing null later.
QPushButton *buttonOf(QWidget &w, const char *name) {
    auto *b = w.findChild<QPushButton *>(QLatin1String(name));
    if (!b) qFatal("no button %s", name);
    return b;
}

QString labelText(QWidget &w, const char *name) {
    auto *l = w.findChild<QLabel *>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<none>");
}

Look lookOf(QWidget &w, const char *name) { return w.findChild<StatusIndicator *>(QLatin1String(name))->look(); }

// The spy is made before the click, so a jobEnded emitted during click() itself is still caught.
// The helper returns false if nothing arrives within 30 seconds.
bool clickAndWait(ModuleDialog &w, QAbstractButton *button) {
    QSignalSpy ended(&w, &ModuleDialog::jobEnded);
    button->click();
    return ended.wait(30000);
}
}  // namespace

class TestPosition : public QObject {
    Q_OBJECT

    std::unique_ptr<pwtest::TempSettings> settings_;
    // Each test gets a fresh scripted backend. Its recorded errors and panel texts are what the
    // checks read.
    std::unique_ptr<pwtest::ScriptedServices> services_;
    std::unique_ptr<pwtest::SimLine> line_;
    // Holds the open port, or IO5309_INVALID_HANDLE when none is open. cleanup closes it only when
    // it is valid.
    PortHandle canal_ = IO5309_INVALID_HANDLE;

    // The simulated line is put on port 1 before port 1 is opened, at 9600 baud with no RTS
    // control. The constant time-out is set to 250.
    void startLine(devsim::LineProfile profile = devsim::demoProfile()) {
        line_ = std::make_unique<pwtest::SimLine>(1, std::move(profile));
        canal_ = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
        QVERIFY(canal_ != IO5309_INVALID_HANDLE);
        comSetTimeOutConstant(canal_, 250);
    }
    // dynamic_cast yields null when the device at that address is not an M.
    template <class M>
    M *module(uint16_t address) {
        return dynamic_cast<M *>(line_->line().device(address));
    }
    // Returns false at once if openModule refuses. Otherwise it waits up to ten seconds for
    // openingEnded and returns that signal's first argument, the success flag.
    bool openPir(PositionWindow &w) {
        QSignalSpy ended(&w, &ModuleWindow::openingEnded);
        if (!w.openModule(canal_, kPosition)) return false;
        return ended.wait(10000) && ended.first().first().toBool();
    }
    // Works like openPir, but opens the given address as the given adjustment kind.
    bool openAdj(AdjustmentWindow &w, uint16_t address, adj::Kind kind) {
        QSignalSpy ended(&w, &ModuleWindow::openingEnded);
        if (!w.openKind(canal_, address, kind)) return false;
        return ended.wait(10000) && ended.first().first().toBool();
    }
    QStringList errors() const { return services_->backend.errors(); }

private slots:
    // Every test starts with new temporary settings and services. The current range is reset here
    // because it outlives any window.
    void init() {
        settings_ = std::make_unique<pwtest::TempSettings>();
        services_ = std::make_unique<pwtest::ScriptedServices>();
        adj::setFiveAmpRange(false);
    }
    // The port is closed before the simulated line behind it is destroyed. The services go before
    // the settings.
    void cleanup() {
        if (canal_ != IO5309_INVALID_HANDLE) comCloseDevice(canal_);
        canal_ = IO5309_INVALID_HANDLE;
        line_.reset();
        services_.reset();
        settings_.reset();
        adj::setFiveAmpRange(false);
    }

    // The absolute position 17 is set past the count of 12. The gauge's maximum therefore follows
    // the absolute value, and the code label shows 17 ^ 8 = 25.
    void pollingShowsThePositions() {
        startLine();
        module<devsim::PositionIndicator>(kPosition)->setAbsolutePosition(17);  // beyond the 12 positions
        PositionWindow w(services());
        QVERIFY(openPir(w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Указатель положения автотрансформатора"));
        QCOMPARE(w.findChild<QSpinBox *>(QStringLiteral("CountPosition"))->value(), 12);
        QSignalSpy shown(&w, &PositionWindow::readingShown);
        // The first click starts polling, and readingShown marks the first reply drawn.
        buttonOf(w, "RunButton")->click();
        QVERIFY(shown.wait(10000));
        QCOMPARE(labelText(w, "ActualPositionLabel"), QStringLiteral("0"));
        QCOMPARE(labelText(w, "CountPositionLabel"), QStringLiteral("12"));
        QCOMPARE(labelText(w, "AbsPositionLabel"), QStringLiteral("17"));
        QCOMPARE(labelText(w, "CodeDataLabel"), QString::number(17 ^ (17 >> 1)));
        auto *gauge = w.findChild<QProgressBar *>(QStringLiteral("CurrentPos"));
        QCOMPARE(gauge->maximum(), 17);
        QCOMPARE(gauge->value(), 17);
        QCOMPARE(lookOf(w, "ErrPosPtr"), Look::Fault);
        QCOMPARE(lookOf(w, "ProcReset"), Look::Reset);  // the module came up from a power-on
        QCOMPARE(lookOf(w, "ErrCRCFlesh"), Look::Off);
        QVERIFY(w.stripPoints() >= 1);
        QCOMPARE(services_->view.panels[2], QStringLiteral("ВХ 7320"));
        // The second click stops polling. The labels, the gauge and status panel 2 are compared
        // without waiting, so they are cleared synchronously.
        buttonOf(w, "RunButton")->click();
        QCOMPARE(labelText(w, "AbsPositionLabel"), QString());
        QCOMPARE(gauge->value(), 0);
        QCOMPARE(services_->view.panels[2], QStringLiteral(" "));
        // The status reset.
        QVERIFY(clickAndWait(w, buttonOf(w, "ResetButton")));
        // QTRY polls until the module's reset bit reads zero, because the command finishes on the
        // simulated line.
        QTRY_COMPARE(module<devsim::PositionIndicator>(kPosition)->statusByte() & IO5309_MODULE_STATUS_RESET, 0);
        w.close();
        QCOMPARE(errors(), QStringList());
    }

    void numberOfPositionsWrittenAndRefused() {
        startLine();
        PositionWindow w(services());
        QVERIFY(openPir(w));
        auto *count = w.findChild<QSpinBox *>(QStringLiteral("CountPosition"));
        count->setValue(8);
        // Writing 8 succeeds and the module's count follows it. No error is recorded.
        QVERIFY(clickAndWait(w, buttonOf(w, "SetPosCount")));
        QTRY_COMPARE(module<devsim::PositionIndicator>(kPosition)->positionCount(), uint8_t{8});
        QCOMPARE(errors(), QStringList());
        // 40 is more than the module serves: it keeps 8, the read-back says so.
        count->setValue(40);
        // A count of 40 is refused. The one error comes from the read-back, not the write, and its
        // text is checked next.
        QVERIFY(clickAndWait(w, buttonOf(w, "SetPosCount")));
        QCOMPARE(errors(), QStringList{msg::readError(QStringLiteral("Конфигурация количества позиций"))});
        QCOMPARE(msg::readError(QStringLiteral("Конфигурация количества позиций")),
                 QStringLiteral("Ошибка операции чтения: Конфигурация количества позиций"));
        count->setValue(300);
        // The spin box caps at 255, so no value larger than one byte is ever sent.
        QCOMPARE(count->value(), 255);  // one byte, never wrapped
        w.close();
    }

    void opensOnlyWithTheCount() {
        startLine();
        // The reply filter silences IO5309_7320_GET_DATA. Opening then fails, the window stays
        // hidden and the count's read error is recorded.
        line_->line().addReplyFilter({IO5309_7320_GET_DATA, 1, devsim::Fault::Silence});
        PositionWindow w(services());
        QVERIFY(!openPir(w));
        QVERIFY(!w.isVisible());
        QCOMPARE(errors(), QStringList{msg::readError(QStringLiteral("Конфигурация количества позиций"))});
    }

    void adjustmentKindsRead() {
        startLine();
        AdjustmentWindow w(services());
        // Opening the 7355's address as a frequency kind fails with exactly one error. The same
        // window object then opens on the right address.
        QVERIFY(!openAdj(w, kCurrent, adj::Kind::Frequency));  // a 7355 is no frequency transducer
        QCOMPARE(errors().size(), 1);
        QVERIFY(openAdj(w, kFrequency, adj::Kind::Frequency));
        QCOMPARE(w.windowTitle(), QStringLiteral("Подстройка датчика частоты VX7354"));
        QCOMPARE(labelText(w, "ModelLabel"), QStringLiteral("VX7354"));
        QCOMPARE(labelText(w, "DataLabel"), QStringLiteral("Частота Hz"));
        QSignalSpy shown(&w, &AdjustmentWindow::readingShown);
        buttonOf(w, "RunButton")->click();
        QVERIFY(shown.wait(10000));
        // RDiod is Active while polling. Stopping clears the value and turns it Off, without any
        // wait.
        QCOMPARE(lookOf(w, "RDiod"), Look::Active);
        QCOMPARE(labelText(w, "Value54"), QStringLiteral("50.000"));
        QCOMPARE(labelText(w, "Diapason54"), QStringLiteral("47.5-52.5 Hz"));
        QCOMPARE(labelText(w, "Range54"), QStringLiteral("Начало"));
        buttonOf(w, "RunButton")->click();
        QCOMPARE(labelText(w, "Value54"), QString());
        QCOMPARE(lookOf(w, "RDiod"), Look::Off);
        w.close();

        // The current kind: a click on the value's name switches the range.
        QVERIFY(openAdj(w, kCurrent, adj::Kind::Current));
        QCOMPARE(labelText(w, "DataLabel"), QStringLiteral("Ток 0-1А"));
        // A reading of 980 shows as "1.000" under the one-ampere range.
        module<devsim::AdjustmentModule>(kCurrent)->setReading(980);
        buttonOf(w, "RunButton")->click();
        QVERIFY(shown.wait(10000));
        QCOMPARE(labelText(w, "Value54"), QStringLiteral("1.000"));
        QCOMPARE(labelText(w, "LabelxData"), QStringLiteral("12345678"));
        auto *name = w.findChild<QLabel *>(QStringLiteral("DataLabel"));
        // A synthetic left-button release on DataLabel switches to the five-ampere range. The
        // value and range are compared right after sendEvent, so they are redrawn from the last
        // reading without a new poll.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(name, &release);
        QCOMPARE(labelText(w, "DataLabel"), QStringLiteral("Ток 0-5А"));
        QCOMPARE(labelText(w, "Value54"), QStringLiteral("5.000"));
        QCOMPARE(labelText(w, "Diapason54"), QStringLiteral("Ток 0-5А"));
        w.close();
        // The choice stays for the rest of the run.
        QVERIFY(openAdj(w, kCurrent, adj::Kind::Current));
        QCOMPARE(labelText(w, "DataLabel"), QStringLiteral("Ток 0-5А"));
        w.close();
    }

    void adjustmentCommands() {
        startLine();
        AdjustmentWindow w(services());
        QVERIFY(openAdj(w, kFrequency, adj::Kind::Frequency));
        // With the end-of-range radio checked, the command leaves the module's adjustment state at
        // 1.
        w.findChild<QRadioButton *>(QStringLiteral("RadioSET_END_DIAPASON"))->setChecked(true);
        QVERIFY(clickAndWait(w, buttonOf(w, "SetDiapasonButton")));
        QCOMPARE(labelText(w, "CmdMessage"), QStringLiteral("Диапазон - выполнено"));
        QCOMPARE(module<devsim::AdjustmentModule>(kFrequency)->adjustmentState(), uint8_t{1});
        auto *shift = w.findChild<QSpinBox *>(QStringLiteral("ShiftZero"));
        shift->setValue(70000);
        // The spin box caps at 65535, the largest sixteen-bit value.
        QCOMPARE(shift->value(), 65535);  // 16 bits, never wrapped
        shift->setValue(20);
        QVERIFY(clickAndWait(w, buttonOf(w, "SetShiftZero")));
        QCOMPARE(labelText(w, "CmdMessage"), QStringLiteral("Сдвиг 0 - выполнено"));
        QCOMPARE(module<devsim::AdjustmentModule>(kFrequency)->zeroShift(), uint16_t{20});
        // Silencing IO5309_7354_ADJUST makes both the range and zero-shift commands report no
        // answer. That shows both go out under that command.
        line_->line().addReplyFilter({IO5309_7354_ADJUST, 0, devsim::Fault::Silence});
        QVERIFY(clickAndWait(w, buttonOf(w, "SetDiapasonButton")));
        QCOMPARE(labelText(w, "CmdMessage"), QStringLiteral("Диапазон - нет ответа"));
        QVERIFY(clickAndWait(w, buttonOf(w, "SetShiftZero")));
        QCOMPARE(labelText(w, "CmdMessage"), QStringLiteral("Сдвиг 0 - нет ответа"));
        w.close();
        // No answer appears only in CmdMessage; nothing reaches the error list.
        QCOMPARE(errors(), QStringList());
    }

    // The menus come to life, and a double click in the device search opens
    // the temperature controller and the position indicator windows.
    void menusAndDiscoveryOpenTheWindows() {
        // The profile puts a 7318 and a 7320 on the line, and the search range 0x15 to 0x16 covers
        // exactly those two.
        startLine(
            pwtest::lineProfile("vx7318 15 9600 hard=1 soft=3 serial=1\nvx7320 16 9600 hard=1 soft=2 serial=2\n"));
        // The test's own handle is closed. The search works through services().canal, which is
        // reopened below.
        comCloseDevice(canal_);
        canal_ = IO5309_INVALID_HANDLE;
        MainWindow main(services());
        Modules modules(services(), main);
        for (const char *name :
             {item::UsoVX7318, item::UsoVX7320, item::BuildCurrent, item::BuildFrequency, item::BuildVoltage})
            QVERIFY2(main.menuItem(name)->isEnabled(), name);
        FindDeviceWindow find(services());
        // Found devices are opened through Modules, which picks the window by module type.
        find.setModuleOpener([&](uint16_t type, PortHandle canal, uint16_t address) {
            return modules.openModuleWindow(type, canal, address);
        });
        Settings::setMinFindAddres(0x15);
        Settings::setMaxFindAddress(0x16);
        find.setSpeeds({9600});
        services().canal.reopen();
        find.prepare();
        QSignalSpy done(&find, &FindDeviceWindow::searchFinished);
        find.startSearch();
        QVERIFY(done.wait(60000));
        QCOMPARE(find.found().size(), size_t{2});
        for (size_t n = 0; n < 2; ++n) {
            // The address decides which window's openingEnded to watch. The spy is made before
            // openFound so the signal cannot be missed.
            const bool temperature = find.found()[n].address == 0x15;
            ModuleWindow *w = temperature ? static_cast<ModuleWindow *>(modules.temperatureWindow())
                                          : static_cast<ModuleWindow *>(modules.positionWindow());
            QSignalSpy opened(w, &ModuleWindow::openingEnded);
            find.openFound(static_cast<int>(n));
            QVERIFY(opened.wait(10000));
            // On failure, the recorded errors joined by '|' become the message.
            QVERIFY2(opened.first().first().toBool(), qPrintable(errors().join(u'|')));
            QVERIFY(w->isVisible());
            w->close();
        }
        QVERIFY(services_->backend.deviceInfos.isEmpty());
    }
};

QTEST_MAIN(TestPosition)
#include "tst_position.moc"
