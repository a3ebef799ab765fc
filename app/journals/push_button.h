// The journals windows' command buttons: named, with a hint, never a
// default button. Main thread only.
#pragma once

#include <QPushButton>
#include <QString>

namespace pw::journals {

inline QPushButton *button(QWidget *parent, const QString &text, const QString &hint, const char *name) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

}  // namespace pw::journals
