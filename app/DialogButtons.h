// The OK/Cancel row at the bottom of the settings dialogs.
#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;

// Makes the two buttons (named OKBtn and CancelBtn, OK the default) wired to
// accept and reject, right-aligned in the returned row.
QHBoxLayout* MakeOkCancelRow(QDialog* dialog, const QString& okText, QPushButton*& ok, QPushButton*& cancel);
