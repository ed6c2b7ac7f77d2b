/*
 * Swallows input events by returning true from the filter while the hold is on; other events go on
 * to the base class.
 */
#include "WindowInputHold.h"

#include <QEvent>
#include <QWidget>

bool TWindowInputHold::eventFilter(QObject* watched, QEvent* event) {
    // The widget check makes the static_cast below valid.
    if (!held_ || !watched->isWidgetType()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
        // A dialog owned by the main window is its own window(), so its events pass.
        if (static_cast<QWidget*>(watched)->window() == &window_) return true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
