// Where the tool's dialogs appear: in the middle of the screen the main
// window is on, whatever the main window's own position.
#pragma once

class QWidget;

class WindowPlacement {
  public:
    static void CentreOnScreen(QWidget* window);
};
