// Demo mode's bench line: a second simulated line, on COM2, carrying one
// fresh device at 01 (serial 0, a zero adjustment block; a "-18" keeps its
// true words) for the factory tools. The demo-only menu "Стенд (демо)"
// chooses the device: "-17" software 10, "-17" software 8, "-18", model 4
// software 8, or one module of each type. The clock-calibration module at
// 80 joins a transducer only (a module would have it answer broadcasts).
// A simulated calibration source serves the bench transducer on a demo
// socket (SourceSocket names it unless set already); "Источник (демо)"
// shows and sets the current it applies.
//
// Main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QMenu;

namespace devsim {
class Line;
class CalibrationSource;
}

namespace pw {

class BenchLine {
public:
    BenchLine();
    ~BenchLine();

    // The choices in the menu's order, and the profile of each.
    static QStringList choices();
    static QString profileText(int choice);

    // Starts the line with the device of `choice` (replacing the one
    // running) and maps COM2 to it; false with a reason.
    bool choose(int choice, QString *error = nullptr);
    void stop();
    int choice() const { return choice_; }
    QString slavePath() const;
    devsim::Line *line() const { return line_.get(); }
    devsim::CalibrationSource *source() const { return source_.get(); }
    // <runtime folder>/phasewarden/demo-build-exchange.sock
    static QString demoSourcePath();

    // Adds the exclusive choices to menu; a choice restarts the line and
    // reopens the working canal when it is on COM2.
    void fillMenu(QMenu *menu);

private:
    std::unique_ptr<devsim::Line> line_;
    std::unique_ptr<devsim::CalibrationSource> source_;
    int choice_ = -1;
};

}  // namespace pw
