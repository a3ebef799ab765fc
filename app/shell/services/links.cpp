/*
 * Finds the installed HTML help and opens the three fixed web addresses, and nothing else. Help
 * folders are searched under the program's own install prefix first, then under the XDG data
 * folders, and relative paths are never used.
 */
#include "shell/services/links.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace pw {

QStringList helpCandidates() {
    QStringList dirs;
    const QString appDir = QCoreApplication::applicationDirPath();
    if (!appDir.isEmpty() && QDir::isAbsolutePath(appDir)) {
        // The prefix is the parent of the program's folder, so /usr/bin gives /usr and /usr/share
        // is searched first.
        const QString prefix = QDir::cleanPath(appDir + "/..");
        dirs << prefix + "/share/phasewarden/help" << prefix + "/share/doc/phasewarden/html";
    }
    for (const QString &d : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (QDir::isAbsolutePath(d)) dirs << d + "/phasewarden/help" << d + "/doc/phasewarden/html";
    // Removes repeats, for example when the prefix's share folder is also one of the XDG data
    // folders.
    dirs.removeDuplicates();
    return dirs;
}

QString installedHelpFile() {
    for (const QString &d : helpCandidates()) {
        const QString f = d + "/index.html";
        if (QFileInfo(f).isFile()) return f;
    }
    return {};
}

QUrl makerWebSite() { return QUrl(QStringLiteral("https://phasewarden.example.org/")); }
QUrl makerDownloadPage() { return QUrl(QStringLiteral("https://phasewarden.example.org/download/")); }
QUrl makerMail() { return QUrl(QStringLiteral("mailto:service@phasewarden.example.org")); }

bool openFixedLink(const QUrl &url) {
    // A URL equal to none of the three fixed ones is refused without opening anything; otherwise
    // the desktop's open result is returned.
    if (url != makerWebSite() && url != makerDownloadPage() && url != makerMail()) return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace pw
