#include "UpdownNumberEdit.h"

#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

TUpdownNumberEdit::TUpdownNumberEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setAccelerated(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    lineEdit()->setText(TextOf(value_));
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { TakeText(); });
    connect(lineEdit(), &QLineEdit::textChanged, this, &TUpdownNumberEdit::textChanged);
}

bool TUpdownNumberEdit::ParseNumber(const QString& text, double& value) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty()) return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

double TUpdownNumberEdit::Value() const {
    double v;
    return ParseNumber(lineEdit()->text(), v) ? v : value_;
}

void TUpdownNumberEdit::SetValue(double value) {
    if (!std::isfinite(value)) value = 0;
    value_ = value;
    lineEdit()->setText(TextOf(value_));
}

void TUpdownNumberEdit::SetFigure(int decimals) {
    figure_ = decimals < 0 ? 0 : decimals;
    lineEdit()->setText(TextOf(value_));
}

void TUpdownNumberEdit::SetFixed(bool fixed) {
    fixed_ = fixed;
    lineEdit()->setText(TextOf(value_));
}

QString TUpdownNumberEdit::TextOf(double value) const {
    if (fixed_) return QLocale::c().toString(value, 'f', figure_);
    // As many digits as the number needs, without an exponent for the sizes
    // these fields hold.
    QString s = QLocale::c().toString(value, 'f', 6);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    return s;
}

void TUpdownNumberEdit::TakeText() {
    double v;
    if (ParseNumber(lineEdit()->text(), v)) value_ = v;
    lineEdit()->setText(TextOf(value_));
}

void TUpdownNumberEdit::stepBy(int steps) {
    SetValue(Value() + steps * increment_);
    selectAll();
}

QAbstractSpinBox::StepEnabled TUpdownNumberEdit::stepEnabled() const {
    return StepUpEnabled | StepDownEnabled;
}

QValidator::State TUpdownNumberEdit::validate(QString& input, int&) const {
    static const QRegularExpression complete(
        QStringLiteral("^\\s*[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][+-]?\\d+)?\\s*$"));
    static const QRegularExpression partial(QStringLiteral("^\\s*[+-]?\\d*[.,]?\\d*([eE][+-]?\\d*)?\\s*$"));
    if (complete.match(input).hasMatch()) return QValidator::Acceptable;
    if (partial.match(input).hasMatch()) return QValidator::Intermediate;
    return QValidator::Invalid;
}

void TUpdownNumberEdit::fixup(QString& input) const {
    input = TextOf(value_);
}
