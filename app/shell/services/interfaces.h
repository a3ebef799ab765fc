// The seams between the shell's services and the windows that know more:
// the main window implements ShellView and PollingControl, app/network
// implements NetworkService. Tests put doubles in their place.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <cstdint>

#include "io5309.h"

class QWidget;

namespace pw {

// Colours of the status line texts.
inline QColor navyColor() { return QColor(0, 0, 128); }
inline QColor redColor() { return QColor(255, 0, 0); }

// What the services show in the main window: the four status panels
// of the status line, the progress label and the window that dialogs are
// placed against. Main thread only.
class ShellView {
public:
    virtual ~ShellView() = default;
    virtual void setStatusText(int panel, const QString &text, const QColor &color) = 0;
    virtual QString statusText(int panel) const = 0;
    // ActiveLabel gets the text and is shown (and repainted at once), LabelKV hidden.
    virtual void showProgressText(const QString &text) = 0;
    // ActiveLabel hidden, LabelKV shown again.
    virtual void hideProgressText() = 0;
    // Frame geometry of the main window (dialog placement), and the parent of dialogs.
    virtual QRect mainFrame() const = 0;
    virtual QWidget *dialogParent() = 0;
};

// The speaker, behind an interface that tests can count.
class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void beep(int hz, int ms) = 0;
};

// The measurement polling of the main window (not written yet).
// Until the main window provides it, the null object below stands in.
class PollingControl {
public:
    virtual ~PollingControl() = default;
    // Stops the polling; clearDisplay also clears the measurement display.
    // Returns whether it was running.
    virtual bool stopPolling(bool clearDisplay) = 0;
    virtual void startPolling() = 0;
    // Empties the sensor list (which also blanks status panel 2).
    virtual void clearSensors() = 0;
    virtual bool isPolling() const = 0;
};

class NullPolling : public PollingControl {
public:
    bool stopPolling(bool) override { return false; }
    void startPolling() override {}
    void clearSensors() override {}
    bool isPolling() const override { return false; }
};

// Pauses the polling for a command and resumes it when it ran (the
// pattern of every command: pause, call the library, one message, resume).
class PollingPause {
public:
    explicit PollingPause(PollingControl &polling, bool clearDisplay = false)
        : polling_(polling), wasRunning_(polling.stopPolling(clearDisplay)) {}
    ~PollingPause() {
        if (wasRunning_) polling_.startPolling();
    }
    bool wasRunning() const { return wasRunning_; }
    void dismiss() { wasRunning_ = false; }  // do not resume
    PollingPause(const PollingPause &) = delete;
    PollingPause &operator=(const PollingPause &) = delete;

private:
    PollingControl &polling_;
    bool wasRunning_;
};

// The network service (app/network, not written yet). Until it
// exists, UnavailableNetwork (services.h) answers: no server can start, no
// alternative connection, no server-name window.
class NetworkService {
public:
    virtual ~NetworkService() = default;
    // Starts the pipe server on the working canal; shows its own message.
    virtual bool startServer() = 0;
    virtual bool stopServer() = 0;
    virtual bool serverRunning() const = 0;
    // The alternative login connection ("NETCLIENT") to a server; -1 on
    // failure, with errno set.
    virtual PortHandle connectAlternative(const QString &serverName) = 0;
    // The server name window (TfmServerNT).
    virtual void openServerNameWindow() = 0;
};


}  // namespace pw
