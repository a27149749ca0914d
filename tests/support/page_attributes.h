// Reading a report page back through the data attributes of its elements.
#pragma once

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace rainex::testing {

// The value of an attribute of the element that starts at `at`; empty when it has none.
inline std::string attribute(const std::string& page, std::size_t at, const std::string& name) {
    const std::size_t end = page.find('>', at);
    const std::size_t p = page.find(" " + name + "=\"", at);
    if (p == std::string::npos || p > end) return {};
    const std::size_t v = p + name.size() + 3;
    return page.substr(v, page.find('"', v) - v);
}

// The numbers of an attribute's value, parted by spaces or commas.
inline std::vector<double> numbers(const std::string& text) {
    std::vector<double> v;
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', ' ');
    std::istringstream in(t);
    for (double x = 0; in >> x;) v.push_back(x);
    return v;
}

}  // namespace rainex::testing
