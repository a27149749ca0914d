// Reading text input: lines with their numbers, free-form whole numbers, fixed-column fields and
// the console's answers. Every fault is reported as a RunStop whose message names the source,
// the line number and the offending text.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace rainex {

// A source of lines (a file or the console), read forward, counting lines from 1.
// A carriage return before the line end is dropped, so files with DOS line ends read as others.
// Of a line longer than kMaxLineKept characters only the first kMaxLineKept are kept (no record
// or answer of the program is near that), so an input without line ends cannot exhaust memory.
class LineSource {
public:
    static constexpr std::size_t kMaxLineKept = 65536;

    LineSource(std::istream& in, std::string name) : in_(&in), name_(std::move(name)) {}
    // Reads the next line; false at the end of the input.
    bool next(std::string& line);
    // The number of the line last read (0 before the first).
    int line_number() const { return line_number_; }
    const std::string& name() const { return name_; }
    std::istream& stream() const { return *in_; }

private:
    std::istream* in_;
    std::string name_;
    int line_number_ = 0;
};

// Free-form read of n whole numbers: starts on a new line, goes on to further lines while values
// are wanted (values are separated by blanks, tabs, commas or line ends) and ignores what is
// left on its last line. A read of no values still takes one line. "what" names the values in
// the message when the input ends or holds something that is not a whole number. When lines is
// given, lines[k] receives the number of the line that value k stood on.
void read_ints(LineSource& src, int n, std::int32_t* values, std::string_view what,
               int* lines = nullptr);

// Parses a whole number with an optional sign; false for anything else or out of 32-bit range.
bool parse_int(std::string_view token, std::int32_t& value);

// Fixed-column fields. Columns are counted from 1, both ends included; a record shorter than the
// field reads as if padded with blanks.
std::string_view field(std::string_view record, int first, int last);
// Blanks are ignored, an all-blank field reads 0, a leading sign is allowed.
bool read_int_field(std::string_view f, std::int32_t& value);
// A real written with or without a point and exponent; blanks ignored, all blank reads 0.
bool read_real_field(std::string_view f, float& value);
// The character in column col, a blank beyond the end of the record.
char char_at(std::string_view record, int col);

// Text cut or blank-padded to exactly width characters; text in UTF-8 is cut only between its
// characters and padded by characters.
std::string fixed_text(std::string_view s, std::size_t width);
// Text without its trailing blanks.
std::string_view trim_right(std::string_view s);
// The text quoted for a message: at most 60 characters, the rest marked with "...".
std::string quoted(std::string_view s);

// The operator's console: each answer is one line. The end of the input while a question waits
// ends the run with a message naming the question.
class Console {
public:
    explicit Console(std::istream& in) : in_(in), src_(in, "console input") {}
    std::string answer_line(std::string_view question);
    std::int32_t answer_int(std::string_view question);

private:
    std::istream& in_;
    LineSource src_;
};

}  // namespace rainex
