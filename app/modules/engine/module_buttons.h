// The module windows' command buttons: named, with a hint, never a default
// button; and the hidden "Прервать" that a window's job runner shows.
// Main thread only.
#pragma once

#include <QPushButton>
#include <QString>

namespace pw::modules {

inline QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &hint = QString()) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

inline QPushButton *stopButton(QWidget *parent) {
    auto *b = button(parent, "StopButton", QStringLiteral("Прервать"));
    b->hide();
    return b;
}

}  // namespace pw::modules
