// "COMポートの設定": chooses the port the controller works on.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QComboBox;
class QPushButton;
class IComPortSource;

class TPortSetDlg : public QDialog {
    Q_OBJECT
  public:
    TPortSetDlg(IComPortSource& ports, std::function<void(QWidget*)> deviceManager, QWidget* owner);

    // Lists the present ports by name and shows `currentPort` ("COM3"), also
    // when it is not present.
    void Bind(const std::string& currentPort);
    std::string ChosenPort() const;

    QComboBox* ComComboBox1;
    QPushButton* BTCheckPort;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

  private:
    IComPortSource& ports_;
    std::function<void(QWidget*)> deviceManager_;
};
