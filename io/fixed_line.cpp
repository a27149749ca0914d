#include "io/fixed_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace rainex {
namespace {

void stars(int w, char* out) { std::memset(out, '*', static_cast<std::size_t>(w)); }

// Puts text right-justified into a w-wide field, or stars when it does not fit.
void justify(const char* s, int n, int w, char* out) {
    if (n > w) {
        stars(w, out);
        return;
    }
    std::memset(out, ' ', static_cast<std::size_t>(w - n));
    std::memcpy(out + (w - n), s, static_cast<std::size_t>(n));
}

}  // namespace

void format_int(std::int64_t v, int w, char* out) {
    if (w <= 0) return;
    char digits[24];
    auto res = std::to_chars(digits, digits + sizeof digits, v);
    justify(digits, static_cast<int>(res.ptr - digits), w, out);
}

void format_real(double v, int w, int d, char* out) {
    if (w <= 0) return;
    if (!std::isfinite(v) || d < 0 || d > 30 || std::fabs(v) >= 1e30) {
        stars(w, out);
        return;
    }
    const bool negative = v < 0;
    double a = std::fabs(v);
    // The printf family rounds the exact binary value, halves to even; the layout rounds
    // halves away from zero, so an exact half is nudged up by one unit in the last place.
    long double scaled = static_cast<long double>(a) * powl(10.0L, d);
    if (scaled - floorl(scaled) == 0.5L) a = std::nextafter(a, HUGE_VAL);

    char digits[64];
    int n = std::snprintf(digits, sizeof digits, "%.*f", d, a);
    if (n <= 0 || n >= static_cast<int>(sizeof digits) - 2) {
        stars(w, out);
        return;
    }
    if (d == 0) digits[n++] = '.';

    char body[66];
    int len = 0;
    const char* start = digits;
    int digits_len = n;
    // The zero before the point is optional; it goes only when the field is too narrow.
    if (d > 0 && digits[0] == '0' && digits_len + (negative ? 1 : 0) > w) {
        ++start;
        --digits_len;
    }
    if (negative) body[len++] = '-';
    std::memcpy(body + len, start, static_cast<std::size_t>(digits_len));
    len += digits_len;
    justify(body, len, w, out);
}

void FixedLine::put(const char* s, int n) {
    int room = kCapacity - len_;
    if (n > room) n = room;  // no layout of the program comes near the capacity
    if (n <= 0) return;
    std::memcpy(buf_.data() + len_, s, static_cast<std::size_t>(n));
    len_ += n;
}

FixedLine& FixedLine::text(std::string_view s) {
    put(s.data(), static_cast<int>(s.size()));
    return *this;
}

FixedLine& FixedLine::text(std::string_view s, int w) {
    if (w <= 0) return *this;
    int n = static_cast<int>(s.size());
    if (n >= w) {
        put(s.data(), w);
    } else {
        x(w - n);
        put(s.data(), n);
    }
    return *this;
}

FixedLine& FixedLine::ch(char c) {
    put(&c, 1);
    return *this;
}

FixedLine& FixedLine::x(int n) { return fill(' ', n); }

FixedLine& FixedLine::fill(char c, int n) {
    if (n <= 0) return *this;
    int room = kCapacity - len_;
    if (n > room) n = room;
    std::memset(buf_.data() + len_, c, static_cast<std::size_t>(n));
    len_ += n;
    return *this;
}

FixedLine& FixedLine::i(std::int64_t v, int w) {
    if (w <= 0 || w > kCapacity - len_) return *this;
    format_int(v, w, buf_.data() + len_);
    len_ += w;
    return *this;
}

FixedLine& FixedLine::f(double v, int w, int d) {
    if (w <= 0 || w > kCapacity - len_) return *this;
    format_real(v, w, d, buf_.data() + len_);
    len_ += w;
    return *this;
}

std::ostream& operator<<(std::ostream& out, const FixedLine& line) {
    out.write(line.view().data(), line.size());
    out.put('\n');
    return out;
}

void empty_lines(std::ostream& out, int k) {
    for (int n = 0; n < k; ++n) out.put('\n');
}

}  // namespace rainex
