// A numeric edit with up/down arrows. Any number can be typed (the dialog
// says next to the field when its setting does not take it); the arrows
// stay within the field's range, or step through its list of values. Its
// value is a number, not the text.
#pragma once

#include <QAbstractSpinBox>

#include <vector>

class TUpdownNumberEdit : public QAbstractSpinBox {
    Q_OBJECT
  public:
    explicit TUpdownNumberEdit(QWidget* parent = nullptr);

    // The number shown; a number being typed counts as soon as it reads as one.
    double Value() const;
    void SetValue(double value);

    // Figure: decimals shown when Fixed is on.
    void SetFigure(int decimals);
    void SetFixed(bool fixed);
    double Increment() const { return increment_; }
    // The numbers the arrows step between; a typed number outside them is
    // left as it was typed, never rewritten as another number.
    void SetRange(double min, double max);
    // The only values the arrows step to (the list replaces the increment).
    void SetSteps(std::vector<double> steps);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

    // Reads a typed number as every entry point of the tool reads numbers
    // (ReadNumberText); "1,5" counts as 1.5, "1e400" as infinite. False for
    // anything else.
    static bool ParseNumber(const QString& text, double& value);

  signals:
    // The text changed, typed or stepped.
    void textChanged(const QString& text);

  protected:
    StepEnabled stepEnabled() const override;

  private:
    QString TextOf(double value) const;
    void TakeText();
    bool InRange(double value) const { return value >= min_ && value <= max_; }

    double value_ = 0;
    double increment_ = 1;
    int figure_ = 0;
    bool fixed_ = false;
    double min_ = -1e300;
    double max_ = 1e300;
    std::vector<double> steps_;
};
