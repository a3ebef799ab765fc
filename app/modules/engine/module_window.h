// The base of the module windows. ModuleDialog: a window that talks to one
// module (canal and address) and runs every exchange through its JobRunner,
// each outcome one message on the GUI thread. ModuleWindow: a module's main
// window, which opens only when the module check passes (the check runs as
// a job while the main window's commands wait under a busy cursor), shows
// the identity box, keeps the measurement polling paused while it is open,
// and reads cyclically on the shell's PeriodicWorker ("Читать" /
// "Останов", status panels 2 and 3). No window owns a thread, timer or wait.
//
// Main thread only (the pass given to startPolling runs on the worker).
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "io5309.h"
#include "shell/services/device_checks.h"
#include "shell/services/interfaces.h"
#include "shell/services/job_runner.h"
#include "shell/services/periodic_worker.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace pw {

struct Services;

class ModuleDialog : public QDialog {
    Q_OBJECT
public:
    ModuleDialog(Services &services, QWidget *parent = nullptr);
    ~ModuleDialog() override;

    void setTarget(PortHandle canal, uint16_t address);
    PortHandle canal() const { return canal_; }
    uint16_t address() const { return address_; }
    JobRunner &runner() { return runner_; }

signals:
    // A job of runJob ended and its done() ran.
    void jobEnded();

protected:
    // Runs work on the runner with this window's controls held; done (may
    // be empty) on the GUI thread after it, with whether it was stopped.
    // False when a job runs already.
    bool runJob(JobRunner::Sequence work, std::function<void(bool stopped)> done = {},
                const QString &progressText = QString());

    Services &s_;

private:
    JobRunner runner_;
    PortHandle canal_ = -1;
    uint16_t address_ = 0;
};

class ModuleWindow : public ModuleDialog {
    Q_OBJECT
public:
    ModuleWindow(Services &services, uint16_t typeCode, QString typeName, QWidget *parent = nullptr);
    ~ModuleWindow() override;

    // The module check as a job, then (when it passed) the window, modal to
    // the main window but not blocking the caller. False when an opening
    // or the window is going already.
    bool openModule(PortHandle canal, uint16_t address);
    bool opening() const { return opener_.running(); }

    uint16_t typeCode() const { return typeCode_; }
    const SensorType &identity() const { return identity_; }
    uint8_t hardVersion() const;
    uint8_t softVersion() const;
    uint16_t serialNumber() const;

    bool polling() const { return worker_.running(); }
    PeriodicWorker &worker() { return worker_; }

    // The read button's two states (texts and hints).
    static void setReadButton(QPushButton *button, bool running);

signals:
    // The end of an opening: shown or not (its message was shown then).
    void openingEnded(bool shown);

protected:
    // Before the check: blank what the window shows.
    virtual void clearDisplay() {}
    // On the opening job, after the check passed: one more exchange (the
    // bytes handed to openingPassed); false stops the opening, whose
    // message openingPassed then shows.
    virtual std::optional<std::vector<uint8_t>> openingExchange(PortHandle, uint16_t) { return std::vector<uint8_t>{}; }
    // On the GUI thread: the identity is filled; false keeps the window
    // closed (its one message shown). extra is empty when the exchange failed.
    virtual bool openingPassed(const std::optional<std::vector<uint8_t>> &extra) {
        (void)extra;
        return true;
    }
    // Polling ended (the display goes back to idle).
    virtual void pollingStopped() {}
    // A window that serves several module types (by what the caller asks
    // for) names the one the next opening checks.
    void setTypeCode(uint16_t typeCode) { typeCode_ = typeCode; }

    // The identity box: "Серия", "Тип", "Версия", "Номер" (LabelMC,
    // LabelTypeMC, LabelVersion, LabelSN).
    QGroupBox *identityBox();

    // Starts the cyclic read: panel 2 "ВХ " and the type, then pass every
    // SleepRead milliseconds (the first at once).
    bool startPolling(PeriodicWorker::Pass pass);
    // Stops it within the exchange in flight; panels 2 and 3 blanked.
    void stopPolling();
    // From the pass: the pass result in status panel 3.
    void showPassResult(bool ok);

    void closeEvent(QCloseEvent *event) override;

private:
    void endOpening(const ModuleProbe &probe, const std::optional<std::vector<uint8_t>> &extra);
    void closed();
    void fillIdentity();

    uint16_t typeCode_;
    QString typeName_;
    SensorType identity_{};
    JobRunner opener_;
    PeriodicWorker worker_;
    std::optional<PollingPause> pause_;
    QGroupBox *identityBox_ = nullptr;
    QLabel *series_ = nullptr, *type_ = nullptr, *version_ = nullptr, *serial_ = nullptr;
};

}  // namespace pw
