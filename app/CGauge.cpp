/*
 * Paints a percentage as a bar with its number. SetProgress stores the limited value and asks for
 * a repaint only when it changes, and paintEvent works out everything from progress_ and the
 * current size.
 */
#include "CGauge.h"

#include <QPainter>

#include <algorithm>

TCGauge::TCGauge(QWidget* parent) : QWidget(parent) {
    setMinimumSize(40, 16);
    // Qt then clears no background first, so paintEvent must cover the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TCGauge::SetProgress(int percent) {
    const int p = std::clamp(percent, 0, 100);
    if (p == progress_) return;
    progress_ = p;
    update();
}

QSize TCGauge::sizeHint() const {
    return {279, 28};
}

void TCGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor face = palette().color(QPalette::Button);
    const QColor bar(0, 0, 255);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(rect(), face);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    // Rounds down: at the hinted width of 279 the inside is 277 wide, and 50 % fills 138.
    const int filled = inner.width() * progress_ / 100;
    const QRect done(inner.left(), inner.top(), filled, inner.height());
    painter.fillRect(done, bar);

    const QString text = QString::number(progress_) + QLatin1Char('%');
    QFont f = font();
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(bar);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.setClipRect(done);
    painter.setPen(face);
    painter.drawText(inner, Qt::AlignCenter, text);
}
