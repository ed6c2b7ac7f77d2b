#include "ConfigDlg.h"
#include "DialogButtons.h"
#include "UpdownNumberEdit.h"
#include "WindowPlacement.h"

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
// The dialog's client area.
constexpr int DialogWidth = 468;
constexpr int DialogHeight = 249;

QFrame* CreamPanel(QWidget* page) {
    auto* panel = new QFrame(page);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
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

std::vector<std::string> Items(const QComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i)
        items.push_back(box->itemText(i).toStdString());
    return items;
}

// What the list reads back: the item its edit field names, -1 for a text
// that names none.
int ReadBack(const QComboBox* box) {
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
    auto* left = new QFormLayout;
    left->addRow(QStringLiteral("マイコン"), CBSelCPU);
    left->addRow(QStringLiteral("ROMサイズ"), CBRomSize);
    left->addRow(QStringLiteral("入力周波数"), freqRow);
    auto* right = new QFormLayout;
    right->addRow(QStringLiteral("逓倍比１"), EdTeibai1);
    right->addRow(QStringLiteral("逓倍比２"), EdTeibai2);
    right->addRow(QStringLiteral("通信スピード"), EdSpeed);
    right->addRow(QStringLiteral("リセット後の待ち時間"), EdResTime);
    for (QFormLayout* form : {left, right}) {
        form->setVerticalSpacing(8);
        form->setHorizontalSpacing(8);
    }
    auto* page1 = new QHBoxLayout(panel1);
    page1->setContentsMargins(10, 8, 10, 8);
    page1->setSpacing(14);
    page1->addLayout(left);
    page1->addLayout(right);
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
    // shares); a number outside gets a short message just under the field,
    // over whatever lies there. The arrows keep within the range.
    numbersPanel_ = panel1;
    const std::pair<TUpdownNumberEdit*, TNumberSetting> fields[] = {
        {EdFreq, TNumberSetting::Freq},           {EdTeibai1, TNumberSetting::Teibai1},
        {EdTeibai2, TNumberSetting::Teibai2},     {EdSpeed, TNumberSetting::BPSspeed},
        {EdResTime, TNumberSetting::ResWaitTime},
    };
    for (const auto& [edit, field] : fields) {
        const TNumberRange& range = NumberRangeOf(field);
        edit->SetRange(range.min, range.max);
        if (!range.only.empty()) edit->SetSteps(std::vector<double>(range.only.begin(), range.only.end()));
        auto* note = new QLabel(panel1);
        note->setObjectName(edit->objectName() + QStringLiteral("Note"));
        note->setFrameStyle(QFrame::Box | QFrame::Plain);
        note->setAutoFillBackground(true);
        QPalette p = note->palette();
        p.setColor(QPalette::Window, QColor(255, 255, 225));
        p.setColor(QPalette::WindowText, QColor(192, 0, 0));
        note->setPalette(p);
        note->setMargin(2);
        note->hide();
        numbers_.push_back({edit, field, note});
        const NumberField n = numbers_.back();
        connect(edit, &TUpdownNumberEdit::textChanged, this, [this, n] { CheckNumber(n); });
    }
}

bool TConfigDlg::CheckNumber(const NumberField& n) {
    const std::string problem = ConfigNumberProblem(n.field, n.edit->Value());
    if (problem.empty()) {
        n.note->hide();
        return true;
    }
    n.note->setText(QString::fromStdString(problem));
    n.note->adjustSize();
    QPoint at = n.edit->mapTo(numbersPanel_, QPoint(0, n.edit->height() - 1));
    const int room = numbersPanel_->width() - n.note->width() - 2;
    if (at.x() > room) at.setX(room > 0 ? room : 0);
    n.note->move(at);
    n.note->show();
    n.note->raise();
    return false;
}

QLabel* TConfigDlg::NoteOf(const TUpdownNumberEdit* edit) const {
    for (const NumberField& n : numbers_)
        if (n.edit == edit) return n.note;
    return nullptr;
}

void TConfigDlg::accept() {
    TUpdownNumberEdit* firstRefused = nullptr;
    for (const NumberField& n : numbers_)
        if (!CheckNumber(n) && !firstRefused) firstRefused = n.edit;
    if (firstRefused) {
        PageControl1->setCurrentWidget(TabSheet1);
        firstRefused->setFocus();
        firstRefused->selectAll();
        return;
    }
    QDialog::accept();
}

void TConfigDlg::CBSelCPUChange() {}

void TConfigDlg::Fill(const TConfigDialogFields& f) {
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
    if (f.romSizeIndex < 0 || f.romSizeIndex >= CBRomSize->count()) CBRomSize->setEditText(QString());
}

TConfigDialogFields TConfigDlg::Fields() const {
    TConfigDialogFields f;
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
    f.cpuIndex = ReadBack(CBSelCPU);
    f.romSizeIndex = ReadBack(CBRomSize);
    return f;
}
