// Writes many generated groups of gauges, each into a folder of its own with the dialogue answers
// for every level, so that whole runs of two builds of the program can be compared byte for byte
// (scripts/compare-runs):
//   rainex_make_groups DIR COUNT SEED   ->   DIR/g0001/GAUGES.LST, DIR/g0001/G*.RAN,
//                                            DIR/g0001/answers0.txt .. answers4.txt, ...
// The groups range from one gauge over one year to ten gauges over two centuries, with seasons
// of any months (overlapping, repeated), correlated rainfall from the regional model, missing
// months with every kind of code, whole missing years, dry months, and now and then a gauge that
// copies or scales another (a rank-deficient season), a constant gauge, a gauge missing from a
// season, negative values, values up to 99999 in the wide layout and a period asked for.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/random.h"

namespace {

using rainex::bench::Random;

struct Gauge {
    int y1 = 1900;
    int y2 = 1900;
    bool wide = false;
    std::vector<int> value;  // (year - y1) * 12 + month - 1
    std::vector<char> code;
};

void write_file(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::out | std::ios::trunc | std::ios::binary);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + p.string());
}

void write_group(const std::filesystem::path& dir, Random& rnd, int number) {
    const rainex::bench::RainfallModel model(rnd.next());
    // Mostly ordinary groups; one in six as large as the program takes.
    const bool largest = rnd.chance(1.0 / 6.0);
    const int NG = largest ? 10 : (rnd.chance(0.1) ? 1 : rnd.between(2, 10));
    const int NSEAS = largest ? 12 : rnd.between(1, 12);
    std::vector<std::vector<int>> seasons(static_cast<std::size_t>(NSEAS));
    for (auto& s : seasons) {
        const int n = largest ? 12 : rnd.between(1, 12);
        const int start = rnd.between(1, 12);
        for (int k = 0; k < n; ++k) {
            // Consecutive months as a rule, any month now and then.
            s.push_back(rnd.chance(0.8) ? (start - 1 + k) % 12 + 1 : rnd.between(1, 12));
        }
    }
    const int span = largest ? 200 : (rnd.chance(0.2) ? rnd.between(1, 12) : rnd.between(10, 200));
    const int first = largest ? 1900 : rnd.between(1900, 2099 - span + 1);
    const int last = first + span - 1;
    const double missing = rnd.chance(0.1) ? 0.0 : rnd.uniform() * (rnd.chance(0.2) ? 0.7 : 0.25);
    const bool large_values = rnd.chance(0.08);
    const bool negatives = rnd.chance(0.08);

    std::vector<Gauge> gauges(static_cast<std::size_t>(NG));
    for (int i = 0; i < NG; ++i) {
        Gauge& g = gauges[static_cast<std::size_t>(i)];
        g.y1 = first;
        g.y2 = last;
        if (i > 0 && rnd.chance(0.5)) {
            g.y1 = std::min(last, first + rnd.between(0, span / 3));
            g.y2 = std::max(g.y1, last - rnd.between(0, span / 3));
        }
        g.wide = large_values || rnd.chance(0.15);
        // Now and then a gauge that copies or scales an earlier one, or stands still.
        const int copy_of = i > 0 && rnd.chance(0.05) ? rnd.between(0, i - 1) : -1;
        const int scale = rnd.between(1, 3);
        const bool constant = rnd.chance(0.03);
        const int gap_from = rnd.chance(0.3) ? rnd.between(g.y1, g.y2) : 0;
        const int gap_to = gap_from + rnd.between(0, 4);
        const int absent_month = rnd.chance(0.04) ? rnd.between(1, 12) : 0;
        for (int y = g.y1; y <= g.y2; ++y) {
            for (int m = 1; m <= 12; ++m) {
                int v = model.value(i % 10 + 1, y - 1899, m);
                if (copy_of >= 0) {
                    v = model.value(copy_of % 10 + 1, y - 1899, m) * scale;
                }
                if (constant) v = 37;
                if (large_values && rnd.chance(0.3)) v = rnd.between(0, 99999);
                if (negatives && rnd.chance(0.05)) v = -rnd.between(1, 500);
                char c = ' ';
                if (rnd.chance(missing) || (y >= gap_from && y <= gap_to) || m == absent_month) {
                    c = "MMMM@+*X"[rnd.between(0, 7)];
                    if (rnd.chance(0.5)) v = 0;
                }
                if (!g.wide) v = std::clamp(v, -999, 9999);
                g.value.push_back(v);
                g.code.push_back(c);
            }
        }
    }

    std::filesystem::create_directories(dir);
    std::string list = std::to_string(NG) + " " + std::to_string(NSEAS) + "\n";
    for (const auto& s : seasons) list += std::to_string(s.size()) + " ";
    list += "\n";
    for (const auto& s : seasons) {
        for (int m : s) list += std::to_string(m) + " ";
        list += "\n";
    }
    for (int i = 0; i < NG; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "G%02dN%04d.RAN", i + 1, number % 10000);
        list += std::string(name) + "\n";
        const Gauge& g = gauges[static_cast<std::size_t>(i)];
        char line[160];
        std::snprintf(line, sizeof line, "G%02dN%04d  %5d%5d%7d.%s\n", i + 1, number % 10000, g.y1,
                      g.y2, 777, g.wide ? "    L" : "");
        std::string text = line;
        for (int y = g.y1; y <= g.y2; ++y) {
            int n = std::snprintf(line, sizeof line, "G%02dN%04d%5d ", i + 1, number % 10000, y);
            for (int m = 1; m <= 12; ++m) {
                const auto at = static_cast<std::size_t>((y - g.y1) * 12 + m - 1);
                n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n),
                                   g.wide ? "%5d%c" : "%4d%c", g.value[at], g.code[at]);
            }
            text += std::string(line) + "\n";
        }
        write_file(dir / name, text);
    }
    write_file(dir / "GAUGES.LST", list);

    // A period asked for in one group of five.
    std::string period = "N\n";
    if (rnd.chance(0.2)) {
        const int a = rnd.between(first - 3, last);
        const int b = rnd.between(a, last + 3);
        period = "Y\n" + std::to_string(a) + "\n" + std::to_string(b) + "\n";
    }
    for (int level = 0; level <= 4; ++level) {
        std::string a = "GAUGES.LST\nGenerated group " + std::to_string(number) + "\n" +
                        std::to_string(level) + "\n";
        if (level >= 1) a += "PRINTED.LOG\n";
        if (level >= 2) a += "PLOTTED.LOG\n";
        write_file(dir / ("answers" + std::to_string(level) + ".txt"), a + period);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " DIR COUNT SEED\n";
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        const int count = std::stoi(argv[2]);
        Random rnd(std::stoull(argv[3]));
        for (int n = 1; n <= count; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "g%04d", n);
            write_group(dir / name, rnd, n);
        }
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}
