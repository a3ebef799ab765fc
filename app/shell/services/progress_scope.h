// Shows a progress text on the main window for the length of a scope: the
// constructor pushes the text on the Ui's progress stack, the destructor
// pops it, on every way out of the scope (return, early return, exception).
//
//     ProgressScope progress(s_.ui, Ui::readingDataText());
//     if (ipcGetType(...) != 1) return;  // popped here
//
// Main thread only.
#pragma once

#include <QString>

#include "shell/services/ui.h"

namespace pw {

class ProgressScope {
public:
    ProgressScope(Ui &ui, const QString &text) : ui_(ui) { ui_.pushProgress(text); }
    ~ProgressScope() { ui_.popProgress(); }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

    // Replaces the text shown (the stack keeps its depth).
    void setText(const QString &text) { ui_.pushProgress(text, true); }

private:
    Ui &ui_;
};

}  // namespace pw
