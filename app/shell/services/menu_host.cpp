/*
 * Connects a subsystem's handler to a named main-window item found through MenuHost.
 */
#include "shell/services/menu_host.h"

#include <QAction>
#include <QToolButton>

namespace pw {

bool attach(MenuHost &host, const char *objectName, QObject *context, std::function<void()> handler,
            const QString &hint) {
    // If a menu item and a button share a name, only the menu item is connected. The connection
    // ends when context is destroyed.
    if (QAction *action = host.menuItem(objectName)) {
        action->setEnabled(true);
        // An empty hint clears the menu item's tips, while a button keeps its own itemHint.
        action->setStatusTip(hint);
        action->setToolTip(hint);
        QObject::connect(action, &QAction::triggered, context, [handler = std::move(handler)] { handler(); });
        return true;
    }
    if (QToolButton *button = host.commandButton(objectName)) {
        // A button keeps the hint it was made with when none is given.
        const QString text = hint.isEmpty() ? button->property("itemHint").toString() : hint;
        button->setEnabled(true);
        button->setStatusTip(text);
        button->setToolTip(text);
        QObject::connect(button, &QToolButton::clicked, context, [handler = std::move(handler)] { handler(); });
        return true;
    }
    return false;
}

}  // namespace pw
