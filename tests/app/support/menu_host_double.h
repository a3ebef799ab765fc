// A main window as the subsystems see it, for tests: a plain window with
// one disabled menu item per name it was given, and a "Прервать" button
// (object name StopButton) beside nothing, as the main window has beside
// its progress label.
#pragma once

#include <QAction>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include "shell/services/menu_host.h"

namespace pwtest {

class MenuHostDouble : public pw::MenuHost {
public:
    explicit MenuHostDouble(const QStringList &items) {
        for (const QString &name : items) {
            auto *a = new QAction(name, &window);
            a->setObjectName(name);
            a->setEnabled(false);
            window.addAction(a);
        }
        stop = new QPushButton(QStringLiteral("Прервать"), &window);
        stop->setObjectName(QStringLiteral("StopButton"));
        stop->hide();
    }
    QAction *menuItem(const char *objectName) const override {
        return window.findChild<QAction *>(QString::fromLatin1(objectName));
    }
    QToolButton *commandButton(const char *) const override { return nullptr; }
    QWidget *dialogParent() override { return &window; }
    // Chooses the item as a user would (nothing when it is disabled).
    void choose(const char *objectName) {
        if (QAction *a = menuItem(objectName)) a->trigger();
    }

    QWidget window;
    QPushButton *stop = nullptr;
};

}  // namespace pwtest
