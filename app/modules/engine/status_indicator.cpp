/*
 * Draws a small lamp image for each Look and keeps each indicator label showing its current look.
 * apply and clear set eight indicators at once and skip null entries, so a row may have gaps.
 */
#include "modules/engine/status_indicator.h"

#include <QPainter>
#include <QPixmap>

namespace pw {

namespace {
QPixmap lamp(Look look) {
    // Indexed by the Look's value, so the entries follow the enum order Off, Active, Fault, Reset.
    static const QColor colours[] = {QColor(0xB0, 0xB0, 0xB0), QColor(0x10, 0xC0, 0x20), QColor(0xE0, 0x10, 0x10),
                                     QColor(0xF0, 0xC0, 0x00)};
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(colours[static_cast<int>(look)]);
    p.drawEllipse(1, 1, 12, 12);
    return pixmap;
}
}  // namespace

StatusIndicator::StatusIndicator(const QString &objectName, const QString &hint, QWidget *parent) : QLabel(parent) {
    setObjectName(objectName);
    setToolTip(hint);
    setFixedSize(16, 16);
    setPixmap(lamp(Look::Off));
}

void StatusIndicator::setLook(Look look) {
    // An unchanged look returns before the pixmap is redrawn, so passes that repeat the same byte
    // repaint nothing.
    if (look == look_) return;
    look_ = look;
    setPixmap(lamp(look));
}

void StatusIndicator::apply(const std::array<StatusIndicator *, 8> &indicators, const std::array<Look, 8> &looks) {
    for (size_t n = 0; n < 8; ++n)
        if (indicators[n]) indicators[n]->setLook(looks[n]);
}

void StatusIndicator::clear(const std::array<StatusIndicator *, 8> &indicators) {
    for (StatusIndicator *i : indicators)
        if (i) i->setLook(Look::Off);
}

}  // namespace pw
