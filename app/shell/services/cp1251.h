// The one conversion of texts to the Windows-1251 code page, for the files
// that people and Windows computers exchange with the program. A character
// the code page lacks becomes '?'.
//
// Any thread.
#pragma once

#include <QByteArray>
#include <QString>

namespace pw {

QByteArray toCp1251(const QString &text);
QString fromCp1251(const QByteArray &bytes);

}  // namespace pw
