// The transducer service commands of the main window's menus: counter
// resets, register clears, start values, the speed and flash tests, the
// address and password commands, the canal's data fixing. Each asks what
// it needs, pauses the polling where the command does, and runs its device
// sequence (service_sequences.h) as a job of the main window: the progress
// label shows it, "Прервать" beside it stops it before its next frame.
//
// Main thread only.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "shell/services/job_runner.h"

namespace pw {

class MenuHost;
struct Services;

class ServiceCommands : public QObject {
    Q_OBJECT
public:
    // Attaches the commands' items to the host's menus (the factory-only
    // ones in factory mode).
    ServiceCommands(Services &services, MenuHost &host);
    ~ServiceCommands() override;

    void resetEnergyCounters();
    void resetImpulseCounters();
    void clearLatchTU();
    void clearProcessorErrors();
    void restoreStartValues();
    void speedTest();
    void flashTest();
    void setAddress();
    void changeAddress();
    void queryAddress();
    void changeSetpointsPassword();
    void changeCountersPassword();
    void clearPasswords();
    void fixCanalData();

    // The job of the running command, for tests.
    JobRunner &runner() { return runner_; }

private:
    // Runs the sequence on the working canal as the main window's job;
    // `after` runs on the GUI thread when it ended (stopped or not).
    void run(std::function<void(Job &, PortHandle)> sequence, std::function<void()> after = {});
    void clearRegister(uint8_t code);
    void repaintMain();
    // Panel 0 notes a passed test (own wording; the tests have no message for success).
    void notePassed(const QString &text);

    Services &s_;
    MenuHost &host_;
    JobRunner runner_;
    std::function<void()> after_;
};

}  // namespace pw
