#include "WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <vector>

namespace {
constexpr int Gap = 8;

QMargins MarginsOf(const QWidget* w) {
    const QRect f = w->frameGeometry();
    const QRect g = w->geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

// The frame the window has or will have: its own once it is on the screen,
// else that of a window of the program that is (the window manager draws
// the same title bar and borders round each).
QMargins FrameMargins(QWidget* window) {
    if (window->isVisible()) {
        const QMargins own = MarginsOf(window);
        if (!own.isNull()) return own;
    }
    std::vector<QWidget*> others;
    if (window->parentWidget()) others.push_back(window->parentWidget()->window());
    others.push_back(QApplication::activeWindow());
    for (QWidget* w : QApplication::topLevelWidgets()) others.push_back(w);
    for (QWidget* w : others) {
        if (!w || w == window || !w->isVisible()) continue;
        const QMargins m = MarginsOf(w);
        if (!m.isNull()) return m;
    }
    return {};
}

QScreen* ScreenOf(QWidget* window) {
    QWidget* anchor = window->parentWidget() ? window->parentWidget()->window() : window;
    return anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
}

// The window's outer rectangle at its present size.
QRect FrameRect(QWidget* window) {
    window->adjustSize();
    const QMargins m = FrameMargins(window);
    return QRect(QPoint(0, 0), window->size().grownBy(m));
}

// Puts the window's frame at `topLeft`. A window not yet on the screen is
// placed by its client area, from the frame it will have: asking for the
// frame's position there is not kept by every dialog (a message box resizes
// itself as it opens, and its position then counts without the frame).
void MoveFrameTo(QWidget* window, const QPoint& topLeft) {
    if (window->isVisible()) {
        window->move(topLeft);
        return;
    }
    const QMargins m = FrameMargins(window);
    window->setGeometry(QRect(topLeft + QPoint(m.left(), m.top()), window->size()));
}

// Moves `frame` inside `area` as far as it fits.
QRect Inside(QRect frame, const QRect& area) {
    if (frame.right() > area.right()) frame.moveRight(area.right());
    if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
    if (frame.left() < area.left()) frame.moveLeft(area.left());
    if (frame.top() < area.top()) frame.moveTop(area.top());
    return frame;
}

bool StaysOnTop(const QWidget* w) { return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

bool IsShownWindow(const QWidget* w) {
    if (!w->isVisible() || w->isMinimized()) return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}
} // namespace

void WindowPlacement::CentreOnScreen(QWidget* window) {
    QScreen* screen = ScreenOf(window);
    if (!screen) return;
    QRect frame = FrameRect(window);
    frame.moveCenter(screen->availableGeometry().center());
    MoveFrameTo(window, frame.topLeft());
}

void WindowPlacement::PlaceClearOf(QWidget* window, QWidget* mainWindow, const QRect& keepVisible) {
    QScreen* screen = ScreenOf(window);
    if (!screen || !mainWindow) {
        CentreOnScreen(window);
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect main = mainWindow->frameGeometry();
    QRect frame = FrameRect(window);
    const int w = frame.width();
    const int h = frame.height();
    const int middleX = main.center().x() - w / 2;
    const int middleY = main.center().y() - h / 2;
    const QRect besideOrAround[] = {
        QRect(main.right() + 1 + Gap, middleY, w, h),  // right
        QRect(main.left() - Gap - w, middleY, w, h),   // left
        QRect(middleX, main.bottom() + 1 + Gap, w, h), // below
        QRect(middleX, main.top() - Gap - h, w, h),    // above
    };
    // First a place that leaves the whole main window in view, then one that
    // leaves at least `keepVisible`.
    for (const bool wholeWindow : {true, false}) {
        for (const QRect& candidate : besideOrAround) {
            const QRect placed = Inside(candidate, area);
            if (!placed.intersects(wholeWindow ? main : keepVisible)) {
                MoveFrameTo(window, placed.topLeft());
                return;
            }
        }
    }
    frame.moveTopLeft(QPoint(middleX, keepVisible.bottom() + 1 + Gap));
    MoveFrameTo(window, Inside(frame, area).topLeft());
}

void WindowPlacement::PlaceUnder(QWidget* window, QWidget* owner) {
    QScreen* screen = ScreenOf(window);
    if (!screen || !owner) return;
    const QRect area = screen->availableGeometry();
    const QRect above = owner->frameGeometry();
    QRect frame = FrameRect(window);
    frame.moveTopLeft(QPoint(above.center().x() - frame.width() / 2, above.bottom() + 1 + Gap));
    QRect placed = Inside(frame, area);
    if (placed.intersects(above)) {
        frame.moveBottom(above.top() - 1 - Gap);
        placed = Inside(frame, area);
    }
    MoveFrameTo(window, placed.topLeft());
}

QWidget* WindowPlacement::Foremost(QWidget* fallback) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && StaysOnTop(modal)) return modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (IsShownWindow(w) && StaysOnTop(w)) return w;
    if (modal) return modal;
    if (QWidget* active = QApplication::activeWindow(); active && IsShownWindow(active)) return active;
    return fallback;
}

Qt::WindowFlags WindowPlacement::DialogFlags(Qt::WindowFlags extra, bool closeBox) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | extra;
    if (closeBox) flags |= Qt::WindowCloseButtonHint;
    return flags;
}
