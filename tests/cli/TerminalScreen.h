// A small model of a terminal's screen, fed with the bytes a program writes
// to its pseudo-terminal: what a person would read there. It knows what the
// tool's output needs and nothing more: printable UTF-8 with the column width
// the C library gives each character (two for Japanese), wrapping at the
// width (the cursor waits on the last column until the next character, as
// xterm and tmux do), carriage return, line feed, backspace, tab, cursor up
// (stopping at the screen's top row), erase to the end of the line (and the
// whole line, or its start) and erase below. Any other control sequence is
// kept in Unknown(), so that a test notices output the model cannot judge.
#pragma once

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TerminalScreen {
  public:
    TerminalScreen(int columns, int rows) : columns_(columns), rows_(rows) {
        // The C library's own width table, not the tool's.
        std::setlocale(LC_CTYPE, "C.UTF-8");
        cells_.emplace_back(size_t(columns_), std::string(" "));
        wrapped_.push_back(false);
    }

    // Feeds bytes; `step` runs after each character or sequence is taken.
    void Feed(std::string_view bytes, const std::function<void()>& step = {}) {
        for (const char ch : bytes) {
            if (Take(static_cast<unsigned char>(ch)) && step) step();
        }
    }

    // Every row from the first (the scrolled-off ones too) to the lowest one
    // written, blanks at their ends left out.
    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        for (size_t r = 0; r < cells_.size(); ++r) out.push_back(Row(r));
        while (out.size() > size_t(row_ + 1) && out.back().empty()) out.pop_back();
        return out;
    }
    std::string Row(size_t r) const {
        std::string text;
        for (const std::string& cell : cells_[r]) text += cell;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    // Columns the row's text takes (by the same widths).
    int RowColumns(size_t r) const {
        int used = 0;
        for (int c = 0; c < columns_; ++c)
            if (cells_[r][size_t(c)] != " ") used = c + 1;
        return used;
    }
    int CursorRow() const { return row_; }
    int CursorColumn() const { return col_; }
    // True when row `r` began as the continuation of the row above it (the
    // text above reached the width).
    bool Wrapped(size_t r) const { return r < wrapped_.size() && wrapped_[r]; }
    // The text of each row, as it stood when it wrapped into the next.
    const std::vector<std::string>& WrappedTexts() const { return wrappedTexts_; }
    const std::vector<std::string>& Unknown() const { return unknown_; }
    int Columns() const { return columns_; }

  private:
    enum class State { Ground, Escape, Csi, Utf8 };

    // One byte; true when it completed a character or a sequence.
    bool Take(unsigned char b) {
        switch (state_) {
        case State::Escape:
            if (b == '[') {
                state_ = State::Csi;
                csi_.clear();
                return false;
            }
            unknown_.push_back(std::string("ESC ") + char(b));
            state_ = State::Ground;
            return true;
        case State::Csi:
            if (b >= 0x40 && b <= 0x7E) {
                Csi(char(b));
                state_ = State::Ground;
                return true;
            }
            csi_ += char(b);
            return false;
        case State::Utf8:
            if ((b & 0xC0) != 0x80) {
                unknown_.push_back("broken UTF-8");
                state_ = State::Ground;
                return Take(b);
            }
            utf8_ += char(b);
            cp_ = (cp_ << 6) | (b & 0x3F);
            if (--more_ > 0) return false;
            state_ = State::Ground;
            Put(utf8_, cp_);
            return true;
        case State::Ground: break;
        }
        if (b == 0x1B) {
            state_ = State::Escape;
            return false;
        }
        if (b == '\r') {
            col_ = 0;
            pending_ = false;
        } else if (b == '\n') {
            LineFeed(false);
        } else if (b == '\b') {
            if (col_ > 0) --col_;
            pending_ = false;
        } else if (b == '\t') {
            col_ = std::min(columns_ - 1, (col_ / 8 + 1) * 8);
        } else if (b == 0x07) {
            // the bell: nothing to see
        } else if (b < 0x20 || b == 0x7F) {
            unknown_.push_back("control " + std::to_string(b));
        } else if (b < 0x80) {
            Put(std::string(1, char(b)), b);
        } else {
            more_ = (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : 0;
            if (more_ == 0) {
                unknown_.push_back("broken UTF-8");
                return true;
            }
            cp_ = b & (more_ == 1 ? 0x1F : more_ == 2 ? 0x0F : 0x07);
            utf8_.assign(1, char(b));
            state_ = State::Utf8;
            return false;
        }
        return true;
    }

    int Top() const { return std::max(0, bottom_ - rows_ + 1); }

    void LineFeed(bool wrap) {
        pending_ = false;
        ++row_;
        if (row_ >= int(cells_.size())) {
            cells_.emplace_back(size_t(columns_), std::string(" "));
            wrapped_.push_back(false);
        }
        if (wrap) wrapped_[size_t(row_)] = true;
        bottom_ = std::max(bottom_, row_);
    }

    void Put(const std::string& text, uint32_t cp) {
        const int w = ::wcwidth(wchar_t(cp));
        if (w < 0) {
            unknown_.push_back("unprintable U+" + std::to_string(cp));
            return;
        }
        if (w == 0) {
            // A combining mark joins the character before it.
            if (col_ > 0) cells_[size_t(row_)][size_t(col_ - 1)] += text;
            return;
        }
        if (pending_ || col_ + w > columns_) {
            wrappedTexts_.push_back(Row(size_t(row_)));
            col_ = 0;
            LineFeed(true);
        }
        auto& line = cells_[size_t(row_)];
        line[size_t(col_)] = text;
        if (w == 2) line[size_t(col_ + 1)] = "";
        col_ += w;
        if (col_ >= columns_) {
            col_ = columns_ - 1;
            pending_ = true;
        }
    }

    void Csi(char final) {
        const int n = csi_.empty() ? 0 : std::atoi(csi_.c_str());
        pending_ = false;
        auto& line = cells_[size_t(row_)];
        if (final == 'A') {
            row_ = std::max(Top(), row_ - std::max(1, n));
        } else if (final == 'K') {
            const int from = n == 0 ? col_ : 0, to = n == 1 ? col_ + 1 : columns_;
            for (int c = from; c < to && c < columns_; ++c) line[size_t(c)] = " ";
            // Half a wide character left of the cursor goes with it.
            if (from > 0 && line[size_t(from)] == " " && line[size_t(from - 1)] != " " && Wide(line[size_t(from - 1)]))
                line[size_t(from - 1)] = " ";
        } else if (final == 'J' && n == 0) {
            for (int c = col_; c < columns_; ++c) line[size_t(c)] = " ";
            for (size_t r = size_t(row_) + 1; r < cells_.size(); ++r) {
                for (auto& cell : cells_[r]) cell = " ";
                wrapped_[r] = false;
            }
        } else {
            unknown_.push_back("CSI " + csi_ + final);
        }
    }

    static bool Wide(const std::string& cell) {
        if (cell.size() < 3) return false;
        const auto b = static_cast<unsigned char>(cell[0]);
        uint32_t cp = (b >> 4) == 0xE ? (b & 0x0F) : (b & 0x07);
        for (size_t k = 1; k < cell.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(cell[k]) & 0x3F);
        return ::wcwidth(wchar_t(cp)) == 2;
    }

    int columns_, rows_;
    std::vector<std::vector<std::string>> cells_; // a wide character's right half is ""
    std::vector<bool> wrapped_;
    std::vector<std::string> wrappedTexts_;
    std::vector<std::string> unknown_;
    int row_ = 0, col_ = 0, bottom_ = 0;
    bool pending_ = false; // at the last column, waiting to wrap
    State state_ = State::Ground;
    std::string csi_, utf8_;
    uint32_t cp_ = 0;
    int more_ = 0;
};
