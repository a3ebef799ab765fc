// Demo mode (phasewarden --demo): the simulated demo line of libdevsim runs
// inside the program on a pseudo-terminal, COM1 maps to it, and the
// program keeps its settings in a file of its own
// ($XDG_CONFIG_HOME/KV/Phasewarden-demo.ini), so the user's settings are
// never touched. The devices keep the addresses and speeds they were left
// at from one run of the demo to the next. A simulated loopback cable joins
// COM3 and COM4 (for "Ping") unless PortPath3/PortPath4 name other devices.
//
// Main thread only.
#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace devsim {
class Cable;
class Device;
class Line;
}  // namespace devsim

namespace pw {

class DemoLine {
public:
    DemoLine();
    ~DemoLine();
    // Starts the line with its devices where the demo left them; false
    // with a reason on failure. Reads the demo settings.
    bool start(QString *error = nullptr);
    // Stops the line and remembers where its devices are (demo settings).
    void stop();
    QString slavePath() const;
    devsim::Line *line() const { return line_.get(); }
    // The loopback cable's two ends (COM3, COM4); empty when it did not start.
    QString cablePathA() const;
    QString cablePathB() const;

private:
    std::unique_ptr<devsim::Line> line_;
    std::unique_ptr<devsim::Cable> cable_;
    std::vector<devsim::Device *> devices_;  // in the profile's order, owned by the line
};

// The demo settings file beside the user's store.
QString demoSettingsPath();

// Everything demo mode changes at start: the settings file, the demo line
// and the COM1 mapping, the cable on COM3 and COM4. Returns false (with a reason) when the line cannot start.
bool enterDemoMode(DemoLine &line, QString *error = nullptr);

// The demo client's settings file (Phasewarden-demo-client.ini beside the
// demo's), so a client and the demo server run side by side.
QString demoClientSettingsPath();

// phasewarden --demo --client: its own settings file, no line; the server
// name is "localhost" unless one was chosen, and the client mode is on at
// start. Its key file is the demo's (Phasewarden-demo.psk, beside both
// settings files), so it is let in by a demo server.
void enterDemoClientMode();
// Its settings alone, in the settings file in use.
void applyDemoClientSettings();

}  // namespace pw
