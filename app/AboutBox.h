// The version box: product name and version.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutBox(QWidget* owner);

    // The product version of this build; empty when the build carries none.
    static QString GetProductVersion();

    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QPushButton* OKButton;
    QLabel* RecordPath; // where the update record is kept

    void SetRecordPath(const QString& path);

  private:
    void FormCreate();
};
