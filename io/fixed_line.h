// The fixed-layout line builder: every table, heading and data record of the program is built
// with it, field by field, and written as one line.
//
//   " OUTPUT FOR SEASON  3 COMPRISING MONTHS 12  1  2"
//   out << FixedLine().text(" OUTPUT FOR SEASON ").i(3, 2).text(" COMPRISING MONTHS")
//                     .i(12, 3).i(1, 3).i(2, 3);
//
// Layout rules: a real w wide with d decimals is rounded to d decimals (halves away from zero)
// and right-justified, with a leading "-" when negative; with 0 decimals its digits are followed
// by a point ("40."); a zero before the point is dropped only when the number would not fit
// otherwise. An integer is right-justified. A number that does not fit its columns, and a real
// that is not finite, is written as w "*" characters. Text in a wider field is right-justified;
// text written whole keeps all its characters, trailing blanks included.
//
// The line lives in a fixed buffer, so building and writing lines allocates nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string_view>

namespace rainex {

class FixedLine {
public:
    static constexpr int kCapacity = 1024;

    // Text as it stands, every character.
    FixedLine& text(std::string_view s);
    // Text right-justified in w columns; text longer than w keeps its first w characters.
    FixedLine& text(std::string_view s, int w);
    // One character.
    FixedLine& ch(char c);
    // n blanks.
    FixedLine& x(int n);
    // n copies of c.
    FixedLine& fill(char c, int n);
    // An integer right-justified in w columns.
    FixedLine& i(std::int64_t v, int w);
    // A real w wide with d decimals.
    FixedLine& f(double v, int w, int d);

    std::string_view view() const { return {buf_.data(), static_cast<std::size_t>(len_)}; }
    int size() const { return len_; }
    void clear() { len_ = 0; }

private:
    void put(const char* s, int n);
    std::array<char, kCapacity> buf_;  // only the first len_ characters are ever read
    int len_ = 0;
};

// Writes the line and a line end.
std::ostream& operator<<(std::ostream& out, const FixedLine& line);

// Writes k empty lines.
void empty_lines(std::ostream& out, int k);

// Formats v as a w-wide field with d decimals into out (at least w characters of room).
// Exposed for the tests and for callers that place a number inside their own buffer.
void format_real(double v, int w, int d, char* out);
// Formats v as a w-wide right-justified integer field into out.
void format_int(std::int64_t v, int w, char* out);

// Writes line followed by items 1..count, add(line, k) appending item k, at most per_line on
// the line. From the per_line-th item on, the line is written and a continuation line follows,
// indented by indent blanks and holding the rest; with exactly per_line items it is empty.
template <class Add>
void continued_items(std::ostream& out, FixedLine& line, int count, int per_line, int indent,
                     Add add) {
    for (int k = 1; k <= std::min(count, per_line); ++k) add(line, k);
    out << line;
    if (count < per_line) return;
    line.clear();
    if (count > per_line) {
        line.x(indent);
        for (int k = per_line + 1; k <= count; ++k) add(line, k);
    }
    out << line;
}

}  // namespace rainex
