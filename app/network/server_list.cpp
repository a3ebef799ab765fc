// The server selection window's lines.
#include "network/server_list.h"

namespace pw::net {

// Each host is padded as " host; ", so "pc1" becomes " pc1; ".
QStringList serverListLines(const QStringList &hosts) {
    QStringList lines;
    for (const QString &h : hosts) lines << QStringLiteral(" %1; ").arg(h);
    return lines;
}

QString selectedServerText(const QString &line) {
    const qsizetype semicolon = line.indexOf(u';');
    // " pc1; " gives " pc1", which serverNameOf then trims to "pc1".
    return semicolon < 0 ? line : line.left(semicolon);
}

QString serverNameOf(const QString &selected) { return selected.trimmed(); }

QString serverRefusedText(const QString &selected) {
    // No blank follows "Компьютер"; the leading blank of the selected text supplies it.
    return QStringLiteral("Компьютер") + selected + QStringLiteral(" в данный момент не поддерживает сетевой сервис");
}

}  // namespace pw::net
