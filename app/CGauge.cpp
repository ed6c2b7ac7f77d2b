#include "CGauge.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

TCGauge::TCGauge(QWidget* parent) : QWidget(parent) {
    setMinimumSize(40, 16);
    setAttribute(Qt::WA_OpaquePaintEvent);
    step_ = new QTimer(this);
    step_->setInterval(80);
    connect(step_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 4) % 100;
        update();
    });
}

void TCGauge::SetBusy(bool on) {
    if (on == busy_) return;
    busy_ = on;
    phase_ = 0;
    if (on)
        step_->start();
    else
        step_->stop();
    update();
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

    QRect done;
    QString text;
    if (busy_) {
        // A block a quarter of the width, entering on the left and leaving on the right.
        const int block = inner.width() / 4;
        const int left = inner.left() - block + (inner.width() + block) * phase_ / 100;
        done = QRect(left, inner.top(), block, inner.height()).intersected(inner);
        text = QStringLiteral("処理中");
    } else {
        done = QRect(inner.left(), inner.top(), inner.width() * progress_ / 100, inner.height());
        text = QString::number(progress_) + QLatin1Char('%');
    }
    painter.fillRect(done, bar);

    QFont f = font();
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(bar);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.setClipRect(done);
    painter.setPen(face);
    painter.drawText(inner, Qt::AlignCenter, text);
}
