#include "shell/main/demo_line.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "devsim/cable.h"
#include "devsim/device.h"
#include "devsim/line.h"
#include "devsim/profile.h"
#include "io5309.h"
#include "shell/services/library_config.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"
#include "shell/services/text.h"

namespace pw {

namespace {

// Where the demo's devices were when the program last stopped: one
// "address:baud" pair (address in hex) per device of the demo profile, in
// its order.
const char kDeviceState[] = "DemoDevices";

// The demo's input, temperature, position and adjustment modules move by
// themselves (live=1), so their windows have something to show; the test
// suites' line keeps them still.
devsim::LineProfile demoWithLiveModules() {
    devsim::LineProfile profile = devsim::demoProfile();
    for (devsim::DeviceConfig &d : profile.devices)
        if (auto *m = std::get_if<devsim::ModuleConfig>(&d.settings); m && (m->type == 0x7302 || m->type == 0x7310 || m->type == 0x7318 ||
                                                                       m->type == 0x7320 || m->type == 0x7354 || m->type == 0x7355))
            m->live = true;
    return profile;
}

devsim::LineProfile profileAsLeft() {
    devsim::LineProfile profile = demoWithLiveModules();
    const QStringList pairs = Settings::readString(kDeviceState).split(u',', Qt::SkipEmptyParts);
    if (pairs.size() != static_cast<qsizetype>(profile.devices.size())) return profile;
    devsim::LineProfile changed = profile;
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const QStringList parts = pairs[i].split(u':');
        bool addressOk = false, baudOk = false;
        const uint32_t address = parts.value(0).toUInt(&addressOk, 16);
        const uint32_t baud = parts.value(1).toUInt(&baudOk);
        if (parts.size() != 2 || !addressOk || !baudOk || address > 0xFE || baud == 0) return profile;
        changed.devices[static_cast<size_t>(i)].address = static_cast<uint8_t>(address);
        changed.devices[static_cast<size_t>(i)].baud = baud;
    }
    // Two devices at one address would both answer: keep the profile then.
    for (size_t i = 0; i < changed.devices.size(); ++i)
        for (size_t j = i + 1; j < changed.devices.size(); ++j)
            if (changed.devices[i].address == changed.devices[j].address) return profile;
    return changed;
}

}  // namespace

DemoLine::DemoLine() = default;

DemoLine::~DemoLine() { stop(); }

bool DemoLine::start(QString *error) {
    // The devices answer at the addresses and speeds the demo left them at,
    // so a changed speed or address does not leave the demo silent.
    const devsim::LineProfile profile = profileAsLeft();
    line_ = std::make_unique<devsim::Line>(profile);
    devices_.clear();
    for (const devsim::DeviceConfig &d : profile.devices) devices_.push_back(line_->device(d.address));
    std::string why;
    if (!line_->start(&why)) {
        if (error) *error = QString::fromStdString(why);
        line_.reset();
        devices_.clear();
        return false;
    }
    // The cable is a convenience: the demo goes on without it.
    cable_ = std::make_unique<devsim::Cable>();
    if (!cable_->start(&why)) cable_.reset();
    return true;
}

void DemoLine::stop() {
    if (cable_) cable_->stop();
    cable_.reset();
    if (!line_) return;
    line_->stop();
    QStringList pairs;
    for (const devsim::Device *d : devices_)
        pairs << (d ? hex2(d->address()) + u':' + QString::number(d->baud()) : QString());
    if (!pairs.contains(QString())) Settings::writeRaw(kDeviceState, pairs.join(u','));
    line_.reset();
    devices_.clear();
}

QString DemoLine::slavePath() const { return line_ ? QString::fromStdString(line_->slavePath()) : QString(); }
QString DemoLine::cablePathA() const { return cable_ ? QString::fromStdString(cable_->pathA()) : QString(); }
QString DemoLine::cablePathB() const { return cable_ ? QString::fromStdString(cable_->pathB()) : QString(); }

QString demoSettingsPath() {
    const QSettings user(QSettings::IniFormat, QSettings::UserScope, "KV", "Phasewarden");
    return QFileInfo(user.fileName()).absolutePath() + "/Phasewarden-demo.ini";
}

bool enterDemoMode(DemoLine &line, QString *error) {
    Settings::useFile(demoSettingsPath());
    services().demoMode = true;
    if (!line.start(error)) return false;
    services().demoLinePath = line.slavePath();
    setPortPath(1, line.slavePath());
    if (!line.cablePathA().isEmpty()) {
        if (Settings::portPath(3).isEmpty()) setPortPath(3, line.cablePathA());
        if (Settings::portPath(4).isEmpty()) setPortPath(4, line.cablePathB());
    }
    return true;
}

QString demoClientSettingsPath() {
    return QFileInfo(demoSettingsPath()).absolutePath() + "/Phasewarden-demo-client.ini";
}

void applyDemoClientSettings() {
    if (Settings::serverName().isEmpty()) Settings::setServerName(QStringLiteral("localhost"));
    Settings::setNetClient(true);
}

void enterDemoClientMode() {
    Settings::useFile(demoClientSettingsPath());
    services().demoMode = true;
    applyDemoClientSettings();
}

}  // namespace pw
