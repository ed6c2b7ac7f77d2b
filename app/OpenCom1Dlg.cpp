/*
 * Lets the person pick a serial port at start-up and hands the choice back as a plain result. Run
 * drives it: Fill loads the setup into the widgets, exec shows the dialog modally, and Result
 * reads the widgets back. The list selection is the state the rest depends on; the caption
 * STComPort follows it through LBComPortClick, and code that blocks the list's signals must keep
 * the caption right itself. While the dialog is open, a device change rebuilds the list and drops
 * the selection, which OKBtnClick makes up for.
 */
#include "OpenCom1Dlg.h"
#include "ConfErrDlg.h"
#include "EnumCom.h"
#include "JapaneseFonts.h"
#include "SerialDeviceWatcher.h"
#include "WindowPlacement.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The list box keeps its entries sorted by text, letter case aside, in the
// order the start-up connection preselects by.
bool EntryBefore(const std::string& a, const std::string& b) { return PortEntryBefore(a, b); }

// The position in this table is also the button's id in RGComSpeedItems, so it is the number that
// travels as comSpeedItem: 0 is 9600bps, 3 is 115.2kbps. Reordering the texts changes what a given
// number means.
const char* const kComSpeedItems[] = {"9600bps", "19.2kbps", "38.4kbps", "115.2kbps"};
} // namespace

