// "環境設定": the programming settings for the current run, on two pages.
#pragma once

#include "ConfigDialogLogic.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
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
};
