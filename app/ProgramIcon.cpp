/*
 * Draws a chip with a downward arrow at any size and packs the drawing as Qt icons or as the bytes
 * of a Windows icon file. Chip is the one source of the picture, so a change there shows in every
 * icon. For the icon file each size is first encoded, as a bitmap or as PNG, because the directory
 * in front of the images must state their lengths and offsets.
 */
#include "ProgramIcon.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <vector>

namespace {
// Drawn into an image, which needs no window system: the Windows program
// file's icon is made from the same drawing.
QImage Chip(int size, bool arrow) {
    // A new QImage holds undefined pixels, so it must be filled before painting or the background
    // would be noise.
    QImage pm(size, size, QImage::Format_ARGB32_Premultiplied);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates are on a 32 by 32 grid and scaled by s: at size 48, s is 1.5 and the chip's
    // left edge at 7 falls on 10.5.
    const double s = size / 32.0;
    // Pins.
    p.setPen(QPen(QColor(90, 90, 90), 1.5 * s));
    // The four pins lie at 9, 14, 19 and 24 on the grid. They end at 7 and start at 25, just where
    // the body's sides are.
    for (int i = 0; i < 4; ++i) {
        const double y = (9 + i * 5) * s;
        p.drawLine(QPointF(3 * s, y), QPointF(7 * s, y));
        p.drawLine(QPointF(25 * s, y), QPointF(29 * s, y));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 48));
    p.drawRoundedRect(QRectF(7 * s, 5 * s, 18 * s, 23 * s), 2 * s, 2 * s);
    if (arrow) {
        // The outline starts at the tip, (16, 26), and runs round by the left. The shaft begins at
        // 2, above the body's top edge at 5, so the arrow seems to enter the chip.
        QPainterPath a;
        a.moveTo(16 * s, 26 * s);
        a.lineTo(9 * s, 17 * s);
        a.lineTo(13 * s, 17 * s);
        a.lineTo(13 * s, 2 * s);
        a.lineTo(19 * s, 2 * s);
        a.lineTo(19 * s, 17 * s);
        a.lineTo(23 * s, 17 * s);
        a.closeSubpath();
        p.setBrush(QColor(0, 120, 255));
        p.setPen(QPen(Qt::white, 1.2 * s));
        p.drawPath(a);
    }
    return pm;
}

// Low byte first, as icon files need on any machine: 40 becomes 28 00 in hex. Put32 builds on this
// by writing the low half first.
void Put16(QByteArray& out, int v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void Put32(QByteArray& out, quint32 v) {
    Put16(out, int(v & 0xFFFF));
    Put16(out, int(v >> 16));
}

// One icon image in the bitmap form: a BITMAPINFOHEADER of twice the height,
// the colour rows bottom-up (BGRA), then the 1-bit mask rows (set: transparent).
QByteArray BitmapEntry(const QImage& picture) {
    // The drawing has its colours multiplied by alpha; this form has them plain, as the icon's
    // BGRA pixels need. Without it, half-transparent edges would come out too dark.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int size = image.width();
    QByteArray out;
    Put32(out, 40);
    Put32(out, quint32(size));
    Put32(out, quint32(size * 2));
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0); // BI_RGB
    // Mask rows are padded to whole 32-bit words: 16 pixels take 4 bytes, 48 pixels take 8. At
    // size 16 the image data is 1024 bytes of colour and 64 of mask, 1088 in all.
    const int maskStride = ((size + 31) / 32) * 4;
    Put32(out, quint32(size * size * 4 + maskStride * size));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            out.append(char(qBlue(row[x])));
            out.append(char(qGreen(row[x])));
            out.append(char(qRed(row[x])));
            out.append(char(qAlpha(row[x])));
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray mask(maskStride, '\0');
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Only fully
        // transparent pixels are marked; partly transparent edges rely on their alpha.
        for (int x = 0; x < size; ++x)
            if (qAlpha(row[x]) == 0) mask[x / 8] = char(mask[x / 8] | (0x80 >> (x % 8)));
        out.append(mask);
    }
    return out;
}

// If nothing could be written the array stays empty, which WindowsIconFile takes as failure.
QByteArray PngEntry(const QImage& picture) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return out;
}
} // namespace

QImage ProgramIcon::Picture(int size) {
    return Chip(size, true);
}

// Each size is drawn afresh rather than scaled from one picture, which keeps small icons sharper.
// QPixmap needs a running GUI application, unlike Picture and WindowsIconFile, which work on
// QImage.
QIcon ProgramIcon::Make() {
    QIcon icon;
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(QPixmap::fromImage(Chip(size, true)));
    return icon;
}

QIcon ProgramIcon::UpdateButton() {
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(QPixmap::fromImage(Chip(size, true)));
    return icon;
}

// Returns the complete file, or an empty array if one of the images could not be made, so that no
// partial icon comes out.
QByteArray ProgramIcon::WindowsIconFile() {
    const int sizes[] = {16, 24, 32, 48, 256};
    std::vector<QByteArray> images;
    for (int size : sizes) {
        const QImage picture = Chip(size, true);
        images.push_back(size >= 256 ? PngEntry(picture) : BitmapEntry(picture));
        if (images.back().isEmpty()) return QByteArray();
    }

    QByteArray ico;
    Put16(ico, 0);
    Put16(ico, 1); // an icon
    Put16(ico, int(images.size()));
    // The first image follows the 6-byte header and the 16-byte directory entries: with five
    // images that is 86. The 16-pixel image takes 40 + 1088 = 1128 bytes, so the second starts at
    // 1214.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int size = sizes[i];
        ico.append(char(size >= 256 ? 0 : size)); // 0 stands for 256
        ico.append(char(size >= 256 ? 0 : size));
        ico.append('\0'); // no palette
        ico.append('\0');
        Put16(ico, 1);  // planes
        Put16(ico, 32); // bits per pixel
        Put32(ico, quint32(images[i].size()));
        Put32(ico, offset);
        offset += quint32(images[i].size());
    }
    // The images must follow in the order of their directory entries, since the offsets were added
    // up in that order with no gaps.
    for (const QByteArray& image : images) ico.append(image);
    return ico;
}
