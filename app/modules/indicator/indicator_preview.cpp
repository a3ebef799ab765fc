/*
 * Paints the preview. setLines keeps both texts and their cells from lineCells and schedules a
 * repaint. paintEvent then draws all eight cells on black, with every segment and point lit or
 * dark. The widget never talks to the module.
 */
#include "modules/indicator/indicator_preview.h"

#include <QPainter>

namespace pw {

namespace {
constexpr int kLeft = 165;
constexpr int kStep = 60;
constexpr int kRows[2] = {20, 110};
constexpr int kSegment = 30;
constexpr int kThickness = 3;
constexpr int kPoint = 6;

const QColor kLit(0xE0, 0x10, 0x10);
const QColor kDark(0xC8, 0xC8, 0xC8);

// One position at (x, y): 30 wide and 60 high. Segment n runs between the
// two points of kEnds[n] (corners, edge middles and the centre).
void drawCell(QPainter &p, int x, int y, const ind::Cell &cell) {
    // h is half a segment and gives the edge middles. The first upper cell spans 165 to 195 across
    // and 20 to 80 down.
    const int h = kSegment / 2;
    const QPoint tl(x, y), tc(x + h, y), tr(x + kSegment, y);
    const QPoint ml(x, y + kSegment), c(x + h, y + kSegment), mr(x + kSegment, y + kSegment);
    const QPoint bl(x, y + 2 * kSegment), bc(x + h, y + 2 * kSegment), br(x + kSegment, y + 2 * kSegment);
    // Entry n is drawn from bit n of the mask, so this order fixes the bit numbering: 0 and 1 are
    // the top halves, and 8 to 15 are the lines through the centre.
    const std::array<std::pair<QPoint, QPoint>, 16> ends = {{{tl, tc},
                                                             {tc, tr},
                                                             {tr, mr},
                                                             {mr, br},
                                                             {br, bc},
                                                             {bc, bl},
                                                             {bl, ml},
                                                             {ml, tl},
                                                             {tl, c},
                                                             {tc, c},
                                                             {tr, c},
                                                             {c, mr},
                                                             {c, bc},
                                                             {c, br},
                                                             {c, bl},
                                                             {ml, c}}};
    for (size_t n = 0; n < 16; ++n) {
        const bool lit = (cell.segments >> n) & 1u;
        // Unlit segments are drawn too, in kDark, so the full outline always shows.
        p.setPen(QPen(lit ? kLit : kDark, kThickness, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(ends[n].first, ends[n].second);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(cell.point ? kLit : kDark);
    // The point sits 5 right of the cell and rests on its bottom edge; for the first upper cell it
    // is a 6 by 6 circle at (200, 74).
    p.drawEllipse(QRect(x + kSegment + 5, y + 2 * kSegment - kPoint, kPoint, kPoint));
}
}  // namespace

IndicatorPreview::IndicatorPreview(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Preview"));
    // The 420 by 190 hint holds the last cell's point (up to x 386) and the lower row (down to y
    // 170).
    setMinimumSize(sizeHint());
    clearLines();
}

void IndicatorPreview::setLines(const QString &upper, const QString &lower) {
    lines_ = {upper, lower};
    cells_ = {ind::lineCells(upper), ind::lineCells(lower)};
    update();
}

void IndicatorPreview::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::black);
    for (size_t line = 0; line < 2; ++line)
        for (size_t k = 0; k < 4; ++k) drawCell(p, kLeft + kStep * static_cast<int>(k), kRows[line], cells_[line][k]);
}

}  // namespace pw
