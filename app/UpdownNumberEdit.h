// A numeric edit with up/down arrows that takes any number: no minimum, no
// maximum, decimals kept as typed. Its value is a number, not the text.
#pragma once

#include <QAbstractSpinBox>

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

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

    // Reads a typed number; "1,5" counts as 1.5. False for anything else.
    static bool ParseNumber(const QString& text, double& value);

  signals:
    // The text changed, typed or stepped.
    void textChanged(const QString& text);

  protected:
    StepEnabled stepEnabled() const override;

  private:
    QString TextOf(double value) const;
    void TakeText();

    double value_ = 0;
    double increment_ = 1;
    int figure_ = 0;
    bool fixed_ = false;
};
