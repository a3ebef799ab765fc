/*
 * Maps characters to segment masks and lays a line text into four cells, folding a "." into the
 * cell before it. It also builds the clock's line texts and the wait to the next second. The font
 * is built once, on first use, and is looked up after upper-casing, so lower-case letters share
 * the capitals' masks.
 */
#include "modules/indicator/indicator_font.h"

#include <QHash>

namespace pw::ind {

namespace {

// Segments 0, 1, 9 and 12: the "T".
constexpr uint16_t kT = 0x0001 | 0x0002 | 0x0200 | 0x1000;

const QHash<char16_t, uint16_t> &font() {
    // Look-alike Latin and Cyrillic letters share masks, and both T's use kT.
    static const QHash<char16_t, uint16_t> table = {
        {u'(', 0x00E1}, {u')', 0x001E}, {u'*', 0xFF00}, {u'+', 0x9A00}, {u'-', 0x8800},  {u'/', 0x4400}, {u'0', 0x00FF},
        {u'1', 0x040C}, {u'2', 0x8877}, {u'3', 0x883F}, {u'4', 0x888C}, {u'5', 0x88BB},  {u'6', 0x88FB}, {u'7', 0x000F},
        {u'8', 0x88FF}, {u'9', 0x88BF}, {u'<', 0x2400}, {u'>', 0x4100}, {u'?', 0x1807},  {u'A', 0x88CF}, {u'B', 0xA4F3},
        {u'C', 0x00F3}, {u'D', 0x121E}, {u'E', 0x88F3}, {u'F', 0x88C3}, {u'G', 0x00FB},  {u'H', 0x88CC}, {u'I', 0x1233},
        {u'J', 0x003E}, {u'K', 0xA4C0}, {u'L', 0x00F0}, {u'M', 0x05CC}, {u'N', 0x21CC},  {u'O', 0x00FF}, {u'P', 0x88C7},
        {u'Q', 0x20FF}, {u'R', 0xA8C7}, {u'S', 0x88BB}, {u'T', kT},     {u'U', 0x00FC},  {u'V', 0x44C0}, {u'W', 0x60CC},
        {u'X', 0x6500}, {u'Y', 0x1500}, {u'Z', 0x4433}, {u'[', 0x00C0}, {u'\\', 0x2100}, {u']', 0x000C}, {u'_', 0x0030},
        {u'{', 0x9212}, {u'|', 0x1200}, {u'}', 0x1A21}, {u'А', 0x88CF}, {u'Б', 0x88FB},  {u'В', 0xA4F3}, {u'Г', 0x00C3},
        {u'Д', 0x121E}, {u'Е', 0x88F3}, {u'Ж', 0x7700}, {u'З', 0x883F}, {u'И', 0x44CC},  {u'Й', 0x44CC}, {u'К', 0xA4C0},
        {u'Л', 0x440C}, {u'М', 0x05CC}, {u'Н', 0x88CC}, {u'О', 0x00FF}, {u'П', 0x00CF},  {u'Р', 0x88C7}, {u'С', 0x00F3},
        {u'Т', kT},     {u'У', 0x4500}, {u'Ф', 0x9A87}, {u'Х', 0x6500}, {u'Ц', 0x00FC},  {u'Ч', 0x888C}, {u'Ш', 0x12FC},
        {u'Щ', 0x12FC}, {u'Ъ', 0x1A19}, {u'Ы', 0x90EC}, {u'Ь', 0x1A18}, {u'Э', 0x883F},  {u'Ю', 0x92DE}, {u'Я', 0xC88F},
    };
    return table;
}

}  // namespace

QString typeName() { return QStringLiteral("Восьмисегментный индикатор"); }

QChar upper(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z') return QChar(static_cast<char16_t>(u - 0x20));
    // Cyrillic а to я (U+0430 to U+044F) sit 0x20 above А to Я, as Latin does; ё and every other
    // character are returned unchanged.
    if (u >= u'а' && u <= u'я') return QChar(static_cast<char16_t>(u - 0x20));
    return c;
}

uint16_t segmentMask(QChar c) { return font().value(upper(c).unicode(), 0); }

LineCells lineCells(const QString &text) {
    LineCells cells{};
    QString rest = text;
    for (int k = 0; k < 4; ++k) {
        if (rest.size() <= k) break;  // shorter than k + 1: blank, point off
        cells[static_cast<size_t>(k)].segments = segmentMask(rest.at(k));
        // For "12.34", cell 1 holds "2" with its point lit and the dot is removed, so cells 2 and
        // 3 get "3" and "4". A leading "." has no character before it, so it takes cell 0 with
        // mask 0.
        if (k + 1 < rest.size() && rest.at(k + 1) == u'.') {
            cells[static_cast<size_t>(k)].point = true;
            rest.remove(k + 1, 1);
        }
    }
    return cells;
}

std::pair<QString, QString> clockTexts(const QTime &time) {
    // %.2d pads to two digits, so 9:05:07 gives "09.05" and " 07". The dot lights the second upper
    // cell's point, and the space leaves the first lower cell blank.
    return {QString::asprintf("%.2d.%.2d", time.hour(), time.minute()), QString::asprintf(" %.2d", time.second())};
}

uint32_t msToNextSecond(const QTime &time) {
    constexpr uint32_t kMargin = 5;
    // At 12:00:00.730 this gives 270 + 5 = 275. At a whole second it gives 1005.
    return static_cast<uint32_t>(1000 - time.msec()) + kMargin;
}

}  // namespace pw::ind
