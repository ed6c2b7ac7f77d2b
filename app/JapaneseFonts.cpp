/*
 * Turns a wanted font name into a QFont whose family is installed on this machine. The public
 * functions pass a name and a pixel size to Make, which asks FamilyFor; that tries the names from
 * Candidates in order. No result is cached, so each call queries the font database.
 */
#include "JapaneseFonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringList>

namespace {
const QString kMincho = QStringLiteral("ＭＳ 明朝");
const QString kGothic = QStringLiteral("ＭＳ ゴシック");
const QString kPGothic = QStringLiteral("ＭＳ Ｐゴシック");

// The order is the preference, with the wanted name itself first. On a machine that has just
// IPAGothic, "ＭＳ 明朝" fails on four names and settles on the fifth.
QStringList Candidates(const QString& wanted) {
    // Fixed-pitch families first for the fixed-pitch fonts: the log's step
    // lines line up their " : " by counting a full-width character as two.
    if (wanted == kMincho)
        return {kMincho,
                QStringLiteral("MS Mincho"),
                QStringLiteral("IPAMincho"),
                QStringLiteral("IPAexMincho"),
                QStringLiteral("IPAGothic"),
                QStringLiteral("Noto Sans Mono CJK JP")};
    if (wanted == kGothic)
        return {kGothic, QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"),
                QStringLiteral("IPAexGothic"), QStringLiteral("Noto Sans Mono CJK JP")};
    if (wanted == kPGothic)
        return {kPGothic, QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP")};
    // Any other name gets this list of proportional fonts; Ui() comes here.
    return {wanted,
            QStringLiteral("Yu Gothic UI"),
            QStringLiteral("Meiryo UI"),
            QStringLiteral("MS UI Gothic"),
            QStringLiteral("IPAPGothic"),
            QStringLiteral("IPAGothic"),
            QStringLiteral("Noto Sans CJK JP")};
}

// Starts from the application's font: an empty family or a size of 0 leaves that part of it
// unchanged.
QFont Make(const QString& wanted, int pixelSize) {
    QFont f = QApplication::font();
    const QString family = JapaneseFonts::FamilyFor(wanted);
    if (!family.isEmpty()) f.setFamilies({family});
    if (pixelSize > 0) f.setPixelSize(pixelSize);
    return f;
}
} // namespace

QString JapaneseFonts::FamilyFor(const QString& wanted) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& c : Candidates(wanted))
        if (installed.contains(c, Qt::CaseInsensitive)) return c;
    // None of the candidates is installed: take the first family that supports Japanese, whatever
    // its style.
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    return japanese.isEmpty() ? QString() : japanese.first();
}

QFont JapaneseFonts::Mincho(int pixelSize) {
    return Make(kMincho, pixelSize);
}
QFont JapaneseFonts::Gothic(int pixelSize) {
    return Make(kGothic, pixelSize);
}
QFont JapaneseFonts::PGothic(int pixelSize) {
    return Make(kPGothic, pixelSize);
}
QFont JapaneseFonts::Ui() {
    return Make(QStringLiteral("Yu Gothic UI"), 0);
}
