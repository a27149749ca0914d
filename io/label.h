// A gauge label: 8 characters, printed side by side without separators in the tables.
#pragma once

#include <array>
#include <string_view>

namespace rainex {

using Label = std::array<char, 8>;

inline std::string_view view(const Label& label) { return {label.data(), label.size()}; }

inline Label blank_label() {
    Label l;
    l.fill(' ');
    return l;
}

}  // namespace rainex
