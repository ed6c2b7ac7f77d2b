// The program's icon, drawn rather than shipped: a chip with an arrow into it.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>

class ProgramIcon {
  public:
    static QIcon Make();
    // The drawing at one size (square), with transparency.
    static QImage Picture(int size);
    // The program file's Windows icon (.ico): 16, 24, 32 and 48 pixels as
    // 32-bit bitmaps with their transparency and 256 pixels as PNG, as
    // Windows' own icons hold them. Empty if an image could not be made.
    static QByteArray WindowsIconFile();
    // The update button's picture.
    static QIcon UpdateButton();
};
