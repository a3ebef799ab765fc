// Demo mode (phasewarden --demo): the simulated demo line of libdevsim runs
// inside the program on a pseudo-terminal, COM1 maps to it, and the
// program keeps its settings in a file of its own
// ($XDG_CONFIG_HOME/KV/Phasewarden-demo.ini), so the user's settings are
// never touched. The devices keep the addresses and speeds they were left
// at from one run of the demo to the next.
//
// Main thread only.
#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace devsim {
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

private:
    std::unique_ptr<devsim::Line> line_;
    std::vector<devsim::Device *> devices_;  // in the profile's order, owned by the line
};

// The demo settings file beside the user's store.
QString demoSettingsPath();

// Everything demo mode changes at start: the settings file, the demo line
// and the COM1 mapping. Returns false (with a reason) when the line cannot start.
bool enterDemoMode(DemoLine &line, QString *error = nullptr);

}  // namespace pw
