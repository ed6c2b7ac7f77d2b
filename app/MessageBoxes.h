// The core's message boxes as modal Qt message boxes over the main window.
#pragma once

#include "People.h"

class QWidget;

class MessageBoxes : public IMessageBoxes {
  public:
    explicit MessageBoxes(QWidget* owner);

    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;

  private:
    QWidget* owner_;
};
