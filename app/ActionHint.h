// A menu item's or tool button's hint.
#pragma once

#include <QAction>
#include <QString>

// A hint "short|long": the short part is the tool tip, the long part goes to
// the status bar; a hint without a bar is both.
inline void SetActionHint(QAction* action, const QString& hint) {
    const int bar = hint.indexOf(QLatin1Char('|'));
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}
