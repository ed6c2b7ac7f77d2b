// "環境設定": the programming settings for the current run, on two pages.
#pragma once

#include "ConfigDialogLogic.h"

#include <QDialog>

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

    void Fill(const TConfigDialogFields& fields);
    TConfigDialogFields Fields() const;

    void CBSelCPUChange();

    // The message next to a numeric field that holds a number its setting
    // cannot take; nullptr for a field that is not a numeric edit.
    QLabel* NoteOf(const TUpdownNumberEdit* edit) const;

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

  public slots:
    // OK with a number that does not fit its setting keeps the dialog open.
    void accept() override;

  private:
    struct NumberField {
        TUpdownNumberEdit* edit;
        TNumberSetting field;
        QLabel* note;
    };
    // Shows or hides the field's message; true when its number fits.
    bool CheckNumber(const NumberField& n);

    QWidget* numbersPanel_ = nullptr;
    std::vector<NumberField> numbers_;
};
