// What the Windows program carries besides its code, checked where it is
// made: the program file's icon against the window icon's drawing, and Qt's
// own texts in Japanese.
#include "ProgramIcon.h"
#include "QtTranslations.h"
#include "WidgetTestSupport.h"

#include <QBuffer>
#include <QDialogButtonBox>
#include <QFile>
#include <QImageReader>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {
QImage Straight(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Every image of an .ico file, as Qt's icon reader decodes them.
QList<QImage> IconImages(const QByteArray& ico) {
    QByteArray data = ico;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    QList<QImage> images;
    for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i) images << Straight(reader.read());
    return images;
}
} // namespace

// The icon file the Windows build embeds is made by zk4_mkicon and kept in
// the source tree; a changed drawing without a new file fails here. Decoding
// it with Qt's own icon reader also checks the file's layout (row order,
// transparency mask, the 256-pixel PNG).
TEST(WindowsIcon, TheProgramFilesIconIsTheWindowIconsDrawing) {
    TestApp();
    QFile file(QStringLiteral(ZK4_SOURCE_DIR "/resources/windows/zk4update.ico"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "resources/windows/zk4update.ico is missing";
    const QList<QImage> stored = IconImages(file.readAll());
    const QList<QImage> drawn = IconImages(ProgramIcon::WindowsIconFile());
    const int sizes[] = {16, 24, 32, 48, 256};
    ASSERT_EQ(drawn.size(), 5);
    ASSERT_EQ(stored.size(), drawn.size())
        << "run build/app/tools/zk4_mkicon resources/windows/zk4update.ico after changing the drawing";
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(sizes[i]);
        const QImage picture = Straight(ProgramIcon::Picture(sizes[i]));
        EXPECT_EQ(drawn[i].size(), picture.size());
        EXPECT_TRUE(drawn[i] == picture) << "the icon file's image is the drawing, transparency included";
        EXPECT_TRUE(stored[i] == picture)
            << "run build/app/tools/zk4_mkicon resources/windows/zk4update.ico after changing the drawing";
    }
    // The corners are transparent and the chip is not.
    const QImage big = drawn[4];
    EXPECT_EQ(qAlpha(big.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(big.pixel(128, 160)), 255);
}

TEST(QtTranslations, QtsOwnButtonsSpeakJapanese) {
    QApplication& app = TestApp();
    const QString loaded = QtTranslations::Install(app);
    ASSERT_FALSE(loaded.isEmpty()) << "qtbase_ja.qm not found in " << QtTranslations::SearchFolders().join(u' ').toStdString();
    EXPECT_TRUE(loaded.endsWith(QLatin1String("qtbase_ja.qm"))) << loaded.toStdString();

    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));

    // The other tests see Qt as it was.
    for (QTranslator* t : app.findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}
