#include "ConfigDlg.h"
#include "DialogButtons.h"
#include "UpdownNumberEdit.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The pages' cream-coloured panels.
const QColor kCream(255, 251, 240);
// A number that does not fit: its message and its field's caption.
const QColor kWarning(192, 0, 0);
// The dialog's client area.
constexpr int DialogWidth = 468;
constexpr int DialogHeight = 249;

// Gives the page its layout and lets one panel fill it, so it is called once for each page: a
// widget takes only one layout. The page's controls then go into the returned panel.
QFrame* CreamPanel(QWidget* page) {
    auto* panel = new QFrame(page);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Without this the frame would not paint its own Window colour and the cream would not show.
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, kCream);
    panel->setPalette(p);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(panel);
    return panel;
}

QComboBox* EditableList(QWidget* parent, const QString& name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    // A typed text stays a text: it never becomes a new item of the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

TUpdownNumberEdit* NumberEdit(QWidget* parent, const QString& name) {
    auto* e = new TUpdownNumberEdit(parent);
    e->setObjectName(name);
    e->setMinimumWidth(96);
    return e;
}

// Copies the item texts in list order, so that a position in the result is also an index of the
// box.
std::vector<std::string> Items(const QComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i)
        items.push_back(box->itemText(i).toStdString());
    return items;
}

// What the list reads back: the item its edit field names, -1 for a text
// that names none.
int ReadBack(const QComboBox* box) {
    // Works from the text in the edit field and not from currentIndex, which can still name the
    // item chosen before the person typed over it.
    return ListIndexOfText(Items(box), box->currentText().toStdString());
}
} // namespace

