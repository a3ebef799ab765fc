// Our own small rich-text writer for the reports people open in a word
// processor: plain lines in a fixed-pitch font, Windows-1251 as the
// document's code page. Characters of the code page above 0x7F go as
// \'xx, others as \uN? (N the signed 16-bit UTF-16 unit), so nothing is
// lost. The bytes are fixed: tests compare them whole.
// Any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pw::rtf {

// The opening of every document, CR LF included.
QByteArray header();
// One line as RTF text: \ { } escaped, tab as \tab, non-ASCII as above.
QByteArray escape(const QString &line);
// The whole document: the header, each line escaped and ended by \par
// CR LF, then } CR LF.
QByteArray document(const QStringList &lines);

}  // namespace pw::rtf
