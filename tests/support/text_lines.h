// Helpers of the tests that compare text output line by line.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace rainex {

// The text cut or blank-padded to n characters, as a fixed-width field holds it.
inline std::string padded(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of a file; none when it cannot be read.
inline std::vector<std::string> file_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Fails at the first line where got and want differ, naming its number.
inline void expect_same_lines(const std::vector<std::string>& got,
                              const std::vector<std::string>& want) {
    ASSERT_FALSE(want.empty());
    for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        const std::string g = i < got.size() ? got[i] : "<no line>";
        const std::string w = i < want.size() ? want[i] : "<no line>";
        ASSERT_EQ(g, w) << "first difference in line " << i + 1;
    }
}

}  // namespace rainex
