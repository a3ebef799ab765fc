/*
 * Connects the service menu items to the command methods and runs the device sequences one at a
 * time. Each command collects what it needs on the GUI thread, then hands run() a sequence that
 * the JobRunner executes with the canal handle read at start. An optional `after` callback is kept
 * in after_ and fired once, either when the runner emits finished or at once if the job fails to
 * start. Objects captured by the callbacks, such as PollingPause and the shared result flags, stay
 * alive until after_ has run and been dropped, which ties each polling pause to the end of its
 * job.
 */
#include "shell/services/service_commands.h"

#include <QWidget>

#include "shell/services/menu_host.h"
#include "shell/services/menu_items.h"
#include "shell/services/service_sequences.h"
#include "shell/services/services.h"

namespace pw {

ServiceCommands::ServiceCommands(Services &services, MenuHost &host) : s_(services), host_(host), runner_(services.ui) {
    // Each menu item is paired with a member pointer and an optional status hint; {} stands for no
    // hint.
    const struct {
        const char *item;
        void (ServiceCommands::*command)();
        QString hint;
    } commands[] = {
        {item::DropEnergy, &ServiceCommands::resetEnergyCounters, {}},
        {item::DropImpulses, &ServiceCommands::resetImpulseCounters, {}},
        {item::DropLatchTU, &ServiceCommands::clearLatchTU, {}},
        {item::DropProcessor, &ServiceCommands::clearProcessorErrors, {}},
        {item::StartValues, &ServiceCommands::restoreStartValues,
         QStringLiteral("Очистка счетчиков и накопительных журналов")},
        {item::SpeedTest, &ServiceCommands::speedTest, QStringLiteral("Проверка устройств на диапозо скоростей")},
        {item::AddressSet, &ServiceCommands::setAddress, {}},
        {item::AddressChange, &ServiceCommands::changeAddress, {}},
        {item::AddressQuery, &ServiceCommands::queryAddress, {}},
        {item::PasswordSetpoints, &ServiceCommands::changeSetpointsPassword, {}},
        {item::PasswordCounters, &ServiceCommands::changeCountersPassword, {}},
        {item::CanalFixData, &ServiceCommands::fixCanalData,
         QStringLiteral("Фиксация данных для всех устройств в канале")},
    };
    // Each entry becomes a lambda that captures its member pointer by value and calls it on this
    // object.
    for (const auto &c : commands)
        attach(
            host, c.item, this, [this, f = c.command] { (this->*f)(); }, c.hint);
    // These two items are attached only in factory mode, and without a hint.
    if (s_.factoryMode) {
        attach(host, item::FlashTest, this, [this] { flashTest(); });
        attach(host, item::ClearPasswords, this, [this] { clearPasswords(); });
    }
    // std::exchange empties after_ before the call, so the callback runs only once, and a run()
    // made from inside it stores its own after_ without having it wiped.
    connect(&runner_, &JobRunner::finished, this, [this] {
        if (auto after = std::exchange(after_, {})) after();
    });
}

ServiceCommands::~ServiceCommands() = default;

void ServiceCommands::run(std::function<void(Job &, PortHandle)> sequence, std::function<void()> after) {
    // A second command while a job runs is ignored. Its `after` never runs and is destroyed here,
    // so any pause it holds ends at once.
    if (runner_.running()) return;
    after_ = std::move(after);
    // Read on the GUI thread and captured by value, so the sequence keeps this handle even if the
    // working canal changes later.
    const PortHandle canal = s_.canal.handle();
    // When the job cannot start, finishing work such as resuming polling is done here at once.
    if (!runner_.start(host_.dialogParent(),
                       [sequence = std::move(sequence), canal](Job &job) { sequence(job, canal); }))
        if (auto a = std::exchange(after_, {})) a();
}

void ServiceCommands::repaintMain() {
    // repaint() paints at once instead of queuing an update, so the window is redrawn after the
    // input dialog closes and before the job begins.
    if (QWidget *main = host_.dialogParent()) main->repaint();
}

void ServiceCommands::notePassed(const QString &text) {
    // Without a view the note is dropped.
    if (ShellView *view = s_.ui.view()) view->setStatusText(0, text, navyColor());
}

void ServiceCommands::resetEnergyCounters() {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    repaintMain();
    // Only the address goes along; the password is asked later from inside the sequence through
    // job.ask.
    run([address](Job &job, PortHandle canal) { resetCounters(job, canal, address, CounterKind::Energy); });
}

void ServiceCommands::resetImpulseCounters() {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    repaintMain();
    run([address](Job &job, PortHandle canal) { resetCounters(job, canal, address, CounterKind::Impulses); });
}

// Code 1 clears the TU latch and any other code clears processor errors.
void ServiceCommands::clearLatchTU() { clearRegister(1); }
void ServiceCommands::clearProcessorErrors() { clearRegister(2); }

void ServiceCommands::clearRegister(uint8_t code) {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    repaintMain();
    // While the polling reads this sensor, the clear rides on its next request.
    if (s_.polling->requestRegisterClear(s_.canal.handle(), address, code)) return;
    run([address, code](Job &job, PortHandle canal) { pw::clearRegister(job, canal, address, code); });
}

void ServiceCommands::restoreStartValues() {
    uint16_t address = 0;
    uint32_t password = 0;
    if (!s_.ui.askAddress(address)) return;
    repaintMain();
    // The password comes after the address, and cancelling either dialog ends the command without
    // a job.
    if (!s_.ui.askPassword(password)) return;
    run([address, password](Job &job, PortHandle canal) { pw::restoreStartValues(job, canal, address, password); });
}

void ServiceCommands::speedTest() {
    // Stopped before the address dialog, so polling stays stopped even if the user cancels.
    s_.polling->stopPolling(false);  // not resumed: the line's speed may have changed
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    repaintMain();
    // Shared between the sequence, which writes it inside the job, and `after`, which reads it
    // once the job has ended.
    auto passed = std::make_shared<bool>(false);
    run([address, passed](Job &job, PortHandle canal) { *passed = pw::speedTest(job, canal, address); },
        [this, passed] {
            // The canal state is shown whether or not the test passed.
            s_.canal.showCanalState();
            if (*passed) notePassed(QStringLiteral("Тест скорости пройден"));
        });
}

void ServiceCommands::flashTest() {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    repaintMain();
    auto passed = std::make_shared<bool>(false);
    run([address, passed](Job &job, PortHandle canal) { *passed = pw::flashTest(job, canal, address); },
        [this, passed] {
            if (*passed) notePassed(QStringLiteral("Флеш-память исправна"));
        });
}

void ServiceCommands::setAddress() {
    uint16_t address = 0;
    if (!s_.ui.askNewAddress(address)) return;
    repaintMain();
    // Only the `after` lambda holds the pause, so polling stays paused until that lambda runs and
    // is released. Its empty body is there only to carry the pause.
    auto pause = std::make_shared<PollingPause>(*s_.polling);
    run([address](Job &job, PortHandle canal) { setBroadcastAddress(job, canal, address); }, [pause] {});
}

void ServiceCommands::changeAddress() {
    uint16_t oldAddress = 0, newAddress = 0;
    if (!s_.ui.askOldNewAddress(oldAddress, newAddress)) return;
    repaintMain();
    auto pause = std::make_shared<PollingPause>(*s_.polling);
    auto changed = std::make_shared<bool>(false);
    // Captured so that sensorAddressChanged names the canal the job actually used.
    const PortHandle canal = s_.canal.handle();
    run([=](Job &job, PortHandle c) { *changed = pw::changeAddress(job, c, oldAddress, newAddress); },
        [this, pause, changed, canal, oldAddress, newAddress]() mutable {
            // Polling learns the new address before the pause ends, so it does not resume under
            // the old one.
            if (*changed) s_.polling->sensorAddressChanged(canal, oldAddress, newAddress);
            pause.reset();  // resumes the polling, under the new address
        });
}

void ServiceCommands::queryAddress() {
    // There is no address dialog and no polling pause; requireCanal alone gates this command.
    if (!s_.canal.requireCanal()) return;
    run([](Job &job, PortHandle canal) { pw::queryAddress(job, canal); });
}

void ServiceCommands::changeSetpointsPassword() {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    repaintMain();
    auto pause = std::make_shared<PollingPause>(*s_.polling);
    run([address](Job &job, PortHandle canal) { changePassword(job, canal, address, PasswordKind::Setpoints); },
        [pause] {});
}

void ServiceCommands::changeCountersPassword() {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    repaintMain();
    auto pause = std::make_shared<PollingPause>(*s_.polling);
    run([address](Job &job, PortHandle canal) { changePassword(job, canal, address, PasswordKind::Counters); },
        [pause] {});
}

void ServiceCommands::clearPasswords() {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    repaintMain();
    run([address](Job &job, PortHandle canal) { pw::clearPasswords(job, canal, address); });
}

void ServiceCommands::fixCanalData() {
    if (!s_.canal.requireCanal()) return;
    // The Job is not used and the call's result is not checked, so this job reports nothing.
    run([](Job &, PortHandle canal) { ipcFixDataTM(canal, 0xFF); });
}

}  // namespace pw
