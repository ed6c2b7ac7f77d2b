#include "UpdownNumberEdit.h"

#include "SettingRanges.h"

#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>

TUpdownNumberEdit::TUpdownNumberEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setAccelerated(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    lineEdit()->setText(TextOf(value_));
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { TakeText(); });
    connect(lineEdit(), &QLineEdit::textChanged, this, &TUpdownNumberEdit::textChanged);
}

bool TUpdownNumberEdit::ParseNumber(const QString& text, double& value) {
    // A number too large for a double reads as infinite: still a number the
    // person typed, and out of every range, never the value shown before.
    return ReadNumberText(text.toStdString(), value);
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

void TUpdownNumberEdit::SetRange(double min, double max) {
    min_ = min;
    max_ = max;
}

void TUpdownNumberEdit::SetSteps(std::vector<double> steps) { steps_ = std::move(steps); }

void TUpdownNumberEdit::TakeText() {
    double v;
    const bool number = ParseNumber(lineEdit()->text(), v);
    // A number out of range stays as typed, with the dialog's message beside
    // it: written out again it could read as another number (a typed
    // 99999999999999999999 as 100000000000000000000).
    if (number && !InRange(v)) return;
    if (number) value_ = v;
    lineEdit()->setText(TextOf(value_));
}

void TUpdownNumberEdit::stepBy(int steps) {
    const double now = Value();
    double next = now + steps * increment_;
    if (!steps_.empty()) {
        // The next value of the list above (or below) the number shown.
        next = now;
        for (int i = 0; i < std::abs(steps); ++i) {
            double best = next;
            for (double s : steps_)
                if (steps > 0 ? (s > next && (best == next || s < best)) : (s < next && (best == next || s > best)))
                    best = s;
            next = best;
        }
    }
    SetValue(std::clamp(next, min_, max_));
    selectAll();
}

QAbstractSpinBox::StepEnabled TUpdownNumberEdit::stepEnabled() const {
    const double v = Value();
    StepEnabled e = StepNone;
    if (v < max_) e |= StepUpEnabled;
    if (v > min_) e |= StepDownEnabled;
    return e;
}

QValidator::State TUpdownNumberEdit::validate(QString& input, int&) const {
    static const QRegularExpression complete(
        QStringLiteral("^\\s*[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)\\s*$"));
    static const QRegularExpression partial(QStringLiteral("^\\s*[+-]?\\d*[.,]?\\d*\\s*$"));
    if (complete.match(input).hasMatch()) return QValidator::Acceptable;
    if (partial.match(input).hasMatch()) return QValidator::Intermediate;
    return QValidator::Invalid;
}

void TUpdownNumberEdit::fixup(QString& input) const {
    input = TextOf(value_);
}