TConfigDlg::TConfigDlg(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("ConfigDlg"));
    setWindowTitle(QStringLiteral("環境設定"));
    setWindowFlags(WindowPlacement::DialogFlags());

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // --- マイコン設定 ---
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    QFrame* panel1 = CreamPanel(TabSheet1);
    CBSelCPU = EditableList(panel1, QStringLiteral("CBSelCPU"));
    for (int i = 0; i < CpuListCount; ++i)
        CBSelCPU->addItem(QString::fromLatin1(CpuListItem(i)));
    connect(CBSelCPU, &QComboBox::currentIndexChanged, this, [this] { CBSelCPUChange(); });
    CBRomSize = EditableList(panel1, QStringLiteral("CBRomSize"));
    for (int i = 0; i < RomSizeCount; ++i)
        CBRomSize->addItem(QString::fromLatin1(RomSizeText(i)));
    EdFreq = NumberEdit(panel1, QStringLiteral("EdFreq"));
    EdFreq->SetFigure(2);
    EdFreq->SetFixed(true);
    EdTeibai1 = NumberEdit(panel1, QStringLiteral("EdTeibai1"));
    EdTeibai2 = NumberEdit(panel1, QStringLiteral("EdTeibai2"));
    EdSpeed = NumberEdit(panel1, QStringLiteral("EdSpeed"));
    EdResTime = NumberEdit(panel1, QStringLiteral("EdResTime"));

    auto* freqRow = new QHBoxLayout;
    freqRow->addWidget(EdFreq);
    freqRow->addWidget(new QLabel(QStringLiteral("MHz"), panel1));
    freqRow->addStretch();
    // The unit beside the wait; the field is narrower than the others for it
    // (five digits at most), so that the column keeps its width.
    auto* resTimeRow = new QHBoxLayout;
    resTimeRow->setSpacing(4);
    EdResTime->setMinimumWidth(70);
    EdResTime->setMaximumWidth(74);
    resTimeRow->addWidget(EdResTime);
    auto* resTimeUnit = new QLabel(QStringLiteral("ms"), panel1);
    resTimeUnit->setObjectName(QStringLiteral("ResTimeUnit"));
    resTimeRow->addWidget(resTimeUnit);
    resTimeRow->addStretch();
    const auto caption = [panel1](const char* text) { return new QLabel(QString::fromUtf8(text), panel1); };
    QLabel* freqLabel = caption("入力周波数");
    QLabel* teibai1Label = caption("逓倍比１");
    QLabel* teibai2Label = caption("逓倍比２");
    QLabel* speedLabel = caption("通信スピード");
    QLabel* resTimeLabel = caption("リセット後の待ち時間");
    auto* left = new QFormLayout;
    left->addRow(QStringLiteral("マイコン"), CBSelCPU);
    left->addRow(QStringLiteral("ROMサイズ"), CBRomSize);
    left->addRow(freqLabel, freqRow);
    auto* right = new QFormLayout;
    right->addRow(teibai1Label, EdTeibai1);
    right->addRow(teibai2Label, EdTeibai2);
    right->addRow(speedLabel, EdSpeed);
    right->addRow(resTimeLabel, resTimeRow);
    for (QFormLayout* form : {left, right}) {
        form->setVerticalSpacing(8);
        form->setHorizontalSpacing(8);
    }
    auto* columns = new QHBoxLayout;
    columns->setSpacing(14);
    columns->addLayout(left);
    columns->addLayout(right);

    // A number its setting cannot take is named in a row of its own under
    // the fields: the row is there from the start, so the message covers no
    // field and moves none.
    NumberNote = new QLabel(panel1);
    NumberNote->setObjectName(QStringLiteral("NumberNote"));
    QPalette warn = NumberNote->palette();
    warn.setColor(QPalette::WindowText, kWarning);
    NumberNote->setPalette(warn);
    NumberNote->setWordWrap(true);
    NumberNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    NumberNote->setFixedHeight(2 * NumberNote->fontMetrics().lineSpacing() + 2);

    auto* page1 = new QVBoxLayout(panel1);
    page1->setContentsMargins(10, 8, 10, 4);
    page1->setSpacing(2);
    page1->addLayout(columns);
    page1->addStretch();
    page1->addWidget(NumberNote);
    PageControl1->addTab(TabSheet1, QStringLiteral("マイコン設定"));

    // --- プログラム設定 ---
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    QFrame* panel2 = CreamPanel(TabSheet2);
    RGProgSpeed = new QGroupBox(QStringLiteral("R/Wスピード"), panel2);
    RGProgSpeed->setObjectName(QStringLiteral("RGProgSpeed"));
    RGProgSpeedItems = new QButtonGroup(RGProgSpeed);
    auto* speeds = new QHBoxLayout(RGProgSpeed);
    speeds->setContentsMargins(6, 2, 6, 4);
    speeds->setSpacing(4);
    for (int i = 0; i < ProgSpeedCount; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(ProgSpeedItem(i)), RGProgSpeed);
        RGProgSpeedItems->addButton(b, i);
        speeds->addWidget(b);
    }
    auto* debug = new QGroupBox(QStringLiteral("デバッグ表示"), panel2);
    CBDispDebugInfo = new QCheckBox(QStringLiteral("デバッグ用表示"), debug);
    CBDispDebugInfo->setObjectName(QStringLiteral("CBDispDebugInfo"));
    CBDispTxInfo = new QCheckBox(QStringLiteral("送信ログの表示"), debug);
    CBDispTxInfo->setObjectName(QStringLiteral("CBDispTxInfo"));
    CBDispRecInfo = new QCheckBox(QStringLiteral("受信ログの表示"), debug);
    CBDispRecInfo->setObjectName(QStringLiteral("CBDispRecInfo"));
    auto* debugLayout = new QVBoxLayout(debug);
    debugLayout->setContentsMargins(8, 2, 8, 4);
    debugLayout->setSpacing(2);
    debugLayout->addWidget(CBDispDebugInfo);
    debugLayout->addWidget(CBDispTxInfo);
    debugLayout->addWidget(CBDispRecInfo);
    auto* boot = new QGroupBox(QStringLiteral("User　Bootモード時"), panel2);
    CBInit = new QCheckBox(QStringLiteral("初期化"), boot);
    CBInit->setObjectName(QStringLiteral("CBInit"));
    CBInitScanMode = new QCheckBox(QStringLiteral("初期化（ScanMode　M515PC）"), boot);
    CBInitScanMode->setObjectName(QStringLiteral("CBInitScanMode"));
    auto* bootLayout = new QVBoxLayout(boot);
    bootLayout->setContentsMargins(8, 2, 8, 4);
    bootLayout->setSpacing(2);
    bootLayout->addWidget(CBInit);
    bootLayout->addWidget(CBInitScanMode);
    bootLayout->addStretch();
    auto* groups = new QHBoxLayout;
    groups->addWidget(debug);
    groups->addWidget(boot);
    auto* page2 = new QVBoxLayout(panel2);
    page2->setContentsMargins(6, 6, 6, 6);
    page2->setSpacing(6);
    page2->addWidget(RGProgSpeed);
    page2->addLayout(groups);
    PageControl1->addTab(TabSheet2, QStringLiteral("プログラム設定"));

    QHBoxLayout* buttons = MakeOkCancelRow(this, QStringLiteral("OK"), OKBtn, CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    setFixedSize(DialogWidth, DialogHeight);

    // The numbers each field's setting can take (the table every entry point
    // shares), checked as they are typed. The arrows keep within the range.
    const NumberField fields[] = {
        {EdFreq, TNumberSetting::Freq, freqLabel},
        {EdTeibai1, TNumberSetting::Teibai1, teibai1Label},
        {EdTeibai2, TNumberSetting::Teibai2, teibai2Label},
        {EdSpeed, TNumberSetting::BPSspeed, speedLabel},
        {EdResTime, TNumberSetting::ResWaitTime, resTimeLabel},
    };
    for (const NumberField& n : fields) {
        const TNumberRange& range = NumberRangeOf(n.field);
        n.edit->SetRange(range.min, range.max);
        if (!range.only.empty()) n.edit->SetSteps(std::vector<double>(range.only.begin(), range.only.end()));
        numbers_.push_back(n);
        connect(n.edit, &TUpdownNumberEdit::textChanged, this, [this] { CheckNumbers(); });
    }
    // The message follows the field the person is in.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this] { CheckNumbers(); });
}

