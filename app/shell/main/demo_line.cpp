#include "shell/main/demo_line.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "devsim/line.h"
#include "devsim/profile.h"
#include "io5309.h"
#include "shell/services/library_config.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"

namespace pw {

DemoLine::DemoLine() : line_(std::make_unique<devsim::Line>(devsim::demoProfile())) {}

DemoLine::~DemoLine() { stop(); }

bool DemoLine::start(QString *error) {
    std::string why;
    if (!line_->start(&why)) {
        if (error) *error = QString::fromStdString(why);
        return false;
    }
    return true;
}

void DemoLine::stop() {
    if (line_) line_->stop();
}

QString DemoLine::slavePath() const { return QString::fromStdString(line_->slavePath()); }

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
    return true;
}

}  // namespace pw
