// The indicator's preview font and line cells, and the clock's texts.
#include <gtest/gtest.h>

#include "modules/indicator/indicator_font.h"

using namespace pw;
using ind::Cell;

namespace {
constexpr uint16_t kT = 0x1203;  // segments 0, 1, 9 and 12
}

TEST(IndicatorPreview, LineCells) {
    struct Case {
        const char *text;  // UTF-8
        std::array<Cell, 4> cells;
    };
    const Case cases[] = {
        {"12.34", {{{0x040C, false}, {0x8877, true}, {0x883F, false}, {0x888C, false}}}},
        {"ab", {{{0x88CF, false}, {0xA4F3, false}, {}, {}}}},
        {"%", {{{0, false}, {}, {}, {}}}},  // dark, but it takes its cell
        {"%1", {{{0, false}, {0x040C, false}, {}, {}}}},
        {"1.2.3.4.", {{{0x040C, true}, {0x8877, true}, {0x883F, true}, {0x888C, true}}}},
        {"привет", {{{0x00CF, false}, {0x88C7, false}, {0x44CC, false}, {0xA4F3, false}}}},
        {"ЖЮЯ ", {{{0x7700, false}, {0x92DE, false}, {0xC88F, false}, {0, false}}}},
        {"T", {{{kT, false}, {}, {}, {}}}},
        {"т", {{{kT, false}, {}, {}, {}}}},
        {"ё", {{{0, false}, {}, {}, {}}}},  // not in the upper-cased range, not in the font
        {"", {}},
        {"123456", {{{0x040C, false}, {0x8877, false}, {0x883F, false}, {0x888C, false}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ind::lineCells(QString::fromUtf8(c.text)), c.cells);
    }
}

TEST(IndicatorPreview, UpperCasing) {
    EXPECT_EQ(ind::upper(u'z'), QChar(u'Z'));
    EXPECT_EQ(ind::upper(u'я'), QChar(u'Я'));
    EXPECT_EQ(ind::upper(u'а'), QChar(u'А'));
    EXPECT_EQ(ind::upper(u'ё'), QChar(u'ё'));
    EXPECT_EQ(ind::upper(u'5'), QChar(u'5'));
    EXPECT_EQ(ind::segmentMask(u' '), 0);
}

TEST(IndicatorClock, TextsAndTicks) {
    const auto [upper, lower] = ind::clockTexts(QTime(9, 5, 7));
    EXPECT_EQ(upper.toStdString(), "09.05");
    EXPECT_EQ(lower.toStdString(), " 07");
    // The next tick falls just after the next whole second.
    EXPECT_EQ(ind::msToNextSecond(QTime(9, 5, 7, 0)), 1005u);
    EXPECT_EQ(ind::msToNextSecond(QTime(9, 5, 7, 990)), 15u);
}