// Qt would drop this connection by itself only in QObject's destructor, which is too late:
// numbers_ is destroyed before the child widgets are, and CheckNumbers would walk through it.
TConfigDlg::~TConfigDlg() {
    // The fields lose the focus while the dialog's widgets are taken down,
    // after this dialog's own members are gone.
    disconnect(focusWatch_);
}

// Asks the shared rule about the number the field holds now; nothing is remembered between calls.
// An empty text means that the number fits.
std::string TConfigDlg::ProblemOf(const NumberField& n) const {
    return ConfigNumberProblem(n.field, n.edit->Value());
}

// One pass over numbers_ marks every caption and chooses the message. If the frequency and the
// speed are both wrong, the frequency is taken first, and the speed replaces it only when the
// speed field has the focus. With the focus on a button the message stays with the frequency.
bool TConfigDlg::CheckNumbers() {
    const NumberField* shown = nullptr;
    bool allFit = true;
    for (const NumberField& n : numbers_) {
        const bool fits = ProblemOf(n).empty();
        // A field whose number does not fit keeps its caption in the
        // message's colour until it is mended.
        QPalette p = n.caption->palette();
        // The normal colour comes from the dialog's palette and not from the caption's own, which
        // may still hold the warning colour from an earlier pass.
        p.setColor(QPalette::WindowText, fits ? palette().color(QPalette::WindowText) : kWarning);
        n.caption->setPalette(p);
        if (fits) continue;
        allFit = false;
        // A later field displaces the first one only by having the focus, and as one widget at
        // most has it, the choice is unambiguous.
        if (!shown || n.edit->hasFocus()) shown = &n;
    }
    // Set together with the note's text, so that FieldOfNote and the message speak of the same
    // field.
    noted_ = shown ? shown->edit : nullptr;
    NumberNote->setText(shown ? shown->caption->text() + QStringLiteral("：") + QString::fromStdString(ProblemOf(*shown))
                              : QString());
    return allFit;
}

