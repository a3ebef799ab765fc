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
        const QString prefix = QDir::cleanPath(appDir + "/..");
        dirs << prefix + "/share/doc/phasewarden/html" << prefix + "/share/phasewarden/help";
    }
    for (const QString &d : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (QDir::isAbsolutePath(d)) dirs << d + "/phasewarden/help" << d + "/doc/phasewarden/html";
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

bool openHelp(const QString &page) {
    const QString index = installedHelpFile();
    if (index.isEmpty()) return false;
    QString file = index;
    if (!page.isEmpty()) {
        // A bare file name inside the help folder only.
        if (page.contains('/') || page.contains('\\') || page.startsWith('.')) return false;
        file = QFileInfo(index).absolutePath() + "/" + page;
        if (!QFileInfo(file).isFile()) return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

QUrl makerWebSite() { return QUrl(QStringLiteral("https://phasewarden.example.org/")); }
QUrl makerDownloadPage() { return QUrl(QStringLiteral("https://phasewarden.example.org/download/")); }
QUrl makerMail() { return QUrl(QStringLiteral("mailto:service@phasewarden.example.org")); }

bool openFixedLink(const QUrl &url) {
    if (url != makerWebSite() && url != makerDownloadPage() && url != makerMail()) return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace pw
