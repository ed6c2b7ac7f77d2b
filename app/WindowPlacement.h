// Where the tool's windows appear. Positions count the window manager's frame
// (title bar and borders), which a window not yet shown does not know: the
// frame of a window already on the screen stands in for it.
#pragma once

#include <Qt>

class QRect;
class QWidget;

class WindowPlacement {
  public:
    // In the middle of the screen the window's owner is on.
    static void CentreOnScreen(QWidget* window);

    // Near the main window but clear of `keepVisible` (global coordinates):
    // beside the main window or above or below it when the screen has room,
    // else over the part of the main window below `keepVisible`.
    static void PlaceClearOf(QWidget* window, QWidget* mainWindow, const QRect& keepVisible);

    // Just under `owner` (above it when the screen has no room below), so
    // that both can be read.
    static void PlaceUnder(QWidget* window, QWidget* owner);

    // The window a message or notice belongs over: the topmost of the
    // program's windows that is up now (a stay-on-top window first, then a
    // modal dialog, then the active window), else `fallback`.
    static QWidget* Foremost(QWidget* fallback);

    // The window flags of the tool's dialogs: a title bar with a close box
    // (none for `closeBox` false) and neither minimise nor maximise button.
    // X11 window managers read this from the Motif hints and the fixed size;
    // openbox still draws both buttons on every window (its maximise does
    // nothing on a fixed size, its minimise takes the main window along).
    static Qt::WindowFlags DialogFlags(Qt::WindowFlags extra = {}, bool closeBox = true);
};
