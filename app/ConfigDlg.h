// "環境設定": the programming settings for the current run, on two pages.
#pragma once

#include "ConfigDialogLogic.h"

#include <QDialog>

#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TUpdownNumberEdit;

class TConfigDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TConfigDlg(QWidget* owner);
    ~TConfigDlg() override;

    void Fill(const TConfigDialogFields& fields);
    TConfigDialogFields Fields() const;

    void CBSelCPUChange();

    // The numeric field that NumberNote speaks of; nullptr while every
    // number fits.
    TUpdownNumberEdit* FieldOfNote() const;

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QComboBox* CBSelCPU;
    QComboBox* CBRomSize;
    TUpdownNumberEdit* EdFreq;
    TUpdownNumberEdit* EdTeibai1;
    TUpdownNumberEdit* EdTeibai2;
    TUpdownNumberEdit* EdSpeed;
    TUpdownNumberEdit* EdResTime;
    QGroupBox* RGProgSpeed;
    QButtonGroup* RGProgSpeedItems;
    QCheckBox* CBDispDebugInfo;
    QCheckBox* CBDispTxInfo;
    QCheckBox* CBDispRecInfo;
    QCheckBox* CBInit;
    QCheckBox* CBInitScanMode;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // The row under the numeric fields that names a number its setting
    // cannot take: the field the person is in, else the first such field.
    QLabel* NumberNote;

  public slots:
    // OK with a number that does not fit its setting keeps the dialog open.
    void accept() override;

  private:
    struct NumberField {
        TUpdownNumberEdit* edit;
        TNumberSetting field;
        QLabel* caption;
    };
    std::string ProblemOf(const NumberField& n) const;
    // Marks the fields whose numbers do not fit and names one of them in
    // NumberNote; true when every number fits.
    bool CheckNumbers();

    std::vector<NumberField> numbers_;
    TUpdownNumberEdit* noted_ = nullptr;
    QMetaObject::Connection focusWatch_;
};
