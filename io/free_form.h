// Free-form lines: prompts, banners and progress lines.
//
// A free-form line is one blank followed by its items in order: text as it stands, characters
// as they are, whole numbers in their shortest form. A write with no items is an empty line.
//
//   " LCOUNT = 5 L"   is   free_line(out, "LCOUNT = ", 5, ' ', 'L');
//   " ? "             is   free_line(out, "? ");
//   ""                is   free_line(out);
#pragma once

#include <concepts>
#include <ostream>
#include <string_view>

#include "io/fixed_line.h"

namespace rainex {

namespace detail {
inline void add_item(FixedLine& line, std::string_view s) { line.text(s); }
inline void add_item(FixedLine& line, const char* s) { line.text(s); }
inline void add_item(FixedLine& line, char c) { line.ch(c); }
template <std::integral T>
requires(!std::same_as<T, char> && !std::same_as<T, bool>) void add_item(FixedLine& line, T v) {
    int w = 1;
    for (auto t = static_cast<std::int64_t>(v); t >= 10 || t <= -10; t /= 10) ++w;
    if (v < 0) ++w;
    line.i(static_cast<std::int64_t>(v), w);
}
}  // namespace detail

template <class... Items>
void free_line(std::ostream& out, const Items&... items) {
    if constexpr (sizeof...(Items) == 0) {
        out.put('\n');
    } else {
        FixedLine line;
        line.ch(' ');
        (detail::add_item(line, items), ...);
        out << line;
    }
}

}  // namespace rainex
