/*
 * Builds a fixed-size dialog with the program's icon, its name, its version and the place of the
 * update record. The constructor creates the version and record labels empty and ends with
 * FormCreate, which fills in the version from GetProductVersion. The record line stays blank until
 * SetRecordPath is called. OK closes the dialog through QDialog::accept.
 */
#include "AboutBox.h"
#include "ProgramIcon.h"
#include "WindowPlacement.h"

#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>
#endif

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    setWindowFlags(WindowPlacement::DialogFlags());

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    // A name before :: is looked up among namespaces and types only, so this reaches the icon
    // maker although the member label of the same name is in scope.
    ProgramIcon->setPixmap(ProgramIcon::Make().pixmap(32, 32));
    ProductName = new QLabel(QStringLiteral("ZK4ファームウェアアップデートツール"), panel);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    Version = new QLabel(panel);
    Version->setObjectName(QStringLiteral("Version"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(14, 14, 24, 14);
    grid->setHorizontalSpacing(16);
    grid->addWidget(ProgramIcon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(ProductName, 0, 1);
    grid->addWidget(Version, 1, 1);
    RecordPath = new QLabel(panel);
    RecordPath->setObjectName(QStringLiteral("RecordPath"));
    RecordPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(RecordPath, 2, 1);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
    // The dialog follows its layout's size hint, so a long path given later to SetRecordPath
    // widens it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Comes last because it writes into Version, which must exist by then.
    FormCreate();
}

// On Windows the program file's version resource says it (its Japanese
// string table, language 0x0411 and code page 932), as Explorer shows it;
// elsewhere the build's version.
QString TAboutBox::GetProductVersion() {
#ifdef Q_OS_WIN
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        // A return equal to the buffer's size means the path was cut, a smaller one that it fits
        // with its closing zero. A path of 300 characters fills the first 260, so the buffer grows
        // to 520 and the second call returns 300.
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) return QString();
        if (n < path.size()) break;
        path.resize(path.size() * 2);
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.data(), &ignored);
    if (size == 0) return QString();
    std::vector<char> info(size_t(size) * 2 + 2);
    if (!GetFileVersionInfoW(path.data(), 0, size, info.data())) return QString();
    void* value = nullptr;
    UINT length = 0;
    // The value found points into info, so it lives only as long as that buffer; the QString
    // returned below is a copy.
    if (!VerQueryValueW(info.data(), L"\\StringFileInfo\\041103a4\\ProductVersion", &value, &length) || !value ||
        length == 0)
        return QString();
    const auto* text = static_cast<const wchar_t*>(value);
    // The length counts the closing zero when there is one.
    while (length > 0 && text[length - 1] == L'\0') --length;
    return QString::fromWCharArray(text, int(length));
#elif defined(ZK4_VERSION)
    return QStringLiteral(ZK4_VERSION);
#else
    return QString();
#endif
}

void TAboutBox::SetRecordPath(const QString& path) {
    RecordPath->setText(QStringLiteral("アップデート記録: ") + QDir::toNativeSeparators(path));
}

void TAboutBox::FormCreate() {
    Version->setText(QStringLiteral("ZK4Update   Version ") + GetProductVersion());
}
