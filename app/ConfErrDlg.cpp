/*
 * Builds a fixed-size dialog with one check box for the re-write mode and a read-only text on when
 * to tick it. The choice is left in the public CBReWrite; nothing here stores it or acts on it.
 */
#include "ConfErrDlg.h"
#include "DialogButtons.h"
#include "JapaneseFonts.h"
#include "WindowPlacement.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TConfErrDlg::TConfErrDlg(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("ConfErrDlg"));
    setWindowTitle(QStringLiteral("書き込みエラー時の設定"));
    setWindowFlags(WindowPlacement::DialogFlags());

    CBReWrite = new QCheckBox(QStringLiteral("再書き込みを行う"), this);
    CBReWrite->setObjectName(QStringLiteral("CBReWrite"));
    // A palette is a value: the copy is changed and set back, so only this check box turns blue.
    QPalette blue = CBReWrite->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    CBReWrite->setPalette(blue);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFont(JapaneseFonts::Gothic(13));
    QPalette face = Memo1->palette();
    // A text edit paints its background with Base; giving it the button colour makes the memo look
    // like part of the dialog and not like a field to type in.
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    Memo1->setPalette(face);
    Memo1->setPlainText(QStringLiteral("書き込みに失敗した場合\n"
                                       "　・上のチェックボックスにチェックをいれる\n"
                                       "　・R/Wの電源を入れ直す\n"
                                       "　・再度書き込みを行う\n"
                                       "\n"
                                       "ベリファイに失敗した場合\n"
                                       "　・上のチェックボックスにチェックをいれない\n"
                                       "　・R/Wの電源を入れ直す\n"
                                       "　・再度書き込みを行う"));
    Memo1->setMinimumSize(380, 170);

    QHBoxLayout* buttons = MakeOkCancelRow(this, QStringLiteral("設定"), OKBtn, CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CBReWrite);
    layout->addWidget(Memo1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
