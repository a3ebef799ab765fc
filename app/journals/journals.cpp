/*
 * Creates the journal windows once, parented to the host's dialog parent, and attaches three menu
 * items to actions. Each action asks for an address and checks the device model while polling is
 * paused, then opens its window. The pause lives only in an inner scope, so polling resumes before
 * any window runs. The viewer is declared before the chooser because the chooser keeps a reference
 * to it; destruction runs in reverse, so the chooser goes first.
 */
#include "journals/journals.h"

#include <QWidget>

#include "journals/curve_window.h"
#include "journals/journal_windows.h"
#include "journals/stop_curve_window.h"
#include "shell/services/device_checks.h"
#include "shell/services/menu_host.h"
#include "shell/services/menu_items.h"
#include "shell/services/services.h"

namespace pw {

Journals::Journals(Services &s, MenuHost &host)
    : s_(s),
      host_(host),
      viewer_(std::make_unique<JournalViewer>(s, host.dialogParent())),
      chooser_(std::make_unique<JournalChooser>(s, *viewer_, host.dialogParent())),
      curve_(std::make_unique<CurveWindow>(s, host.dialogParent())),
      stop_(std::make_unique<StopCurveWindow>(s, host.dialogParent())) {
    attach(
        host, item::Journals, chooser_.get(), [this] { openJournals(); }, QStringLiteral("Просмотр журналов"));
    attach(
        host, item::CurveConfig, stop_.get(), [this] { openCurveConfig(); },
        QStringLiteral("События останова записи аварийной кривой"));
    attach(
        host, item::CurveView, curve_.get(), [this] { openCurveView(); }, QStringLiteral("Данные аварийной кривой"));
}

// Defined here, where the window types are complete, as std::unique_ptr needs that to delete them.
Journals::~Journals() = default;

void Journals::openJournals() {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    const PortHandle canal = s_.canal.handle();
    SensorType type{};
    {
        PollingPause pause(*s_.polling);
        // On a failed check nothing opens; the pause ends with the scope either way.
        if (!CheckModel(canal, address, &type)) return;
    }
    chooser_->open(canal, address, type);
    s_.ui.place(chooser_.get(), Placement::Standard);
    chooser_->exec();
}

void Journals::openCurveConfig() {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    // The main window is repainted after the address prompt closes, before the blocking device
    // check.
    if (QWidget *main = host_.dialogParent()) main->repaint();
    const PortHandle canal = s_.canal.handle();
    SensorType type{};
    {
        PollingPause pause(*s_.polling);
        // Proceeds when either CheckModel succeeds or Is5309Model18 holds for the type it filled
        // in.
        if (!CheckModel(canal, address, &type) && !Is5309Model18(&type, 0)) return;
    }
    if (!CheckCurveSupport(type)) return;
    // The window is placed and shown from the callback openFor is given, not directly here.
    stop_->openFor(canal, address, [this] {
        s_.ui.place(stop_.get(), Placement::Standard);
        stop_->exec();
    });
}

void Journals::openCurveView() {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    const PortHandle canal = s_.canal.handle();
    SensorType type{};
    {
        PollingPause pause(*s_.polling);
        if (!CheckModel(canal, address, &type)) return;
    }
    if (!CheckCurveSupport(type)) return;
    curve_->openFor(canal, address, type);
    s_.ui.place(curve_.get(), Placement::Standard);
    curve_->exec();
}

}  // namespace pw
