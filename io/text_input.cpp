/*
 * Turns text into lines, whole numbers, fixed-column values and console answers, and reports each
 * failure as a RunStop. LineSource reads bytes straight from the stream's buffer and counts lines.
 * read_ints and Console::answer_int split those lines into tokens for parse_int, while the field
 * readers parse columns cut out by field after compact drops their blanks.
 */
#include "io/text_input.h"

#include <charconv>
#include <cmath>
#include <string>

#include "io/interruption.h"
#include "io/run_stop.h"
#include "io/utf8.h"

namespace rainex {

bool LineSource::next(std::string& line) {
    line.clear();
    std::streambuf* buf = in_->rdbuf();
    // After the previous call has set eofbit the stream is no longer good, so every later call
    // returns false at once and counts no line.
    if (buf == nullptr || !in_->good()) return false;
    bool any = false;
    for (;;) {
        const int c = buf->sbumpc();
        // A last line without a line end is still returned; only an end with nothing read fails
        // the stream.
        if (c == std::char_traits<char>::eof()) {
            in_->setstate(std::ios::eofbit);
            if (!any) {
                in_->setstate(std::ios::failbit);
                return false;
            }
            break;
        }
        any = true;
        if (c == '\n') break;
        // Bytes past the limit are still consumed up to the line end, so the next call starts on
        // the following line.
        if (line.size() < kMaxLineKept) line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++line_number_;
    return true;
}

bool parse_int(std::string_view token, std::int32_t& value) {
    if (token.empty()) return false;
    std::size_t pos = 0;
    bool negative = false;
    if (token[0] == '+' || token[0] == '-') {
        negative = token[0] == '-';
        pos = 1;
    }
    if (pos == token.size()) return false;
    std::int64_t v = 0;
    for (; pos < token.size(); ++pos) {
        char c = token[pos];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Stopping past 2147483648 keeps a long run of digits from overflowing the total. That one
        // value is let through so that -2147483648 parses, and the range check below rejects it
        // without a minus sign.
        if (v > 2147483648LL) return false;
    }
    if (negative) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

std::string quoted(std::string_view s) {
    std::string out = "\"";
    if (s.size() > 60) {
        out.append(s.substr(0, 60));
        out += "...";
    } else {
        out.append(s);
    }
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    out += '"';
    return out;
}

void read_ints(LineSource& src, int n, std::int32_t* values, std::string_view what, int* lines) {
    int got = 0;
    std::string line;
    // A do-while, so that even an n of 0 consumes one line.
    do {
        if (!src.next(line)) {
            throw RunStop(src.name() + " ended (after line " + std::to_string(src.line_number()) +
                          ") while " + std::string(what) + " were being read");
        }
        std::size_t i = 0;
        while (got < n && i < line.size()) {
            char c = line[i];
            if (c == ' ' || c == '\t' || c == ',') {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != ',') ++j;
            std::string_view token(line.data() + i, j - i);
            if (!parse_int(token, values[got])) {
                throw RunStop(src.name() + ", line " + std::to_string(src.line_number()) + ": " +
                              quoted(token) + " is not a whole number (reading " +
                              std::string(what) + ")");
            }
            if (lines != nullptr) lines[got] = src.line_number();
            ++got;
            i = j;
        }
    } while (got < n);
}

// substr clamps the length, so field("ABCDE", 4, 8) gives "DE"; since the readers ignore blanks,
// this reads as the padded field would. A first column below 1 is taken as 1.
std::string_view field(std::string_view record, int first, int last) {
    if (first < 1) first = 1;
    auto begin = static_cast<std::size_t>(first - 1);
    if (last < first || begin >= record.size()) return {};
    auto len = static_cast<std::size_t>(last - first + 1);
    return record.substr(begin, len);
}

namespace {
// The field without its blanks, into buf; false when it is too long to be a number.
bool compact(std::string_view f, char* buf, std::size_t cap, std::size_t& n) {
    // Only spaces are dropped, inside the field too: " 1 2" becomes "12", while a tab stays and
    // fails the parse. At most 63 characters fit.
    n = 0;
    for (char c : f) {
        if (c == ' ') continue;
        if (n + 1 >= cap) return false;
        buf[n++] = c;
    }
    return true;
}
}  // namespace

bool read_int_field(std::string_view f, std::int32_t& value) {
    char buf[64];
    std::size_t n = 0;
    if (!compact(f, buf, sizeof buf, n)) return false;
    if (n == 0) {
        value = 0;
        return true;
    }
    return parse_int(std::string_view(buf, n), value);
}

bool read_real_field(std::string_view f, float& value) {
    char buf[64];
    std::size_t n = 0;
    if (!compact(f, buf, sizeof buf, n)) return false;
    if (n == 0) {
        value = 0.0f;
        return true;
    }
    std::size_t pos = 0;
    bool negative = false;
    if (buf[0] == '+' || buf[0] == '-') {
        negative = buf[0] == '-';
        pos = 1;
    }
    // Only digits, one point and an exponent: no "inf", "nan" or hexadecimal forms.
    bool digit = false;
    for (std::size_t k = pos; k < n; ++k) {
        char c = buf[k];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == 'd' || c == 'D') {
            buf[k] = 'E';
        } else if (!(c == '.' || c == 'e' || c == 'E' || ((c == '+' || c == '-') && k > pos))) {
            return false;
        }
    }
    if (!digit) return false;
    float v = 0.0f;
    auto res = std::from_chars(buf + pos, buf + n, v);
    // On any failure value is left as it was, and no infinity is ever stored.
    if (res.ec != std::errc() || res.ptr != buf + n || !std::isfinite(v)) return false;
    value = negative ? -v : v;
    return true;
}

char char_at(std::string_view record, int col) {
    if (col < 1 || static_cast<std::size_t>(col) > record.size()) return ' ';
    return record[static_cast<std::size_t>(col - 1)];
}

std::string fixed_text(std::string_view s, std::size_t width) {
    // Padding counts the characters of the cut text, not its bytes, so the result is width
    // characters long even with multi-byte letters.
    std::string out(s.substr(0, utf8_prefix(s, width)));
    out.append(width - utf8_length(out), ' ');
    return out;
}

std::string_view trim_right(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}

namespace {
// The next line of the console input, or the end of the run when the input has ended: a
// question is never asked again of a closed input.
//
// The wait for a line cannot look at a signal's record, so it is marked (BlockedWait): a signal
// while it waits ends the program at once. What the console holds is written out first (the
// stream tied to the input), so that the program's last lines reach it before that line.
std::string next_answer(std::istream& in, LineSource& src, std::string_view question) {
    if (std::ostream* const console = in.tie()) console->flush();
    // The copy gives the wait a null-terminated string that lives as long as the wait; a
    // string_view need not end in a null.
    const std::string waited_for(question);
    const BlockedWait wait(waited_for.c_str());
    std::string line;
    if (!src.next(line)) {
        throw RunStop("The console input ended while waiting for " + std::string(question) +
                      "; the run stops here.");
    }
    return line;
}
}  // namespace

std::string Console::answer_line(std::string_view question) {
    return next_answer(in_, src_, question);
}

std::int32_t Console::answer_int(std::string_view question) {
    std::string line = next_answer(in_, src_, question);
    // Free form: the first value on the line; an empty line waits for the next one.
    for (;;) {
        // Only the first value counts. A line holding nothing but blanks, tabs and commas is
        // skipped by asking again.
        std::size_t i = line.find_first_not_of(" \t,");
        if (i != std::string::npos) {
            std::size_t j = line.find_first_of(" \t,", i);
            std::string_view token(line.data() + i, (j == std::string::npos ? line.size() : j) - i);
            std::int32_t v = 0;
            if (!parse_int(token, v)) {
                throw RunStop("Console input, line " + std::to_string(src_.line_number()) + ": " +
                              quoted(token) + " is not a whole number (" + std::string(question) +
                              ")");
            }
            return v;
        }
        line = next_answer(in_, src_, question);
    }
}

}  // namespace rainex
