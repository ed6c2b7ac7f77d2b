// While an update runs, the main window takes no input of its own: clicks,
// keys, shortcuts, the wheel, context menus and drops meant for its controls
// and menus are held back rather than the widgets disabled, so that the step
// title, the gauge and the log stay readable and the dialogs the window owns
// (the result, the notices) stay usable. Installed on the application, it
// sees every widget's events first.
#pragma once

#include <QObject>

class QWidget;

class TWindowInputHold : public QObject {
  public:
    explicit TWindowInputHold(QWidget& window) : window_(window) {}

    bool Held() const { return held_; }
    void SetHeld(bool held) { held_ = held; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget& window_;
    bool held_ = false;
};
