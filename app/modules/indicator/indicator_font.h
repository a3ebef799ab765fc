// What the indicator module shows, without a widget: the sixteen-segment
// font of one character position, how a line text fills the four positions
// of a line (a "." after a character lights that position's point and takes
// no position of its own), and the clock's two line texts.
//
// Any thread (pure functions and constants).
#pragma once

#include <QChar>
#include <QString>
#include <QTime>
#include <array>
#include <cstdint>
#include <utility>

namespace pw::ind {

inline constexpr uint16_t TypeCode = 0x7311;
QString typeName();  // "Восьмисегментный индикатор"

// Upper-casing as the module's code page does it: Latin a to z and Cyrillic
// а to я; every other character unchanged.
QChar upper(QChar c);
// The segments a character lights after upper-casing (bit n = segment n);
// 0 for a character the font does not have, the space included.
uint16_t segmentMask(QChar c);

struct Cell {
    uint16_t segments = 0;
    bool point = false;
    bool operator==(const Cell &) const = default;
};
using LineCells = std::array<Cell, 4>;
LineCells lineCells(const QString &text);

// The clock's texts at a time: "09.05" and " 07".
std::pair<QString, QString> clockTexts(const QTime &time);
// Milliseconds from a time to the next whole second, with a small margin so
// the next tick reads the new second.
uint32_t msToNextSecond(const QTime &time);

}  // namespace pw::ind
