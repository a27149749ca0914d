// Text in UTF-8, counted and cut by characters: a name or a label is never cut inside a
// character, and text in a field is padded to a number of characters, not bytes. Plain ASCII
// counts one character a byte, as before. A byte that does not begin a valid sequence counts as
// one character of its own, so any bytes at all can be counted and cut.
#pragma once

#include <cstddef>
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
