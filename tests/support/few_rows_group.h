// A gauge group too short for its gauges: five gauges over 2001-2004, season 1 January, season 2
// July. Gauge 1's January 2004 rests on four neighbours observed with it in three rows only, so
// its regression has no residual degrees of freedom; its July 2004 rests on gauge 2 alone,
// observed with it in three rows, which leaves one. Gauges 3 to 5 miss July 2003 and 2004.
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace rainex::testing {

// The data file of one gauge in the narrow layout; a value below 0 is written as 0 with the code
// "M" (missing). Months other than January and July are observed.
inline std::string few_rows_file(int gauge, const std::array<int, 4>& jan,
                                 const std::array<int, 4>& jul) {
    const std::string name = "G" + std::to_string(gauge);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%-10s%5d%5d%8s\n", name.c_str(), 2001, 2004, "0.");
    std::string text = buf;
    for (int y = 0; y < 4; ++y) {
        std::snprintf(buf, sizeof buf, "%-8s%5d ", name.c_str(), 2001 + y);
        text += buf;
        for (int m = 1; m <= 12; ++m) {
            int v = 20 + 3 * m + gauge + 5 * y;
            if (m == 1) v = jan[static_cast<std::size_t>(y)];
            if (m == 7) v = jul[static_cast<std::size_t>(y)];
            std::snprintf(buf, sizeof buf, "%4d%c", v < 0 ? 0 : v, v < 0 ? 'M' : ' ');
            text += buf;
        }
        text += "\n";
    }
    return text;
}

// Writes GAUGES.LST and G1.DAT .. G5.DAT through write(name, text).
template <class Write>
void write_few_rows_group(Write write) {
    const std::array<std::array<int, 4>, 5> jan = {
        {{41, 77, 58, -1}, {52, 90, 61, 73}, {38, 70, 49, 66}, {60, 95, 72, 81}, {45, 83, 57, 69}}};
    const std::array<std::array<int, 4>, 5> jul = {
        {{30, 55, 47, -1}, {36, 61, 50, 44}, {28, 49, -1, -1}, {41, 66, -1, -1}, {33, 58, -1, -1}}};
    std::string list = "5 2\n1 1\n1\n7\n";
    for (int g = 1; g <= 5; ++g) {
        const std::string name = "G" + std::to_string(g) + ".DAT";
        write(name, few_rows_file(g, jan[static_cast<std::size_t>(g - 1)],
                                  jul[static_cast<std::size_t>(g - 1)]));
        list += name + "\n";
    }
    write("GAUGES.LST", list);
}

}  // namespace rainex::testing
