#include "JapaneseFonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringList>

namespace {
const QString kMincho = QStringLiteral("ＭＳ 明朝");
const QString kGothic = QStringLiteral("ＭＳ ゴシック");
const QString kPGothic = QStringLiteral("ＭＳ Ｐゴシック");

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
        return {kGothic,
                QStringLiteral("MS Gothic"),
                QStringLiteral("IPAGothic"),
                QStringLiteral("IPAexGothic"),
                QStringLiteral("Noto Sans Mono CJK JP"),
                QStringLiteral("IPAPGothic"),
                QStringLiteral("Noto Sans CJK JP")};
    if (wanted == kPGothic)
        return {kPGothic,
                QStringLiteral("MS PGothic"),
                QStringLiteral("IPAPGothic"),
                QStringLiteral("IPAGothic"),
                QStringLiteral("IPAexGothic"),
                QStringLiteral("Noto Sans CJK JP")};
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
    // Any Japanese family, a gothic (sans-serif) one first unless a mincho
    // was asked for: a gothic text must not turn into a mincho face because
    // the machine's first Japanese family in the alphabet is one.
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    const bool minchoWanted = wanted == kMincho;
    const auto serif = [](const QString& f) {
        return f.contains(QStringLiteral("Mincho"), Qt::CaseInsensitive) || f.contains(QStringLiteral("明朝")) ||
               f.contains(QStringLiteral("Serif"), Qt::CaseInsensitive);
    };
    for (const QString& f : japanese)
        if (serif(f) == minchoWanted) return f;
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
