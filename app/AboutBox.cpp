#include "AboutBox.h"
#include "ProgramIcon.h"
#include "WindowPlacement.h"

#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    setWindowFlags(WindowPlacement::DialogFlags());

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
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
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FormCreate();
}

QString TAboutBox::GetProductVersion() {
#ifdef ZK4_VERSION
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
