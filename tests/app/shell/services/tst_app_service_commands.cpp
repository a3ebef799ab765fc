// The transducer service commands on the simulated line, chosen from the
// menus of a main-window double: counter resets (with counters that keep
// counting while the reset is judged), start values, the speed and flash
// tests, address and password commands; frames checked in the line's journal.
#include <QSignalSpy>
#include <QThread>
#include <algorithm>

#include "devsim/transducer.h"
#include "io5309_protocol.h"
#include "shell/services/menu_items.h"
#include "shell/services/service_commands.h"
#include "shell/services/service_sequences.h"
#include "support/app_test_support.h"
#include "support/menu_host_double.h"

using namespace pw;

namespace {

const QStringList kItems = {
    item::DropEnergy,   item::DropImpulses,      item::DropLatchTU,      item::DropProcessor, item::StartValues,
    item::SpeedTest,    item::FlashTest,         item::ClearPasswords,   item::AddressSet,    item::AddressChange,
    item::AddressQuery, item::PasswordSetpoints, item::PasswordCounters, item::CanalFixData,
};

}  // namespace

class TestServiceCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::ScriptedServices> s_;
    std::unique_ptr<pwtest::SimLine> line_;
    std::unique_ptr<pwtest::MenuHostDouble> host_;
    std::unique_ptr<ServiceCommands> commands_;

    pw::ScriptedBackend &ui() { return s_->backend; }
    devsim::Line &line() { return line_->line(); }

    void startLine(devsim::LineProfile p, uint32_t speed = 9600) {
        line_ = std::make_unique<pwtest::SimLine>(1, std::move(p));
        const PortHandle canal = comOpenDevice(1, speed, CANAL_DIRECT, RTS_NONE, nullptr);
        QVERIFY(canal != IO5309_INVALID_HANDLE);
        comSetTimeOutConstant(canal, 80);
        services().canal.adopt(canal);
        line().clearJournal();
    }
    // Chooses the item and waits for its job to end.
    bool choose(const char *item) {
        QSignalSpy done(&commands_->runner(), &JobRunner::finished);
        host_->choose(item);
        if (!commands_->runner().running()) return true;  // nothing to run (cancelled, or handed to the polling)
        return done.wait(60000);
    }
    std::vector<uint8_t> commandsSent() const {
        std::vector<uint8_t> out;
        for (const auto &f : line_->line().journal()) out.push_back(f.command);
        return out;
    }
    int sent(uint8_t command) const {
        const auto c = commandsSent();
        return int(std::count(c.begin(), c.end(), command));
    }
    devsim::Transducer *transducer(uint8_t address) {
        return dynamic_cast<devsim::Transducer *>(line().device(address));
    }
    // The prescribed waits advance the transducer by a minute each: it
    // counts on while a reset is judged, as a loaded one does. (The line
    // gets a moment first to act on the command before the wait: a reset
    // has no reply to wait for.)
    void loadedWaits(devsim::Transducer *t) {
        clock::setHook([t](uint32_t) {
            QThread::msleep(50);
            t->advance(60);
            return 0u;
        });
    }

