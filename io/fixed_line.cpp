#include "io/fixed_line.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "io/utf8.h"

namespace rainex {
namespace {

void stars(int w, char* out) { std::memset(out, '*', static_cast<std::size_t>(w)); }

constexpr int kMaxDecimals = 30;

// 10^d in extended precision: exact up to 10^27; beyond, as the library's powl gives it.
long double power_of_ten(int d) {
    static constexpr long double kExact[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                             1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                             1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                             1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
    constexpr int kExactCount = static_cast<int>(sizeof kExact / sizeof kExact[0]);
    return d < kExactCount ? kExact[d] : powl(10.0L, static_cast<long double>(d));
}

__extension__ typedef unsigned __int128 Wide;

// Writes the decimal digits of v, at least one, so that they end just before end; returns the
// first.
char* digits_of(std::uint64_t v, char* end) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char* first = end;
    while (v >= 100) {
        const auto pair = static_cast<std::size_t>(v % 100) * 2;
        v /= 100;
        *--first = kPairs[pair + 1];
        *--first = kPairs[pair];
    }
    if (v >= 10) {
        const auto pair = static_cast<std::size_t>(v) * 2;
        *--first = kPairs[pair + 1];
        *--first = kPairs[pair];
    } else {
        *--first = static_cast<char>('0' + v);
    }
    return first;
}

// A finite, non-negative double as m 2^e exactly, m a whole number below 2^53 (subnormals too).
struct Binary {
    std::uint64_t m;
    int e;
};

Binary binary_of(double a) {
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const int biased = static_cast<int>(bits >> 52) & 0x7FF;
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0) return {fraction, -1074};
    return {fraction | (std::uint64_t{1} << 52), biased - 1075};
}

// The digits of the whole number nearest to a 10^d (halves to even), for a finite, 0 <= a <
// 1e30 and d in 0..30, written so that they end just before end (80 characters of room);
// returns the first. These are the digits "%.*f" writes, less the point. Worked in integers:
// a = m 2^e, so a 10^d = m 5^d 2^(e+d), where m 5^d stays below 2^123 and the rounded value
// below 2^202.
char* scaled_digits(double a, int d, char* end) {
    // 5^k for k = 0..27, the powers that fit 64 bits.
    constexpr int kPow5Count = 28;
    static constexpr auto kPow5 = [] {
        std::array<std::uint64_t, kPow5Count> p{};
        p[0] = 1;
        for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 5;
        return p;
    }();

    const auto [m, e] = binary_of(a);
    Wide p =
        static_cast<Wide>(m) * kPow5[static_cast<std::size_t>(d < kPow5Count ? d : kPow5Count - 1)];
    for (int k = kPow5Count - 1; k < d; ++k) p *= 5;

    std::uint64_t n[4] = {0, 0, 0, 0};  // the rounded value, least significant word first
    const int shift = e + d;
    const auto lo = static_cast<std::uint64_t>(p);
    const auto hi = static_cast<std::uint64_t>(p >> 64);
    if (shift >= 0) {
        // a below 1e30 keeps the shift below 78: the value fits the four words.
        const int word = shift / 64;
        const int bit = shift % 64;
        n[word] = lo << bit;
        n[word + 1] = hi << bit;
        if (bit != 0) {
            n[word + 1] |= lo >> (64 - bit);
            n[word + 2] = hi >> (64 - bit);
        }
    } else {
        const int s = -shift;
        Wide q = 0;  // with s of 124 or more, the value is below one half
        if (s < 124) {
            q = p >> s;
            const Wide rest = p - (q << s);
            const Wide half = Wide{1} << (s - 1);
            if (rest > half || (rest == half && (q & 1) != 0)) ++q;
        }
        n[0] = static_cast<std::uint64_t>(q);
        n[1] = static_cast<std::uint64_t>(q >> 64);
    }

    // Groups of 19 digits from the last while the value needs more than one word.
    constexpr std::uint64_t kGroup = 10000000000000000000ULL;  // 10^19
    char* first = end;
    int top = 3;
    while (top > 0 && n[top] == 0) --top;
    while (top > 0) {
        std::uint64_t r = 0;
        for (int i = top; i >= 0; --i) {
            const Wide cur = (static_cast<Wide>(r) << 64) | n[i];
            n[i] = static_cast<std::uint64_t>(cur / kGroup);
            r = static_cast<std::uint64_t>(cur % kGroup);
        }
        char* const group_end = first;
        first = digits_of(r, first);
        while (first > group_end - 19) *--first = '0';
        while (top > 0 && n[top] == 0) --top;
    }
    return digits_of(n[0], first);
}

// The fast way for the usual fields, with at most 4 decimals and a below 1e15: a 10^d rounded
// to a whole number, halves up (the layout's rounding, a being the magnitude), worked exactly in
// 64 bits: a = m 2^e with m below 2^53 and 5^d at most 625, so m 5^d stays below 2^63, and
// a 10^d = m 5^d 2^(e+d) below 1e19. The same digits as the general way, which nudges an exact
// half up and then rounds halves to even.
constexpr int kFewDecimals = 4;
constexpr std::uint64_t kPow10Few[kFewDecimals + 1] = {1, 10, 100, 1000, 10000};
constexpr std::uint64_t kPow5Few[kFewDecimals + 1] = {1, 5, 25, 125, 625};

std::uint64_t few_decimals_value(double a, int d) {
    const auto [m, e] = binary_of(a);
    const std::uint64_t p = m * kPow5Few[d];
    const int shift = e + d;
    std::uint64_t q = 0;
    if (shift >= 0) {
        q = p << shift;
    } else if (shift > -64) {
        const int s = -shift;
        q = p >> s;
        const std::uint64_t rest = p - (q << s);
        if (rest >= (std::uint64_t{1} << (s - 1))) ++q;
    }  // else a 10^d is below 2^63 / 2^64: below one half, so 0
    return q;
}

// The number of decimal digits of v (1 for 0).
int digit_count(std::uint64_t v) {
    int n = 1;
    while (v >= 100) {
        v /= 100;
        n += 2;
    }
    return v >= 10 ? n + 1 : n;
}

// The field of a real with few decimals, q its magnitude times 10^d rounded, written in place
// from its right end, with the layout of the general way below.
template <int d>
void few_decimals_field(bool negative, std::uint64_t q, int w, char* out) {
    constexpr std::uint64_t unit = kPow10Few[d];
    const std::uint64_t whole_value = q / unit;
    std::uint64_t decimals = q - whole_value * unit;
    const int sign = negative ? 1 : 0;
    int whole = whole_value == 0 ? 0 : digit_count(whole_value);
    // The zero before the point: always with no decimals, otherwise only when it fits.
    if (whole == 0 && (d == 0 || sign + 2 + d <= w)) whole = 1;
    if (sign + whole + 1 + d > w) {
        stars(w, out);
        return;
    }
    char* p = out + w;
    for (int k = 0; k < d; ++k) {
        *--p = static_cast<char>('0' + decimals % 10);
        decimals /= 10;
    }
    *--p = '.';
    if (whole > 0) p = digits_of(whole_value, p);
    if (negative) *--p = '-';
    while (p > out) *--p = ' ';
}

// The field of any other real: its magnitude a below 1e30, d at most 30 decimals. Apart, so
// that the usual fields do not pay for its room.
[[gnu::noinline]] void general_field(bool negative, double a, int w, int d, char* out) {
    // The digits are those of the exact binary value rounded halves to even, as the printf
    // family gives them; the layout rounds halves away from zero, so an exact half is nudged up
    // by one unit in the last place.
    char buf[80];
    char* const end = buf + sizeof buf;
    long double scaled = static_cast<long double>(a) * power_of_ten(d);
    if (scaled - floorl(scaled) == 0.5L) a = std::nextafter(a, HUGE_VAL);
    const char* const first = scaled_digits(a, d, end);
    const int count = static_cast<int>(end - first);
    // The number as "%.*f" writes it: the whole part (at least "0"), and for d > 0 a point and
    // d decimals; a number that long never fits a field of the program.
    const bool zero_whole = d > 0 && count <= d;
    int whole = zero_whole ? 1 : count - d;
    const int printed = d > 0 ? whole + 1 + d : count;
    if (printed >= 62) {
        stars(w, out);
        return;
    }
    // The zero before the point is optional; it goes only when the field is too narrow.
    if (zero_whole && printed + (negative ? 1 : 0) > w) whole = 0;
    const int len = (negative ? 1 : 0) + whole + 1 + d;
    if (len > w) {
        stars(w, out);
        return;
    }
    char* p = out;
    std::memset(p, ' ', static_cast<std::size_t>(w - len));
    p += w - len;
    if (negative) *p++ = '-';
    if (zero_whole) {
        if (whole > 0) *p++ = '0';
        *p++ = '.';
        std::memset(p, '0', static_cast<std::size_t>(d - count));
        p += d - count;
        std::memcpy(p, first, static_cast<std::size_t>(count));
    } else {
        std::memcpy(p, first, static_cast<std::size_t>(whole));
        p += whole;
        *p++ = '.';
        std::memcpy(p, first + whole, static_cast<std::size_t>(d));
    }
}

}  // namespace

