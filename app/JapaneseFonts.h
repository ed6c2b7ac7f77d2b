// The tool's Japanese fonts. The windows name the fonts of the Windows
// machines the tool was made for; where those are not installed an installed
// Japanese font of the same kind stands in, so that no text shows as boxes.
#pragma once

#include <QFont>
#include <QString>

class JapaneseFonts {
  public:
    // "ＭＳ 明朝", "ＭＳ ゴシック", "ＭＳ Ｐゴシック" and the application's own text.
    static QFont Mincho(int pixelSize);
    static QFont Gothic(int pixelSize);
    static QFont PGothic(int pixelSize);
    static QFont Ui();

    // The installed family used for `wanted`; empty when no Japanese font at all.
    static QString FamilyFor(const QString& wanted);
};
