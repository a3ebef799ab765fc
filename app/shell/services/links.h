// Help and web links. Mend: only the installed HTML help and
// fixed addresses are ever opened, never a file from the current folder.
//
// Main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace pw {

// Where the installed HTML help may be: <prefix>/share/doc/phasewarden/html
// and share/phasewarden/help beside the program's own install prefix, then
// the XDG data folders. Never relative to the current folder.
QStringList helpCandidates();
// The first candidate index.html that exists; empty when none.
QString installedHelpFile();
// Opens the help (page: an HTML file name inside the help folder, or
// empty for index.html). False when no help is installed.
bool openHelp(const QString &page = QString());

// The maker's fixed addresses.
QUrl makerWebSite();
QUrl makerDownloadPage();
QUrl makerMail();
// Opens one of the fixed addresses above; any other URL is refused.
bool openFixedLink(const QUrl &url);

}  // namespace pw
