// The lines of the server selection window: one " host; " line per name of
// the NetHosts setting, and the server a line selects (the text before the
// first ";", kept whole however long it is).
// Any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace pw::net {

// " host; " for each host, in order.
QStringList serverListLines(const QStringList &hosts);
// The text up to the first ";" (the leading blank kept, as it is shown
// after "Выбран сервер"); the whole line when it has no ";".
QString selectedServerText(const QString &line);
// The server name to store and connect to: the selected text without its
// blanks.
QString serverNameOf(const QString &selected);
// "Компьютер" + the selected text + " в данный момент не поддерживает
// сетевой сервис".
QString serverRefusedText(const QString &selected);

}  // namespace pw::net
