/*
 * Builds the report's RTF bytes by hand: a fixed header that declares code page 1251 and one
 * monospace font at \fs20 (10 pt, since RTF counts half-points), then each line escaped one UTF-16
 * unit at a time and ended by \par, then the closing brace.
 */
#include "shell/services/rtf_writer.h"

#include "shell/services/cp1251.h"

namespace pw::rtf {
namespace {
const char kCrLf[] = "\r\n";
}

QByteArray header() {
    return QByteArrayLiteral(
               "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fmodern\\fcharset204 Courier New;}}"
               "\\f0\\fs20 ") +
           kCrLf;
}

QByteArray escape(const QString &line) {
    QByteArray out;
    out.reserve(line.size() + 16);
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        // Backslash and braces are RTF syntax, so they must be escaped, and the space after \tab
        // ends that control word.
        switch (u) {
            case u'\\':
                out += "\\\\";
                continue;
            case u'{':
                out += "\\{";
                continue;
            case u'}':
                out += "\\}";
                continue;
            case u'\t':
                out += "\\tab ";
                continue;
            default:
                break;
        }
        // Other ASCII, control characters included, is copied byte for byte.
        if (u < 0x80) {
            out += static_cast<char>(u);
            continue;
        }
        const QByteArray b = toCp1251(QString(c));
        if (b.size() == 1 && b[0] != '?') {
            out += "\\'" + QByteArray::number(static_cast<uint8_t>(b[0]), 16).rightJustified(2, '0');
        } else {
            out += "\\u" + QByteArray::number(static_cast<int16_t>(u)) + '?';
        }
    }
    return out;
}

QByteArray document(const QStringList &lines) {
    QByteArray out = header();
    for (const QString &line : lines) out += escape(line) + "\\par" + kCrLf;
    out += QByteArray("}") + kCrLf;
    return out;
}

}  // namespace pw::rtf
