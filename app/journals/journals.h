// The journals subsystem: creates its windows once (the journal chooser and
// viewer, the curve form, the crash-curve stop configuration) and brings
// the model 17 menu's "Журналы", "Конфигурация кривой" and "Просмотр формы
// кривой" to life, each behind the device checks.
//
// Main thread only.
#pragma once

#include <memory>

namespace pw {

struct Services;
class MenuHost;
class JournalViewer;
class JournalChooser;
class CurveWindow;
class StopCurveWindow;

class Journals {
public:
    Journals(Services &services, MenuHost &host);
    ~Journals();

    // The menu items' actions.
    void openJournals();
    void openCurveConfig();
    void openCurveView();

    JournalViewer *viewer() const { return viewer_.get(); }
    JournalChooser *chooser() const { return chooser_.get(); }
    CurveWindow *curveWindow() const { return curve_.get(); }
    StopCurveWindow *stopCurveWindow() const { return stop_.get(); }

private:
    Services &s_;
    MenuHost &host_;
    std::unique_ptr<JournalViewer> viewer_;
    std::unique_ptr<JournalChooser> chooser_;
    std::unique_ptr<CurveWindow> curve_;
    std::unique_ptr<StopCurveWindow> stop_;
};

}  // namespace pw
