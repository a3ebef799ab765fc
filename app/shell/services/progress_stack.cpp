/*
 * Keeps the progress stack inside its fixed entries: push raises the depth or overwrites the top,
 * and pop lowers it toward zero.
 */
#include "shell/services/progress_stack.h"

#include "shell/services/text.h"

namespace pw {

QString ProgressStack::push(const QString &text, bool replace) {
    // At depth 15 a push that does not replace overwrites entry 15 instead of going deeper, so
    // pops still balance only down to entry 0.
    if (!replace && depth_ < kEntries - 1) ++depth_;
    entries_[depth_] = cutMessage(text);
    return entries_[depth_];
}

bool ProgressStack::pop() {
    if (depth_ > 0) --depth_;
    return depth_ > 0;
}

}  // namespace pw