void format_int(std::int64_t v, int w, char* out) {
    if (w <= 0) return;
    const bool negative = v < 0;
    const std::uint64_t m =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    if ((negative ? 1 : 0) + digit_count(m) > w) {
        stars(w, out);
        return;
    }
    char* p = digits_of(m, out + w);
    if (negative) *--p = '-';
    while (p > out) *--p = ' ';
}

void format_real(double v, int w, int d, char* out) {
    if (w <= 0) return;
    if (!std::isfinite(v) || d < 0 || d > kMaxDecimals || std::fabs(v) >= 1e30) {
        stars(w, out);
        return;
    }
    const bool negative = v < 0;
    const double a = std::fabs(v);
    if (d > kFewDecimals || a >= 1e15) return general_field(negative, a, w, d, out);
    const std::uint64_t q = few_decimals_value(a, d);
    switch (d) {  // the number of decimals known when compiled: no division by a variable
        case 0:
            return few_decimals_field<0>(negative, q, w, out);
        case 1:
            return few_decimals_field<1>(negative, q, w, out);
        case 2:
            return few_decimals_field<2>(negative, q, w, out);
        case 3:
            return few_decimals_field<3>(negative, q, w, out);
        default:
            return few_decimals_field<kFewDecimals>(negative, q, w, out);
    }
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
    // Columns are characters: text in UTF-8 is padded and cut by its characters.
    const int n = static_cast<int>(utf8_length(s));
    if (n >= w) {
        put(s.data(), static_cast<int>(utf8_prefix(s, static_cast<std::size_t>(w))));
    } else {
        x(w - n);
        put(s.data(), static_cast<int>(s.size()));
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
