// The main window's commands "Уставки", "ТУ" and "Конфигурация датчика"
// with the configuration subsystem attached, on the demo line: each opens
// the window its transducer's identity calls for.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "config/config.h"
#include "shell/main/main_window.h"
#include "shell/services/messages.h"
#include "support/app_test_support.h"

using namespace pw;

// Each test builds a full main window on a simulated demo line with one port, attaches the
// configuration subsystem to it, and takes everything down again in reverse order.
class TestConfigRouting : public QObject {
    Q_OBJECT

    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::SimLine> line_;
    std::unique_ptr<pwtest::ScriptedServices> s_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<Config> config_;

    // Runs the command and closes the modal window it opens, after `look`
    // had a look at it; the window's object name.
    QString open(const std::function<void()> &command, const std::function<void(QWidget *)> &look = {}) {
        // A modal window blocks command() in its own event loop, and this timer fires inside that
        // loop every 20 ms. The first tick that finds an active modal widget records its object
        // name, lets look inspect it, then closes it, and that lets command() return. If no modal
        // window ever opens, command() returns by itself and the name stays empty.
        QString name;
        QTimer timer;
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w) return;
            name = w->objectName();
            if (look) look(w);
            w->close();
        });
        timer.start();
        command();
        // The timer is stopped before returning, so no tick can reach the local name after this
        // frame ends.
        timer.stop();
        return name;
    }
    void setpoints(const char *address) {
        // The address is queued as the answer to the prompt that the setpoints command shows. The
        // command then reads the identity of the transducer at that address.
        s_->backend.answerPrompt(address);
        main_->commandButton("MOpStatus")->click();
    }

private slots:
    void init() {
        settings_ = std::make_unique<pwtest::TempSettings>();
        line_ = std::make_unique<pwtest::SimLine>(1);
        s_ = std::make_unique<pwtest::ScriptedServices>();
        // The services are pointed at the demo line, then at the new window's view and session
        // polling. Config is built last because it takes both the services and the finished
        // window.
        services().factoryMode = false;
        services().demoLinePath = line_->path();
        main_ = std::make_unique<MainWindow>(services());
        services().setView(main_.get());
        services().setPolling(&main_->session());
        config_ = std::make_unique<Config>(services(), *main_);
        main_->show();
        QVERIFY(main_->firstShowDone());
    }
    void cleanup() {
        // Config goes first. Then the line is closed and the services are pointed back at the
        // scripted view and polling before main_ is destroyed, so they never hold pointers into a
        // deleted window.
        config_.reset();
        services().canal.close();
        services().setView(&s_->view);
        services().setPolling(&s_->polling);
        main_.reset();
        services().demoLinePath.clear();
        s_.reset();
        line_.reset();
        settings_.reset();
    }

    void itemsAreEnabled() {
        QVERIFY(main_->commandButton("MOpStatus")->isEnabled());
        QVERIFY(main_->commandButton("MOpTele")->isEnabled());
        QVERIFY(main_->menuItem("M17SensorConfig")->isEnabled());
        // The TU window's way to the page of TU and TC states.
        services().polling->showIndicatorsPage();
        auto *pages = main_->findChild<QTabWidget *>("PageControl");
        QVERIFY(pages);
        // The request from the polling service must leave the page control on the TU tab.
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheetTU"));
    }

    void setpointsFollowTheIdentity() {
        QString kind;
        // Address 2 must open TfmmSettingTC with "Max ток" as its first combo's text. Address 1
        // opens TfmUstavki with the delays button shown, and address 3 opens TfmUstavki with the
        // second analog input enabled.
        QCOMPARE(open([this] { setpoints("2"); },
                      [&](QWidget *w) { kind = w->findChild<QComboBox *>("LMDComboBox1")->currentText(); }),
                 QStringLiteral("TfmmSettingTC"));
        QCOMPARE(kind, QStringLiteral("Max ток"));
        // Once the window is closed, no busy cursor may be left overriding the normal one.
        QVERIFY(QApplication::overrideCursor() == nullptr);

        bool delays = false;
        QCOMPARE(open([this] { setpoints("1"); },
                      [&](QWidget *w) { delays = !w->findChild<QPushButton *>("ButtonHoldTime")->isHidden(); }),
                 QStringLiteral("TfmUstavki"));
        QVERIFY(delays);

        bool analog2 = false;
        QCOMPARE(open([this] { setpoints("3"); },
                      [&](QWidget *w) { analog2 = w->findChild<QLineEdit *>("MaxInAnalogEdit2")->isEnabled(); }),
                 QStringLiteral("TfmUstavki"));
        QVERIFY(analog2);

        // Nothing answers at 0x40, so no window opens and open returns an empty name. The only
        // message is the no-answer error for that address.
        QCOMPARE(open([this] { setpoints("40"); }), QString());
        QCOMPARE(s_->backend.errors(), QStringList{msg::noAnswer(0x40)});
    }

    void telecontrolAndConfiguration() {
        // Each command takes the queued address. Address 1 opens TfmSetTU, and address 2 opens
        // TfmmSetTU18. The sensor configuration item on address 2 opens TfmSensorConfig, and none
        // of the three raises a message.
        s_->backend.answerPrompt("1");
        QCOMPARE(open([this] { main_->commandButton("MOpTele")->click(); }), QStringLiteral("TfmSetTU"));
        s_->backend.answerPrompt("2");
        QCOMPARE(open([this] { main_->commandButton("MOpTele")->click(); }), QStringLiteral("TfmmSetTU18"));
        s_->backend.answerPrompt("2");
        QCOMPARE(open([this] { main_->menuItem("M17SensorConfig")->trigger(); }), QStringLiteral("TfmSensorConfig"));
        QVERIFY(s_->backend.messages.isEmpty());
    }
};

QTEST_MAIN(TestConfigRouting)
#include "tst_app_config_routing.moc"
