// Text in UTF-8, counted and cut by characters: a name or a label is never cut inside a
// character, and text in a field is padded to a number of characters, not bytes. Plain ASCII
// counts one character a byte, as before. A byte that does not begin a valid sequence counts as
// one character of its own, so any bytes at all can be counted and cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rainex {

// The number of bytes of the character that begins at s[i] (1 for a byte that begins no valid
// sequence).
constexpr std::size_t utf8_char_size(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
    }
    if (i + n > s.size()) return 1;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if (c < 0x80 || c > 0xBF) return 1;
    }
    return n;
}

// The number of bytes of the first n characters of s (all of s when it has fewer).
constexpr std::size_t utf8_prefix(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k) i += utf8_char_size(s, i);
    return i;
}

// The number of characters of s.
constexpr std::size_t utf8_length(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); i += utf8_char_size(s, i)) ++count;
    return count;
}

// The number of bytes of the longest run of whole characters at the start of s that fits in
// the given number of bytes.
constexpr std::size_t utf8_fit(std::string_view s, std::size_t bytes) {
    std::size_t i = 0;
    while (i < s.size() && i + utf8_char_size(s, i) <= bytes) i += utf8_char_size(s, i);
    return i;
}

}  // namespace rainex

namespace rainex {

// The number of bytes of the valid UTF-8 character that begins at s[i], or 0 when none begins
// there. Strict, as a reader of JSON takes it: no overlong form, no surrogate, nothing past
// U+10FFFF.
std::size_t utf8_valid_size(std::string_view s, std::size_t i);

// True when s is valid UTF-8 throughout.
bool utf8_valid(std::string_view s);

// s as valid UTF-8: kept where it is valid, and each byte that begins no valid character read
// as the character it stands for in Windows-1252 (Latin-1 with the printable 0x80-0x9F), so that
// a name written in Latin-1 reads as it was meant; a byte that code leaves undefined becomes
// U+FFFD. Returns s unchanged when it is valid.
std::string utf8_text(std::string_view s);

// The code point of the valid character at s[i] (of size utf8_valid_size(s, i) > 0).
char32_t utf8_code_point(std::string_view s, std::size_t i);

}  // namespace rainex
