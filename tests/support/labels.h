// Gauge labels for the tests: the first 8 characters of a text, blank-padded.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "io/label.h"

namespace rainex {

inline Label label_of(std::string_view s) {
    Label l = blank_label();
    std::copy_n(s.begin(), std::min<std::size_t>(s.size(), l.size()), l.begin());
    return l;
}

}  // namespace rainex
