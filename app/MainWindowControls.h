// The main window's controls, by their names: the tool bar with the update
// button and the address box above, the step title, the gauge and the log
// pane below, and the status bar's notice that the program closes when the
// step ends. Laid out only: the window wires them to what they do.
#pragma once

class QAction;
class QFrame;
class QLabel;
class QMainWindow;
class QPlainTextEdit;
class QToolBar;
class TCGauge;

struct TMainWindowControls {
    // The space between the status bar's right-hand notice and the window's edge.
    static constexpr int StatusBarMargin = 8;

    // Makes the controls in `window`'s client area and status bar.
    void BuildControls(QMainWindow& window);

    QFrame* Panel3 = nullptr;
    QFrame* Panel2 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QAction* TB_Write = nullptr;
    QLabel* STAddr = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* STTitle = nullptr;
    QFrame* Panel4 = nullptr;
    TCGauge* CGauge1 = nullptr;
    QPlainTextEdit* SPTMemo = nullptr;
    // "the program closes when the step ends", after a close asked for mid-run.
    QLabel* ClosingNotice = nullptr;
};
