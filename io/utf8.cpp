/*
 * Checks, repairs and decodes UTF-8. utf8_valid_size measures one well-formed sequence, and the
 * others build on it: utf8_valid walks a text with it, utf8_text keeps each valid sequence and
 * re-encodes each other byte on its own, and utf8_code_point decodes what it measured.
 */
#include "io/utf8.h"

namespace rainex {
namespace {

// Windows-1252 at 0x80-0x9F; 0 where the code leaves the byte undefined.
constexpr char32_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void append_code_point(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// Needs i < s.size(). Returns 0 for lead bytes C0, C1 and F5 and above, for a lone continuation
// byte, for a sequence cut off by the end and for a bad following byte. For example, E2 82 AC
// returns 3.
std::size_t utf8_valid_size(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return 1;
    std::size_t n = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) low = 0xA0;   // no overlong form
        if (b == 0xED) high = 0x9F;  // no surrogate
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) low = 0x90;   // no overlong form
        if (b == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return 0;
    }
    return n;
}

bool utf8_valid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8_valid_size(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8_text(std::string_view s) {
    if (utf8_valid(s)) return std::string(s);
    std::string out;
    // Each repaired byte grows to two or three bytes, so half again the size is reserved.
    out.reserve(s.size() + s.size() / 2);
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8_valid_size(s, i);
        if (n > 0) {
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        const auto b = static_cast<unsigned char>(s[i++]);
        char32_t c = b;
        // Bytes 0x80 to 0x9F are looked up in the table; any other byte becomes the code point of
        // equal value. So a lone E9 before ASCII is written as C3 A9.
        if (b >= 0x80 && b < 0xA0) c = kWindows1252[b - 0x80];
        append_code_point(out, c == 0 ? 0xFFFD : c);
    }
    return out;
}

char32_t utf8_code_point(std::string_view s, std::size_t i) {
    const std::size_t n = utf8_valid_size(s, i);
    const auto b = static_cast<unsigned char>(s[i]);
    if (n <= 1) return b;
    // The lead byte keeps its low 7 - n bits: for C3 A9, 0xC3 & 0x1F = 3 and (3 << 6) | 0x29 =
    // 0xE9. A byte that starts no valid sequence is returned as its own value.
    char32_t c = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return c;
}

}  // namespace rainex
