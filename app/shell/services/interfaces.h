// The seams between the shell's services and the parts that know more:
// the main window implements ShellView, the measurement session
// PollingControl, the working canal CanalGate, app/network NetworkService,
// app/factory SerialNumberEditor; ModuleWindows opens the module windows
// that module preparation hands a prepared module to.
// Tests put doubles in their place. Main thread only, except
// CanalGate::handle().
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

// What the prompts need of the working canal: whether one is open (with
// its message when not), and its handle.
class CanalGate {
public:
    virtual ~CanalGate() = default;
    // True when a working canal is open; otherwise its one message and false.
    virtual bool requireCanal() = 0;
    // Any thread.
    virtual PortHandle handle() const = 0;
};

// The measurement polling (the measurement session implements it). Until
// one is installed, the null object below stands in.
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
    // A register clear request (1 telecontrol latch, 2 processor error
    // register) for a listed sensor, carried by its next measurement
    // request. False when the polling does not run or does not list the
    // sensor: the caller then sends the clear itself.
    virtual bool requestRegisterClear(PortHandle canal, uint16_t address, uint8_t code) = 0;
    // A device's address changed: a listed sensor is polled under the new one.
    virtual void sensorAddressChanged(PortHandle canal, uint16_t oldAddress, uint16_t newAddress) = 0;
    // Brings the measurement page "Индикаторы" (TU and TC states) to the front.
    virtual void showIndicatorsPage() = 0;
};

class NullPolling : public PollingControl {
public:
    bool stopPolling(bool) override { return false; }
    void startPolling() override {}
    void clearSensors() override {}
    bool isPolling() const override { return false; }
    bool requestRegisterClear(PortHandle, uint16_t, uint8_t) override { return false; }
    void sensorAddressChanged(PortHandle, uint16_t, uint16_t) override {}
    void showIndicatorsPage() override {}
};

// The one PollingControl the services hand out: it forwards to the
// installed polling, or to the null object while none is.
class PollingSeam : public PollingControl {
public:
    void setTarget(PollingControl *target) { target_ = target ? target : &null_; }
    bool stopPolling(bool clearDisplay) override { return target_->stopPolling(clearDisplay); }
    void startPolling() override { target_->startPolling(); }
    void clearSensors() override { target_->clearSensors(); }
    bool isPolling() const override { return target_->isPolling(); }
    bool requestRegisterClear(PortHandle canal, uint16_t address, uint8_t code) override {
        return target_->requestRegisterClear(canal, address, code);
    }
    void sensorAddressChanged(PortHandle canal, uint16_t oldAddress, uint16_t newAddress) override {
        target_->sensorAddressChanged(canal, oldAddress, newAddress);
    }
    void showIndicatorsPage() override { target_->showIndicatorsPage(); }

private:
    NullPolling null_;
    PollingControl *target_ = &null_;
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

// The identity window as a plain editor of three numbers (the interface
// converter's factory window uses it; app/factory provides it). True and
// the numbers as edited unless "Выход" was pressed; a serial number of
// 0xFFFF is shown with all three as 0.
class SerialNumberEditor {
public:
    virtual ~SerialNumberEditor() = default;
    virtual bool editSerialNumber(uint16_t &serial, uint32_t &version, uint32_t &revision) = 0;
};

// The module windows that module preparation opens for a prepared module:
// the interface converter (factory variant, for the canal), the
// temperature controller and the analog input module (for canal and
// address). Until their subsystem provides them, LaterModuleWindows
// (services.h) answers.
class ModuleWindows {
public:
    virtual ~ModuleWindows() = default;
    virtual void openConverterFactory(PortHandle canal) = 0;
    virtual void openTemperatureController(PortHandle canal, uint16_t address) = 0;
    virtual void openAnalogInput(PortHandle canal, uint16_t address) = 0;
};

}  // namespace pw
