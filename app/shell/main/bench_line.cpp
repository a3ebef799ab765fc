/*
 * Runs the demo bench: a simulated line started from one entry of a fixed table of device
 * profiles, plus a simulated calibration source built over that line when it can start. choose()
 * parses the chosen profile, replaces any running line, publishes the line's slave path in the
 * services and maps COM2 to it only when that port has no path yet. fillMenu() offers the table as
 * exclusive menu items and closes and reopens the working canal around a restart when that canal
 * is on COM2. stop() releases the source before the line.
 */
#include "shell/main/bench_line.h"

#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <cstdio>

#include "devsim/calibration_source.h"
#include "devsim/line.h"
#include "devsim/profile.h"
#include "shell/main/source_demo_window.h"
#include "shell/services/library_config.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"

namespace pw {

namespace {

// The COM number the bench line is mapped to; fillMenu() compares it with the working port to
// decide whether the canal must be closed during a restart.
constexpr uint32_t kBenchPort = 2;

// One menu entry: the title shown to the user and the profile text handed to devsim::parseProfile.
struct Choice {
    const char *title;
    const char *profile;
};

// The measuring module joins the transducers only.
const Choice kChoices[] = {
    {"\"-17\" версия ПО 10",
     "transducer 01 9600 model=0x17 version=3 revision=1 soft=10 serial=0 coefficients=0 source=1\n"
     "vx7351 80 9600\n"},
    {"\"-17\" версия ПО 8",
     "transducer 01 9600 model=0x17 version=3 revision=1 soft=8 serial=0 coefficients=0 source=1\n"
     "vx7351 80 9600\n"},
    {"\"-18\"", "transducer 01 9600 model=0x18 version=3 revision=1 soft=10 serial=0 source=1\nvx7351 80 9600\n"},
    {"Модель 4, версия ПО 8",
     "transducer 01 9600 model=4 version=3 revision=1 soft=8 serial=0 coefficients=0 source=1\n"
     "vx7351 80 9600\n"},
    {"VX7301", "vx7301 01 9600 hard=1 soft=5 serial=0\n"},
    {"VX7302", "vx7302 01 9600 hard=1 soft=245 serial=0\n"},
    {"VX7303", "vx7303 01 9600 hard=1 soft=1 serial=0\n"},
    {"VX7304", "vx7304 00 9600 hard=1 soft=3 serial=0\n"},
    {"VX7306", "vx7306 01 9600 hard=1 soft=1 serial=0\n"},
    {"VX7307", "vx7307 01 9600 hard=1 soft=4 serial=0\n"},
    {"VX7310", "vx7310 01 9600 hard=1 soft=5 serial=0\n"},
    {"VX7311", "vx7311 01 9600 hard=1 soft=2 serial=0\n"},
    {"VX7318", "vx7318 01 9600 hard=1 soft=3 serial=0\n"},
    {"VX7320", "vx7320 01 9600 hard=1 soft=2 serial=0\n"},
};
// Number of entries in kChoices; profileText() checks indexes against it.
constexpr int kChoiceCount = static_cast<int>(sizeof kChoices / sizeof kChoices[0]);

}  // namespace

BenchLine::BenchLine() = default;

BenchLine::~BenchLine() { stop(); }

QStringList BenchLine::choices() {
    QStringList list;
    for (const Choice &c : kChoices) list << QString::fromUtf8(c.title);
    return list;
}

QString BenchLine::profileText(int choice) {
    // Any index outside the table, including -1 before anything is chosen, gives an empty profile,
    // which choose() still hands to the parser.
    return choice >= 0 && choice < kChoiceCount ? QString::fromUtf8(kChoices[choice].profile) : QString();
}

bool BenchLine::choose(int choice, QString *error) {
    std::string why;
    // Parsing comes before stop(), so a choice that does not parse leaves the running line and
    // source untouched.
    const auto profile = devsim::parseProfile(profileText(choice).toStdString(), &why);
    if (!profile) {
        if (error) *error = QString::fromStdString(why);
        return false;
    }
    // The old source and line are torn down before the new line is created; on a start failure
    // below, no line is left running at all.
    stop();
    line_ = std::make_unique<devsim::Line>(*profile);
    if (!line_->start(&why)) {
        if (error) *error = QString::fromStdString(why);
        line_.reset();
        return false;
    }
    // choice_ changes only after the new line has started, so it always names the profile that is
    // actually running.
    choice_ = choice;
    services().benchLinePath = slavePath();
    // SourceSocket is seeded with the demo socket only when it is empty, so a socket already set
    // in the settings is kept.
    if (Settings::readString(QStringLiteral("SourceSocket")).isEmpty())
        Settings::writeRaw(QStringLiteral("SourceSocket"), demoSourcePath());
    source_ = std::make_unique<devsim::CalibrationSource>(
        Settings::readString(QStringLiteral("SourceSocket")).toStdString(), *line_);
    // A source that cannot start is reported on stderr and dropped; the line stays up, choose()
    // still returns true, and source() is null from then on.
    if (!source_->start(&why)) {
        std::fprintf(stderr, "phasewarden: the demo calibration source cannot start: %s\n", why.c_str());
        source_.reset();
    }
    // An existing COM2 mapping is never overwritten; only an empty one is pointed at the new line.
    if (Settings::portPath(kBenchPort).isEmpty()) setPortPath(kBenchPort, slavePath());
    return true;
}

void BenchLine::stop() {
    // The source goes first because it was constructed over *line_.
    source_.reset();
    if (!line_) return;
    line_->stop();
    line_.reset();
}

QString BenchLine::demoSourcePath() {
    // The socket goes in the folder of devsim's default source path, under a fixed file name.
    const QString runtime = QFileInfo(QString::fromStdString(devsim::defaultSourcePath())).absolutePath();
    return QDir(runtime).filePath(QStringLiteral("demo-build-exchange.sock"));
}

QString BenchLine::slavePath() const { return line_ ? QString::fromStdString(line_->slavePath()) : QString(); }

void BenchLine::fillMenu(QMenu *menu) {
    menu->setObjectName(QStringLiteral("BenchMenu"));
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    const QStringList titles = choices();
    for (int i = 0; i < titles.size(); ++i) {
        QAction *a = menu->addAction(titles[i]);
        a->setObjectName(QStringLiteral("Bench%1").arg(i));
        a->setCheckable(true);
        a->setChecked(i == choice_);
        group->addAction(a);
        // Each item captures its own index i; the canal is closed only when it is open on the
        // bench port, and it is reopened afterwards whether or not choose() succeeded.
        QObject::connect(a, &QAction::triggered, menu, [this, i] {
            Services &s = services();
            const bool onBench = s.canal.isOpen() && Settings::comPortA() == static_cast<int32_t>(kBenchPort);
            if (onBench) s.canal.close();
            QString why;
            if (!choose(i, &why)) s.ui.showError(why);
            if (onBench) s.canal.reopen();
        });
    }
    menu->addSeparator();
    QAction *sourceItem = menu->addAction(QStringLiteral("Источник (демо)"));
    sourceItem->setObjectName(QStringLiteral("SourceDemo"));
    QObject::connect(sourceItem, &QAction::triggered, menu, [this] {
        // The window is given the current source, which is null when the source failed to start.
        SourceDemoWindow window(services().ui.view() ? services().ui.view()->dialogParent() : nullptr);
        window.setSource(source_.get());
        window.exec();
    });
}

}  // namespace pw