private slots:
    void init() {
        settings_ = std::make_unique<pwtest::TempSettings>();
        s_ = std::make_unique<pwtest::ScriptedServices>();
        host_ = std::make_unique<pwtest::MenuHostDouble>(kItems);
        services().factoryMode = true;
        commands_ = std::make_unique<ServiceCommands>(services(), *host_);
    }
    void cleanup() {
        commands_.reset();
        host_.reset();
        services().factoryMode = false;
        services().canal.close();
        line_.reset();
        s_.reset();
        settings_.reset();
    }

    void itemsAreAttached() {
        for (const QString &name : kItems)
            QVERIFY2(host_->menuItem(name.toLatin1().constData())->isEnabled(), qPrintable(name));
        QCOMPARE(host_->menuItem(item::StartValues)->toolTip(),
                 QStringLiteral("Очистка счетчиков и накопительных журналов"));
        // Outside the factory the flash test and the password clear stay off.
        services().factoryMode = false;
        pwtest::MenuHostDouble other(kItems);
        ServiceCommands outside(services(), other);
        QVERIFY(!other.menuItem(item::FlashTest)->isEnabled());
        QVERIFY(!other.menuItem(item::ClearPasswords)->isEnabled());
        QVERIFY(other.menuItem(item::SpeedTest)->isEnabled());
    }

    void resetVerdicts_data() {
        QTest::addColumn<QList<uint>>("before");
        QTest::addColumn<QList<uint>>("after");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("reset");
        QTest::newRow("all zero") << QList<uint>{5, 5, 5, 5, 5, 5} << QList<uint>{0, 0, 0, 0, 9, 9} << 0 << true;
        QTest::newRow("counted again, lower")
            << QList<uint>{500, 5, 5, 5, 5, 5} << QList<uint>{3, 0, 0, 0, 5, 5} << 0 << true;
        QTest::newRow("did not fall") << QList<uint>{500, 5, 5, 5, 5, 5} << QList<uint>{501, 0, 0, 0, 5, 5} << 0
                                      << false;
        QTest::newRow("equal, not zero") << QList<uint>{5, 5, 5, 5, 7, 7} << QList<uint>{0, 0, 0, 0, 7, 0} << 1
                                         << false;
        QTest::newRow("impulses only") << QList<uint>{5, 5, 5, 5, 7, 7} << QList<uint>{9, 9, 9, 9, 1, 0} << 1 << true;
        QTest::newRow("all kinds") << QList<uint>{5, 5, 5, 5, 7, 7} << QList<uint>{0, 0, 0, 0, 1, 7} << 2 << false;
    }
    void resetVerdicts() {
        QFETCH(QList<uint>, before);
        QFETCH(QList<uint>, after);
        QFETCH(int, kind);
        QFETCH(bool, reset);
        Counters b{}, a{};
        for (int i = 0; i < 6; ++i) b[i] = before[i], a[i] = after[i];
        QCOMPARE(countersReset(b, a, static_cast<CounterKind>(kind)), reset);
    }

    void counterReset() {
        startLine(devsim::demoProfile());
        devsim::Transducer *t = transducer(1);
        QVERIFY(t);
        loadedWaits(t);
        // Right password while the device counts on: a reset all the same.
        ui().answerPrompt("01");
        ui().answerPrompt("0");
        QVERIFY(choose(item::DropEnergy));
        QCOMPARE(ui().infos(), QStringList{"Счетчики энергии для датчика c адресом 01 (Hex) - установлены в '0'"});
        QCOMPARE(sent(IO5309_CMD_RESET_ENERGY), 1);
        QVERIFY(!countersZero(*readCounters(services().canal.handle(), 1), CounterKind::Energy));

        // Wrong password: the command goes, the counters stay.
        ui().clear();
        t->advance(3600);
        ui().answerPrompt("01");
        ui().answerPrompt("1234");
        QVERIFY(choose(item::DropImpulses));
        QCOMPARE(ui().errors(), QStringList{"Неверный пароль доступа к датчику с адресом 01 (Hex)"});

        // Already 0: no password prompt and no reset command.
        ui().clear();
        clock::setHook([](uint32_t) { return 0u; });
        ui().answerPrompt("01");
        ui().answerPrompt("0");
        QVERIFY(choose(item::DropImpulses));
        QCOMPARE(ui().infos().size(), 1);
        ui().clear();
        line().clearJournal();
        ui().answerPrompt("01");
        QVERIFY(choose(item::DropImpulses));
        QCOMPARE(ui().infos(), QStringList{"Показания счетчиков для датчика c адресом 01 (Hex) - равны '0'"});
        QCOMPARE(ui().promptsShown.size(), 1);  // the address alone
        QCOMPARE(sent(IO5309_CMD_RESET_PULSES), 0);
    }

    void startValues() {
        startLine(devsim::demoProfile());
        // The "-18": counters only.
        ui().answerPrompt("02");
        ui().answerPrompt("0");
        QVERIFY(choose(item::StartValues));
        QCOMPARE(ui().messages.size(), 0);
        QCOMPARE(sent(IO5309_CMD_RESET_ENERGY), 1);
        QCOMPARE(sent(IO5309_CMD_RESET_PULSES), 1);
        QCOMPARE(sent(IO5309_CMD_CLEAR_JOURNAL), 0);
        // The "-17": every accumulating journal after them, in order.
        line().clearJournal();
        ui().answerPrompt("01");
        ui().answerPrompt("0");
        QVERIFY(choose(item::StartValues));
        QCOMPARE(ui().messages.size(), 0);
        std::vector<int> cleared;
        for (const auto &f : line().journal())
            if (f.command == IO5309_CMD_CLEAR_JOURNAL) cleared.push_back(f.params[0]);
        QCOMPARE(cleared, (std::vector<int>{1, 4, 9, 10, 11, 12, 13}));
        // Nobody there.
        ui().answerPrompt("33");
        ui().answerPrompt("0");
        QVERIFY(choose(item::StartValues));
        QCOMPARE(ui().errors(), QStringList{"Устройство c адресом 33 (Hex) - не ответило"});
    }

    void speedTest_data() {
        QTest::addColumn<QString>("lineText");
        QTest::addColumn<uint>("start");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("9600") << "transducer 01 9600\n" << 9600u << QStringList{};
        QTest::newRow("115200") << "transducer 01 115200\n" << 115200u << QStringList{};
        QTest::newRow("lost step") << "transducer 01 9600\nfault lost-request command=21 skip=1\n"
                                   << 9600u << QStringList{"Ошибка скорости:2400"};
    }
    void speedTest() {
        QFETCH(QString, lineText);
        QFETCH(uint, start);
        QFETCH(QStringList, errors);
        startLine(pwtest::lineProfile(lineText.toLatin1().constData()));
        // The library's pause after a speed change is real here: a simulated
        // line hears a request at the speed its port has when it reads it.
        xSetSleepHook(nullptr);
        ui().answerPrompt("01");
        QVERIFY(choose(item::SpeedTest));
        QCOMPARE(ui().errors(), errors);
        // Device and canal end where they started.
        QCOMPARE(comGetSpeed(services().canal.handle()), start);
        QCOMPARE(line().device(1)->baud(), start);
        std::vector<uint32_t> tried;
        for (const auto &f : line().journal())
            if (f.command == IO5309_CMD_SET_SPEED) tried.push_back(f.baud);
        QVERIFY(tried.size() >= 6);
        if (errors.isEmpty())
            QCOMPARE(s_->view.statusText(0), QStringLiteral("Тест скорости пройден"));
        else
            QVERIFY(s_->view.statusText(0) != QStringLiteral("Тест скорости пройден"));
    }

    void speedTestWithoutDevices() {
        startLine(pwtest::lineProfile("transducer 05 9600\n"));
        ui().answerPrompt("01");
        QVERIFY(choose(item::SpeedTest));
        QCOMPARE(ui().errors(), QStringList{"В канале нет устройств"});
        QCOMPARE(sent(IO5309_CMD_SET_SPEED), 0);
    }

    void flashTest() {
        startLine(pwtest::lineProfile("transducer 01 9600 model=0x17 deadflash=9\ntransducer 02 9600 model=0x17\n"));
        ui().answerPrompt("01");
        QVERIFY(choose(item::FlashTest));
        QCOMPARE(ui().errors(), QStringList{"Флеш память не работает !!!"});
        std::vector<int> asked;
        for (const auto &f : line().journal())
            if (f.command == IO5309_CMD_JOURNAL_INFO) asked.push_back(f.params[0]);
        QCOMPARE(asked, (std::vector<int>{1, 4, 9}));
        // A sound one passes silently and says so in panel 0.
        ui().clear();
        line().clearJournal();
        ui().answerPrompt("02");
        QVERIFY(choose(item::FlashTest));
        QCOMPARE(ui().messages.size(), 0);
        QCOMPARE(sent(IO5309_CMD_JOURNAL_INFO), 7);
        QCOMPARE(s_->view.statusText(0), QStringLiteral("Флеш-память исправна"));
    }

    void addressCommands() {
        startLine(pwtest::lineProfile("transducer 01 9600\n"));
        s_->polling.running = true;
        // "Задать адрес" prompts even with the one-time rule on and the address known,
        // and refuses an address a device already answers to.
        services().ui.setOneSensor(true);
        ui().answerPrompt("01");
        QVERIFY(choose(item::AddressSet));
        QCOMPARE(ui().promptsShown.size(), 1);
        QCOMPARE(ui().errors(), QStringList{"Датчик с адресом 01 (Hex) уже существует"});
        QCOMPARE(sent(IO5309_CMD_SET_ADDRESS), 0);
        QVERIFY(s_->polling.running);  // resumed
        ui().clear();
        ui().answerPrompt("07");
        QVERIFY(choose(item::AddressSet));
        QCOMPARE(ui().infos(), QStringList{"Датчик ответивший на адрес FF получил новый адрес 07"});
        QCOMPARE(ui().promptsShown.size(), 1);  // asked again, though the address is known now
        QVERIFY(line().device(7));
        // "Сменить адрес": done silently; the polling follows the sensor.
        ui().clear();
        ui().answerPrompt("07");
        ui().answerPrompt("09");
        QVERIFY(choose(item::AddressChange));
        QCOMPARE(ui().messages.size(), 0);
        QVERIFY(line().device(9));
        QCOMPARE(s_->polling.renames, (QList<QPair<uint16_t, uint16_t>>{{7, 9}}));
        QVERIFY(s_->polling.running);
        // Nobody at the old address: the no-answer message names the new one.
        ui().answerPrompt("07");
        ui().answerPrompt("0A");
        QVERIFY(choose(item::AddressChange));
        QCOMPARE(ui().errors(), QStringList{"Устройство c адресом 0A (Hex) - не ответило"});
        // "Запросить адрес".
        ui().clear();
        QVERIFY(choose(item::AddressQuery));
        QCOMPARE(ui().infos(), QStringList{"Адрес устройства: 0009 (Hex)"});
    }

    void passwordCommands() {
        startLine(pwtest::lineProfile("transducer 01 9600\ntransducer 02 9600 model=4 soft=6\n"));
        ui().answerPrompt("01");
        ui().answerPrompt("0");
        ui().answerPrompt("77");
        QVERIFY(choose(item::PasswordCounters));
        QCOMPARE(ui().infos(), QStringList{"Выполнена операция смены пароля сброса счетчиков,стирания журналов"});
        QTRY_COMPARE(sent(IO5309_CMD_SET_PASSWORD), 1);  // no reply: the line may act on it a moment later
        // A cancelled password prompt says so and sends nothing.
        ui().clear();
        line().clearJournal();
        ui().answerPrompt("01");
        ui().cancelPrompt();
        QVERIFY(choose(item::PasswordSetpoints));
        QCOMPARE(ui().errors(), QStringList{"Пароль не принят"});
        QCOMPARE(sent(IO5309_CMD_SET_PASSWORD), 0);
        // Nobody there: no prompt after the address.
        ui().clear();
        ui().answerPrompt("33");
        QVERIFY(choose(item::PasswordSetpoints));
        QCOMPARE(ui().errors(), QStringList{"Устройство c адресом 33 (Hex) - не ответило"});
        QCOMPARE(ui().promptsShown.size(), 1);
        // Password clear: a model 4 software 6 clears silently, the "-17" refuses.
        ui().clear();
        ui().answerPrompt("02");
        QVERIFY(choose(item::ClearPasswords));
        QCOMPARE(ui().messages.size(), 0);
        ui().answerPrompt("01");
        QVERIFY(choose(item::ClearPasswords));
        QCOMPARE(ui().errors(), QStringList{"Устройство 5309-17-A данную функцию не поддерживает"});
    }

    void registerClear() {
        startLine(devsim::demoProfile());
        // Polling runs: the request goes to it, nothing is sent.
        s_->polling.running = true;
        ui().answerPrompt("01");
        host_->choose(item::DropProcessor);
        QVERIFY(!commands_->runner().running());
        QCOMPARE(s_->polling.clearRequests, (QList<QPair<uint16_t, uint8_t>>{{1, 2}}));
        QCOMPARE(line().journalSize(), 0u);
        // Not polling: sent directly after the presence check.
        s_->polling.running = false;
        ui().answerPrompt("01");
        QVERIFY(choose(item::DropLatchTU));
        QVERIFY(sent(IO5309_CMD_GET_IDENTITY) >= 1);
        const devsim::ReceivedFrame last = line().journal().back();
        QCOMPARE(int(last.command), int(IO5309_CMD_GET_DATA));
        QCOMPARE(int(last.params[8]), 1);  // the latch clear rides on a measurement request
    }

    void stopEndsBeforeTheNextFrame() {
        startLine(devsim::demoProfile());
        ui().answerPrompt("01");
        QSignalSpy done(&commands_->runner(), &JobRunner::finished);
        host_->choose(item::FlashTest);
        QVERIFY(commands_->runner().running());
        QVERIFY(!host_->stop->isHidden());
        commands_->runner().requestStop();
        QVERIFY(done.wait(30000));
        QCOMPARE(done.first().first().toBool(), true);
        QVERIFY(sent(IO5309_CMD_JOURNAL_INFO) < 7);
        QCOMPARE(services().ui.progress().depth(), 0);
    }
};

QTEST_MAIN(TestServiceCommands)
#include "tst_app_service_commands.moc"
