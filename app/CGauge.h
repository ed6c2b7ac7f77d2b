// A horizontal gauge: a blue bar over the button face with the percentage in
// the middle, drawn in the bar's colour over the face and in the face's
// colour over the bar.
#pragma once

#include <QWidget>

class TCGauge : public QWidget {
    Q_OBJECT
  public:
    explicit TCGauge(QWidget* parent = nullptr);

    int Progress() const { return progress_; }
    void SetProgress(int percent); // limited to 0..100

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int progress_ = 0;
};
