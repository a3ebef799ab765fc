// The indicator window's preview: the two lines of four sixteen-segment
// positions as the module should show them, drawn with QPainter (lit
// segments and points red, unlit grey). Cells sit at 165 + 60 k across, the
// upper line at 20 and the lower at 110 down; segments are 30 long and 3
// thick, a point is 6 across.
//
// Main thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <array>

#include "modules/indicator/indicator_font.h"

namespace pw {

class IndicatorPreview : public QWidget {
    Q_OBJECT
public:
    explicit IndicatorPreview(QWidget *parent = nullptr);

    void setLines(const QString &upper, const QString &lower);
    void clearLines() { setLines(QStringLiteral("    "), QStringLiteral("    ")); }
    const std::array<ind::LineCells, 2> &cells() const { return cells_; }
    QString line(int n) const { return lines_.at(static_cast<size_t>(n)); }

    QSize sizeHint() const override { return {420, 190}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::array<QString, 2> lines_;
    std::array<ind::LineCells, 2> cells_{};
};

}  // namespace pw
