#include "MemoLogPane.h"

#include <QPlainTextEdit>
#include <QScrollBar>

MemoLogPane::MemoLogPane(QPlainTextEdit* memo) : memo_(memo) {}

// Counted here rather than read from the document: an empty document and a
// document holding one empty line look the same to QTextDocument.
int MemoLogPane::LineCount() const {
    return lines_;
}

void MemoLogPane::Clear() {
    memo_->clear();
    lines_ = 0;
}

void MemoLogPane::Append(const std::string& line) {
    const QString text = QString::fromStdString(line);
    if (lines_ == 0)
        memo_->setPlainText(text);
    else
        memo_->appendPlainText(text);
    ++lines_;
    memo_->verticalScrollBar()->setValue(memo_->verticalScrollBar()->maximum());
}

QStringList MemoLogPane::Lines() const {
    if (lines_ == 0) return {};
    return memo_->toPlainText().split(QLatin1Char('\n'));
}
