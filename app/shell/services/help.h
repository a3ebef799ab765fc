// Where the guide answers for a window, a menu or a help context: the one
// table of pages, and how the page of the widget in front is found. The
// pages themselves are the installed HTML guide (links.h finds its folder;
// dialogs/help_browser.h opens a page).
//
// A widget's page is found by walking from it up its parents: the first
// object whose name is in the window table names the page; otherwise the
// first one with a "helpContext" property (the menus of the main window
// carry theirs) names the page of that context; otherwise the contents.
//
// Main thread only.
#pragma once

#include <QList>
#include <QString>

class QObject;

namespace pw {

// The contents page, where the guide starts.
QString helpIndexPage();
// The page of a help context number; empty when the number is unknown.
QString helpPageForContext(int context);
// The page of a window or menu by its object name (TfmVX7302,
// MPopupPort); empty when the name has no page.
QString helpPageForName(const QString &objectName);
// The page for a widget and its parents (see above); never empty.
QString helpPageFor(const QObject *object);

// The tables, for the tests that check every entry names a page.
struct HelpEntry {
    QString key;  // a context number as text, or an object name
    QString page;
};
QList<HelpEntry> helpContextTable();
QList<HelpEntry> helpNameTable();

}  // namespace pw
