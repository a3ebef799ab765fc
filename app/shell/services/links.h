// Help and web links. Mend: only the installed HTML help and
// fixed addresses are ever opened, never a file from the current folder.
//
// Main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace pw {

// Where the installed HTML guide may be: share/phasewarden/help and
// share/doc/phasewarden/html beside the program's own install prefix (in
// the build tree, the program in build/app finds build/share), then the
// XDG data folders. Never relative to the current folder.
// dialogs/help_browser.h opens its pages.
QStringList helpCandidates();
// The first candidate index.html that exists; empty when none.
QString installedHelpFile();

// The maker's fixed addresses.
QUrl makerWebSite();
QUrl makerDownloadPage();
QUrl makerMail();
// Opens one of the fixed addresses above; any other URL is refused.
bool openFixedLink(const QUrl &url);

}  // namespace pw
