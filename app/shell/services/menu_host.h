// The main window as the subsystems see it: its menu items and command
// buttons by object name (menu_items.h names them) and the parent of their
// windows. A subsystem object `<Name>(Services &, MenuHost &)` creates its
// windows once and brings its items to life with attach(); the main window
// never includes a subsystem, and items nobody attached stay disabled with
// their "later" hint.
//
// Main thread only.
#pragma once

#include <QString>
#include <functional>

class QAction;
class QObject;
class QToolButton;
class QWidget;

namespace pw {

class MenuHost {
public:
    virtual ~MenuHost() = default;
    // The menu item with this object name, or null.
    virtual QAction *menuItem(const char *objectName) const = 0;
    // The command button with this object name, or null.
    virtual QToolButton *commandButton(const char *objectName) const = 0;
    // The parent of the subsystems' windows (they place themselves against it).
    virtual QWidget *dialogParent() = 0;
};

// Enables the item or button named `objectName`, gives it its hint (empty
// keeps none) and runs `handler` when it is chosen, for as long as
// `context` lives. False when the host has no such item.
bool attach(MenuHost &host, const char *objectName, QObject *context, std::function<void()> handler,
            const QString &hint = QString());

}  // namespace pw
