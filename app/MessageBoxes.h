// The core's message boxes as modal Qt message boxes. Each opens over the
// window that is up at that moment (the scan's stay-on-top progress window
// included), never under it, and takes the keyboard.
#pragma once

#include "People.h"

class QMessageBox;
class QWidget;

class MessageBoxes : public IMessageBoxes {
  public:
    explicit MessageBoxes(QWidget* owner);

    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;

    // Shows `box` modally over the foremost window and returns when it is answered.
    static void Run(QMessageBox& box);

  private:
    QWidget* owner_;
};
