// The progress text stack: 16 entries and a depth counter.
// Mend: it never writes past its 16 entries; a push on a full stack
// replaces the top entry instead.
//
// Main thread only.
#pragma once

#include <QString>
#include <array>

namespace pw {

class ProgressStack {
public:
    static constexpr int kEntries = 16;

    // replace false: depth + 1 (at most 15), the text becomes entry[depth].
    // replace true: the text replaces entry[depth] (entry 0 while depth is 0).
    // Returns the text to show.
    QString push(const QString &text, bool replace);
    // depth - 1 when above 0; true when a text is still to be shown (then
    // top() is it), false when the progress label is to be hidden.
    bool pop();

    int depth() const { return depth_; }
    QString top() const { return entries_[depth_]; }
    QString entry(int i) const { return i >= 0 && i < kEntries ? entries_[i] : QString(); }

private:
    std::array<QString, kEntries> entries_{};
    int depth_ = 0;
};

}  // namespace pw