// Answers from the last run of CheckNumbers and checks nothing itself.
TUpdownNumberEdit* TConfigDlg::FieldOfNote() const {
    return noted_;
}

// Every way of accepting the dialog ends here. The field it goes to is the first misfit in table
// order, whichever has the focus: with the frequency and the speed both wrong and the person in
// the speed field, the frequency is selected.
void TConfigDlg::accept() {
    TUpdownNumberEdit* firstRefused = nullptr;
    CheckNumbers();
    for (const NumberField& n : numbers_)
        if (!ProblemOf(n).empty() && !firstRefused) firstRefused = n.edit;
    if (firstRefused) {
        // The numeric fields are all on the first page, and a field on a hidden page cannot take
        // the focus, so the page is changed first.
        PageControl1->setCurrentWidget(TabSheet1);
        // The move of the focus also runs CheckNumbers through focusChanged, which brings the note
        // to this field.
        firstRefused->setFocus();
        firstRefused->selectAll();
        return;
    }
    QDialog::accept();
}

void TConfigDlg::CBSelCPUChange() {}

void TConfigDlg::Fill(const TConfigDialogFields& f) {
    // button() gives null for an index that no speed has; the choice made before then stays as it
    // is.
    if (QAbstractButton* b = RGProgSpeedItems->button(f.progSpeedIndex)) b->setChecked(true);
    CBDispDebugInfo->setChecked(f.dispDebugInfo);
    CBDispTxInfo->setChecked(f.dispTxInfo);
    CBDispRecInfo->setChecked(f.dispRecInfo);
    EdFreq->SetValue(f.freq);
    EdTeibai1->SetValue(f.teibai1);
    EdTeibai2->SetValue(f.teibai2);
    EdSpeed->SetValue(f.speed);
    EdResTime->SetValue(f.resTime);
    CBInit->setChecked(f.init);
    CBInitScanMode->setChecked(f.initScanMode);
    CBSelCPU->setCurrentIndex(f.cpuIndex);
    CBRomSize->setCurrentIndex(f.romSizeIndex);
    // An index outside the list names no ROM size, so the edit field is emptied too: Fields reads
    // that text, and a leftover one would come back as a real size.
    if (f.romSizeIndex < 0 || f.romSizeIndex >= CBRomSize->count()) CBRomSize->setEditText(QString());
}

// Reads the widgets as they stand, without a check. The numbers are known to fit only once the
// dialog has been accepted; after a cancel they may be anything the fields can hold.
TConfigDialogFields TConfigDlg::Fields() const {
    TConfigDialogFields f;
    // checkedId is -1 while no speed is chosen.
    f.progSpeedIndex = RGProgSpeedItems->checkedId();
    f.dispDebugInfo = CBDispDebugInfo->isChecked();
    f.dispTxInfo = CBDispTxInfo->isChecked();
    f.dispRecInfo = CBDispRecInfo->isChecked();
    f.freq = EdFreq->Value();
    f.teibai1 = EdTeibai1->Value();
    f.teibai2 = EdTeibai2->Value();
    f.speed = EdSpeed->Value();
    f.resTime = EdResTime->Value();
    f.init = CBInit->isChecked();
    f.initScanMode = CBInitScanMode->isChecked();
    // Either list can give -1 here, since its text may be typed freely.
    f.cpuIndex = ReadBack(CBSelCPU);
    f.romSizeIndex = ReadBack(CBRomSize);
    return f;
}
