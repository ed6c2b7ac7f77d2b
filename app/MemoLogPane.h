// The log pane SPTMemo as the core sees it: lines appended at the end, a line
// count, and clearing.
#pragma once

#include "People.h"

#include <QStringList>

class QPlainTextEdit;

class MemoLogPane : public ILogPane {
  public:
    explicit MemoLogPane(QPlainTextEdit* memo);

    int LineCount() const override;
    void Clear() override;
    void Append(const std::string& line) override;

    QStringList Lines() const;

  private:
    QPlainTextEdit* memo_;
    int lines_ = 0;
};
