#pragma once
// A read position in a text, for the small parsers of numbers and dates.

#include <cstddef>
#include <string_view>

namespace platform {

class TextCursor {
public:
    explicit TextCursor(std::u16string_view text) : text_(text) {}

    // White space between the parts of a number or date: space, tab, line ends and the two
    // no-break spaces.
    static bool IsBlank(char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u00a0' ||
               c == u'\u202f';
    }
    static bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

    bool AtEnd() const { return position_ >= text_.size(); }
    // The current character; NUL at the end.
    char16_t Peek(std::size_t ahead = 0) const {
        return position_ + ahead < text_.size() ? text_[position_ + ahead] : u'\0';
    }
    void Advance(std::size_t count = 1) { position_ += count; }
    // Steps over `c` when it is the current character.
    bool Accept(char16_t c) {
        if (AtEnd() || text_[position_] != c) {
            return false;
        }
        ++position_;
        return true;
    }
    void SkipBlanks() {
        while (!AtEnd() && IsBlank(text_[position_])) {
            ++position_;
        }
    }

private:
    std::u16string_view text_;
    std::size_t position_ = 0;
};

}  // namespace platform
