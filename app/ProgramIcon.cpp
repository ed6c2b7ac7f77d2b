#include "ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
QPixmap Chip(int size, bool arrow) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 32.0;
    // Pins.
    p.setPen(QPen(QColor(90, 90, 90), 1.5 * s));
    for (int i = 0; i < 4; ++i) {
        const double y = (9 + i * 5) * s;
        p.drawLine(QPointF(3 * s, y), QPointF(7 * s, y));
        p.drawLine(QPointF(25 * s, y), QPointF(29 * s, y));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 48));
    p.drawRoundedRect(QRectF(7 * s, 5 * s, 18 * s, 23 * s), 2 * s, 2 * s);
    if (arrow) {
        QPainterPath a;
        a.moveTo(16 * s, 26 * s);
        a.lineTo(9 * s, 17 * s);
        a.lineTo(13 * s, 17 * s);
        a.lineTo(13 * s, 2 * s);
        a.lineTo(19 * s, 2 * s);
        a.lineTo(19 * s, 17 * s);
        a.lineTo(23 * s, 17 * s);
        a.closeSubpath();
        p.setBrush(QColor(0, 120, 255));
        p.setPen(QPen(Qt::white, 1.2 * s));
        p.drawPath(a);
    }
    return pm;
}
} // namespace

QIcon ProgramIcon::Make() {
    QIcon icon;
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(Chip(size, true));
    return icon;
}

QIcon ProgramIcon::UpdateButton() {
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(Chip(size, true));
    return icon;
}
