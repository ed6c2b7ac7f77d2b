#include "MainWindowControls.h"
#include "ActionHint.h"
#include "CGauge.h"
#include "JapaneseFonts.h"
#include "ProgramIcon.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Client area of the window.
constexpr int ClientWidth = 499;
// Includes the status bar, which is why its height is subtracted at the end of BuildControls.
constexpr int ClientHeight = 307;
constexpr int TopPanelHeight = 30;
constexpr int MemoHeight = 211;
} // namespace

void TMainWindowControls::BuildControls(QMainWindow& window) {
    auto* client = new QWidget(&window);
    client->setObjectName(QStringLiteral("Client"));
    window.setCentralWidget(client);
    QPalette face = client->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));

    Panel3 = new QFrame(client);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(TopPanelHeight);
    Panel2 = new QFrame(Panel3);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    ToolBar1 = new QToolBar(Panel2);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(20, 20));
    ToolBar1->setMovable(false);
    TB_Write = ToolBar1->addAction(ProgramIcon::UpdateButton(), QStringLiteral("ファームアップデート"));
    TB_Write->setObjectName(QStringLiteral("TB_Write"));
    SetActionHint(TB_Write, QStringLiteral("ファームアップデート"));
    if (QWidget* button = ToolBar1->widgetForAction(TB_Write))
        button->setObjectName(QStringLiteral("TB_WriteButton"));
    ToolBar1->addSeparator();
    auto* stripLayout = new QHBoxLayout(Panel2);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->addWidget(ToolBar1);

    STAddr = new QLabel(Panel3);
    STAddr->setObjectName(QStringLiteral("STAddr"));
    STAddr->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    STAddr->setMinimumWidth(120);
    auto* topLayout = new QHBoxLayout(Panel3);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(Panel2);
    topLayout->addStretch();
    topLayout->addWidget(STAddr);

    Panel1 = new QFrame(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    STTitle = new QLabel(Panel1);
    STTitle->setObjectName(QStringLiteral("STTitle"));
    STTitle->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    STTitle->setFixedSize(177, 28);
    STTitle->setFont(JapaneseFonts::Mincho(24));
    STTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel4 = new QFrame(Panel1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedSize(279, 28);
    CGauge1 = new TCGauge(Panel4);
    CGauge1->setObjectName(QStringLiteral("CGauge1"));
    auto* gaugeLayout = new QHBoxLayout(Panel4);
    gaugeLayout->setContentsMargins(0, 0, 0, 0);
    gaugeLayout->addWidget(CGauge1);

    SPTMemo = new QPlainTextEdit(Panel1);
    SPTMemo->setObjectName(QStringLiteral("SPTMemo"));
    SPTMemo->setReadOnly(true);
    SPTMemo->setFixedHeight(MemoHeight);
    SPTMemo->setFont(JapaneseFonts::Mincho(13));
    SPTMemo->setPalette(face);
    // Long lines (the advice after a failed write) wrap rather than run out
    // of sight; the Japanese texts have no blanks to break at.
    SPTMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    SPTMemo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    SPTMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SPTMemo->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(8, 0, 8, 0);
    titleRow->setSpacing(12);
    titleRow->addWidget(STTitle);
    titleRow->addWidget(Panel4);
    titleRow->addStretch();
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 6, 0, 0);
    panelLayout->setSpacing(6);
    panelLayout->addLayout(titleRow);
    panelLayout->addStretch();
    panelLayout->addWidget(SPTMemo);

    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    clientLayout->addWidget(Panel3);
    clientLayout->addWidget(Panel1, 1);

    window.statusBar()->setObjectName(QStringLiteral("StatusBar"));
    window.statusBar()->setSizeGripEnabled(false);
    // A permanent part of the status bar: the hints under the pointer do not
    // replace it.
    ClosingNotice = new QLabel(window.statusBar());
    ClosingNotice->setObjectName(QStringLiteral("ClosingNotice"));
    QPalette red = ClosingNotice->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    ClosingNotice->setPalette(red);
    // Clear of the window's right edge, as the hints are of its left one.
    ClosingNotice->setContentsMargins(4, 0, StatusBarMargin, 0);
    window.statusBar()->addPermanentWidget(ClosingNotice);
    ClosingNotice->hide();

    window.setContextMenuPolicy(Qt::CustomContextMenu);
    client->setMinimumSize(ClientWidth, ClientHeight - window.statusBar()->sizeHint().height());
}
