// A horizontal gauge: a blue bar over the button face with the percentage in
// the middle, drawn in the bar's colour over the face and in the face's
// colour over the bar. While busy (a wait whose length is not known), a
// block runs across it under the words "処理中" instead.
#pragma once

#include <QWidget>

class TCGauge : public QWidget {
    Q_OBJECT
  public:
    explicit TCGauge(QWidget* parent = nullptr);

    int Progress() const { return progress_; }
    void SetProgress(int percent); // limited to 0..100
    void SetBusy(bool on);
    bool Busy() const { return busy_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int progress_ = 0;
    bool busy_ = false;
    int phase_ = 0; // where the busy block stands, 0..99
    class QTimer* step_ = nullptr;
};