// The source of ports is kept by reference and must outlive the dialog. Every widget gets a parent
// here or through its layout, so Qt deletes them with the dialog and no destructor is needed.
TOpenCom1Dlg::TOpenCom1Dlg(IComPortSource& ports, std::function<void(QWidget*)> deviceManager, QWidget* owner)
    : QDialog(owner), ports_(ports), deviceManager_(std::move(deviceManager)) {
    setObjectName(QStringLiteral("OpenCom1Dlg"));
    setWindowTitle(QStringLiteral("ダイアログ"));
    setWindowFlags(WindowPlacement::DialogFlags());

    Label1 = new QLabel(QStringLiteral("COMポート"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The text is a placeholder that stands until an entry is selected.
    STComPort = new QLabel(QStringLiteral("COM11"), this);
    STComPort->setObjectName(QStringLiteral("STComPort"));
    STComPort->setAlignment(Qt::AlignCenter);
    STComPort->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    STComPort->setMinimumHeight(24);

    LBComPort = new QListWidget(this);
    LBComPort->setObjectName(QStringLiteral("LBComPort"));
    LBComPort->setSelectionMode(QAbstractItemView::SingleSelection);
    LBComPort->setMinimumSize(360, 140);
    // Both objects need the filter: Qt delivers an item view's mouse events to its viewport, but
    // key presses to the list itself.
    LBComPort->viewport()->installEventFilter(this);
    LBComPort->installEventFilter(this);
    // Both signals lead to the same handler. The selection signal covers the arrow keys and
    // selections made by code; the click signal covers a click on the entry already selected,
    // which changes no selection. A click that does both merely sets the same caption twice.
    connect(LBComPort, &QListWidget::itemClicked, this, [this] { LBComPortClick(); });
    connect(LBComPort, &QListWidget::itemSelectionChanged, this, [this] { LBComPortClick(); });

    RGComSpeed = new QGroupBox(this);
    RGComSpeed->setObjectName(QStringLiteral("RGComSpeed"));
    RGComSpeedItems = new QButtonGroup(RGComSpeed);
    auto* speedLayout = new QHBoxLayout(RGComSpeed);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(kComSpeedItems[i]), RGComSpeed);
        RGComSpeedItems->addButton(b, i);
        speedLayout->addWidget(b);
    }
    // Hidden, the group still carries a value: Fill checks one of its buttons and Result reads it
    // back.
    RGComSpeed->hide();

    CBAutoCheck = new QCheckBox(QStringLiteral("Auto Check"), this);
    CBAutoCheck->setObjectName(QStringLiteral("CBAutoCheck"));
    Button1 = new QPushButton(QStringLiteral("ポートの確認..."), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    MnBtErr = new QPushButton(QStringLiteral("再書込み設定..."), this);
    MnBtErr->setObjectName(QStringLiteral("MnBtErr"));
    StaticText1 = new QLabel(QStringLiteral("書込スピード"), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    CB_WrSpeed = new QComboBox(this);
    CB_WrSpeed->setObjectName(QStringLiteral("CB_WrSpeed"));
    OKBtn = new QPushButton(QStringLiteral("Open"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    connect(Button1, &QPushButton::clicked, this, &TOpenCom1Dlg::Button1Click);
    connect(MnBtErr, &QPushButton::clicked, this, &TOpenCom1Dlg::MnBtErrClick);
    connect(OKBtn, &QPushButton::clicked, this, &TOpenCom1Dlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(StaticText1);
    speedRow->addWidget(CB_WrSpeed, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(CBAutoCheck);
    side->addWidget(Button1);
    side->addWidget(MnBtErr);
    side->addStretch();
    side->addLayout(speedRow);
    auto* top = new QGridLayout;
    top->addWidget(Label1, 0, 0);
    top->addWidget(STComPort, 1, 0);
    top->addWidget(LBComPort, 2, 0);
    top->addLayout(side, 2, 1);
    top->addWidget(RGComSpeed, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // A dialog of fixed size that follows its contents: it grows when the
    // write-speed box shows and shrinks back when it hides.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Connected last, when the list that RefreshPortList rebuilds already exists. The signal can
    // arrive while exec is running, since the modal loop keeps handling events.
    watcher_ = new SerialDeviceWatcher(this);
    connect(watcher_, &SerialDeviceWatcher::devicesChanged, this, &TOpenCom1Dlg::RefreshPortList);
}

// Replaces the whole list and leaves nothing selected, so a caller that wants a selection must
// make it afterwards. The sort is stable: entries that compare equal keep the order they came in.
void TOpenCom1Dlg::SetEntries(const std::vector<std::string>& entries) {
    std::vector<std::string> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(), EntryBefore);
    // Clearing and refilling would otherwise send selection signals from a half-built list.
    const QSignalBlocker block(LBComPort);
    LBComPort->clear();
    for (const auto& e : sorted)
        LBComPort->addItem(QString::fromStdString(e));
    LBComPort->setCurrentRow(-1);
    LBComPort->clearSelection();
}

// Loads every widget from the setup and hides the write-speed box again, even if an earlier
// Ctrl+double-click had shown it. A `selected` outside the entries, such as -1, leaves the list
// without a selection.
void TOpenCom1Dlg::Fill(const TOpenPortDialogSetup& setup) {
    setWindowTitle(QString::fromStdString(setup.caption));
    CBAutoCheck->setChecked(setup.autoCheck);
    CB_WrSpeed->clear();
    for (const auto& s : setup.writeSpeeds)
        CB_WrSpeed->addItem(QString::fromStdString(s));
    CB_WrSpeed->setCurrentIndex(setup.writeSpeedIndex);
    CB_WrSpeed->hide();
    StaticText1->hide();

    SetEntries(setup.entries);
    // The selection is by text: the sorted list need not keep the order the
    // ports were listed in.
    if (setup.selected >= 0 && setup.selected < int(setup.entries.size())) {
        // The index counts in the setup's order, not in rows. With entries COM3, COM10 and
        // selected 0, the wanted text is COM3; if the sort puts COM10 first, it is row 1 that gets
        // selected. Of equal texts the first row is taken.
        const QString wanted = QString::fromStdString(setup.entries[size_t(setup.selected)]);
        for (int row = 0; row < LBComPort->count(); ++row)
            if (LBComPort->item(row)->text() == wanted) {
                const QSignalBlocker block(LBComPort);
                LBComPort->setCurrentRow(row);
                break;
            }
    }
    // The row was set with the list's signals blocked, so LBComPortClick did not run and the
    // caption is set by hand.
    if (QListWidgetItem* item = SelectedEntry()) STComPort->setText(item->text());
    // button() gives null for an id that is not in the group; such a number leaves the speed
    // choice as it was.
    if (QAbstractButton* b = RGComSpeedItems->button(setup.comSpeedItem)) b->setChecked(true);
}

// Entries are returned in the order shown, and `selected` is a row of that same order, or -1. It
// must therefore be used with these entries and not with those of the setup, whose order may
// differ.
TOpenPortDialogResult TOpenCom1Dlg::Result(bool open) const {
    TOpenPortDialogResult r;
    r.open = open;
    for (int row = 0; row < LBComPort->count(); ++row)
        r.entries.push_back(LBComPort->item(row)->text().toStdString());
    const QListWidgetItem* item = SelectedEntry();
    r.selected = item ? LBComPort->row(item) : -1;
    r.autoCheck = CBAutoCheck->isChecked();
    r.rewriteMode = rewriteMode_;
    // checkedId() is negative when no button is checked; item 1, 19.2kbps, is then reported.
    r.comSpeedItem = RGComSpeedItems->checkedId() < 0 ? 1 : RGComSpeedItems->checkedId();
    return r;
}

// The result is read after any way of closing, so a cancelled dialog still reports its entries and
// settings; `open` alone tells whether the person accepted.
TOpenPortDialogResult TOpenCom1Dlg::Run(const TOpenPortDialogSetup& setup) {
    Fill(setup);
    WindowPlacement::CentreOnScreen(this);
    const bool open = exec() == QDialog::Accepted;
    return Result(open);
}

// Asks for the selected item, not the current one: a list can have a current row that is not
// selected. Null means no selection.
QListWidgetItem* TOpenCom1Dlg::SelectedEntry() const {
    const QList<QListWidgetItem*> selected = LBComPort->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TOpenCom1Dlg::LBComPortClick() {
    // A click on an empty list, or after a refresh, leaves the caption alone.
    QListWidgetItem* item = SelectedEntry();
    if (!item) return;
    STComPort->setText(item->text());
}

// Selecting row 0 sends the selection signal, so LBComPortClick updates the caption before the
// dialog closes. An empty list is accepted too, and Result then reports -1.
void TOpenCom1Dlg::OKBtnClick() {
    // Nothing selected (the list was refreshed): the start-up connection
    // takes the entry shown first. It is selected here, so that the caption
    // names the port that is scanned.
    if (!SelectedEntry() && LBComPort->count() > 0) LBComPort->setCurrentRow(0);
    accept();
}

// Toggles the write-speed label and box together, but only with Ctrl held. It is reached from the
// list's event filter and from double-clicks on the dialog itself.
void TOpenCom1Dlg::LBComPortDblClick(Qt::KeyboardModifiers modifiers) {
    if (!(modifiers & Qt::ControlModifier)) return;
    // isHidden() looks at the widget's own hidden flag, so the toggle works even before the dialog
    // is on screen, when isVisible() would be false in both states. The label's state decides for
    // both widgets.
    const bool show = StaticText1->isHidden();
    StaticText1->setVisible(show);
    CB_WrSpeed->setVisible(show);
}

void TOpenCom1Dlg::Button1Click() {
    if (deviceManager_) deviceManager_(this);
}

// Cancelling the settings leaves the mode, the check box and the title as they were. Accepting
// re-write mode clears and disables Auto Check; leaving the mode enables the box again but does
// not restore its earlier tick.
void TOpenCom1Dlg::MnBtErrClick() {
    TConfErrDlg dlg(this);
    dlg.CBReWrite->setChecked(rewriteMode_);
    // Emitted before exec, which returns only once the dialog is closed. A directly connected slot
    // runs before the dialog is shown, and the pointer is good only until this method returns, as
    // the dialog lives on the stack.
    emit confErrShown(&dlg);
    if (dlg.exec() != QDialog::Accepted) return;
    rewriteMode_ = dlg.CBReWrite->isChecked();
    if (rewriteMode_) {
        CBAutoCheck->setChecked(false);
        CBAutoCheck->setEnabled(false);
        setWindowTitle(QStringLiteral("シリアルポートのオープン［再書込みモード］"));
    } else {
        CBAutoCheck->setEnabled(true);
        setWindowTitle(QStringLiteral("シリアルポートのオープン"));
    }
}

// Lists the ports afresh and builds their texts with PortEntryText. The old selection is not
// carried over, while the caption keeps its text until an entry is selected again.
void TOpenCom1Dlg::RefreshPortList() {
    TEnumCom enumerator(ports_);
    enumerator.EnumComPorts();
    std::vector<std::string> entries;
    for (const auto& p : enumerator.Ports)
        entries.push_back(PortEntryText(p));
    SetEntries(entries);
}

// Returning true swallows the event before the list sees it; whatever is not caught here goes on
// to the base class.
bool TOpenCom1Dlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LBComPort->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            LBComPortDblClick(static_cast<QMouseEvent*>(event)->modifiers());
            return true; // a double-click neither opens nor closes anything
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            // The list would take a Ctrl+click as "deselect", and the
            // Ctrl+double-click that shows the write-speed box begins with
            // one: the selected port would be lost while the caption still
            // names it.
            if (static_cast<QMouseEvent*>(event)->modifiers() & Qt::ControlModifier) return true;
            break;
        default: break;
        }
    } else if (watched == LBComPort && event->type() == QEvent::KeyPress) {
        // Ctrl+Space would deselect the entry in the same way.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && (key->modifiers() & Qt::ControlModifier)) return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Receives double-clicks on the dialog's own surface and those its child widgets pass up
// unhandled, so the Ctrl+double-click also works outside the list.
void TOpenCom1Dlg::mouseDoubleClickEvent(QMouseEvent* event) {
    LBComPortDblClick(event->modifiers());
}
