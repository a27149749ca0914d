// Data files of plausible, fully observed monthly values for the reliability fixtures.
#pragma once

#include <cstdio>
#include <string>

namespace rainex::reliability {

// A narrow-layout data file for the years y1..y2, all observed, its values set by the seed;
// with wide, the wide layout and one value of five digits, so that its patched file has wider
// columns (and is longer).
inline std::string observed_data_file(const std::string& name, int y1, int y2, int seed,
                                      bool wide = false) {
    char line[160];
    std::snprintf(line, sizeof line, "%-10s%5d%5d%8s%s\n", name.c_str(), y1, y2, "612.",
                  wide ? "    L" : "");
    std::string text = line;
    for (int y = y1; y <= y2; ++y) {
        std::snprintf(line, sizeof line, "%-8s%5d ", name.c_str(), y);
        std::string record = line;
        for (int m = 1; m <= 12; ++m) {
            int v = (seed * 37 + y * 11 + m * 29) % 150 + m;
            if (wide && y == y1 && m == 1) v = 12345;
            std::snprintf(line, sizeof line, wide ? "%5d " : "%4d ", v);
            record += line;
        }
        text += record + "\n";
    }
    return text;
}

}  // namespace rainex::reliability
