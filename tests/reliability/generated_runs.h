// Generated gauge groups for the tests that run the program over many of them: a gauge list,
// its data files (GAUGE0.DAT ...) and the answers of the dialogue, of a kind chosen to stress the
// program (seasons of zeros, a single gauge, records of 200 years, values up to 99999, ...) or
// a random mixture of them at every level.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace rainex::reliability {

// Each kind picks how generate shapes a group; mixture instead draws the gauge count, season
// length, missing rate, layout and period answer at random.
enum class Kind {
    zero_season,
    single_gauge,
    one_present,
    constant_gauge,
    empty_gauge,
    big,
    wide_large,
    negative,
    month_in_every_season,
    mixture,
};

inline const char* kind_name(Kind k) {
    switch (k) {
        case Kind::zero_season:
            return "a season of zeros";
        case Kind::single_gauge:
            return "a single gauge";
        case Kind::one_present:
            return "a gauge with one present value";
        case Kind::constant_gauge:
            return "a gauge with one value repeated";
        case Kind::empty_gauge:
            return "a gauge with no value in a season";
        case Kind::big:
            return "10 gauges over 200 years";
        case Kind::wide_large:
            return "values up to 99999, wide layout";
        case Kind::negative:
            return "negative values";
        case Kind::month_in_every_season:
            return "a month in every season";
        case Kind::mixture:
            return "a mixture";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

// list holds the gauge list text, files maps each data file name to its text, and answers holds
// the dialogue's input lines in the order they are asked.
struct Generated {
    std::string warning;  // a console line the degenerate season must bring, when not empty
    std::string list;
    std::map<std::string, std::string> files;
    std::string answers;
};

struct Gauge {
    // Years are inclusive, and data_file reads all twelve months of every year through at, so
    // cells must hold each (year, month) from y1 to y2 or it throws.
    int y1 = 1950, y2 = 1960;
    bool wide = false;
    // value and code of (year, month)
    std::map<std::pair<int, int>, std::pair<int, char>> cells;
};

inline std::string data_file(const std::string& name, const Gauge& g) {
    char buf[64];
    // Header: name left-justified in 10 columns, first and last year in 5 each, then "777."
    // right-justified in 8; a wide gauge adds "    L".
    std::snprintf(buf, sizeof buf, "%-10s%5d%5d%8s", name.c_str(), g.y1, g.y2, "777.");
    std::string text = buf;
    if (g.wide) text += "    L";
    text += "\n";
    for (int y = g.y1; y <= g.y2; ++y) {
        std::snprintf(buf, sizeof buf, "%-8s%5d ", name.c_str(), y);
        std::string record = buf;
        for (int m = 1; m <= 12; ++m) {
            const auto [v, c] = g.cells.at({y, m});
            // Each month is a value and a one-character code: value 42 with code ' ' gives "  42 "
            // narrow or "   42 " wide; 99999 needs the wide field, -999 just fits the narrow one.
            std::snprintf(buf, sizeof buf, g.wide ? "%5d%c" : "%4d%c", v, c);
            record += buf;
        }
        text += record + "\n";
    }
    return text;
}

// Every draw comes from the caller's rng, so one seed gives one group.
inline Generated generate(Kind kind, std::mt19937& rng) {
    auto uniform = [&rng](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    auto chance = [&rng](double p) { return std::bernoulli_distribution(p)(rng); };

    int NG = uniform(2, 6);
    if (kind == Kind::single_gauge) NG = 1;
    if (kind == Kind::big) NG = 10;
    if (kind == Kind::mixture) NG = uniform(1, 10);

    // Seasons: each a list of calendar months.
    std::vector<std::vector<int>> seasons;
    // For month_in_every_season there are 12 seasons, each starting with month 7; other months are
    // drawn with replacement, so a season can repeat a month.
    const int NSEAS =
        kind == Kind::month_in_every_season ? 12 : uniform(1, kind == Kind::big ? 4 : 6);
    for (int s = 0; s < NSEAS; ++s) {
        std::vector<int> months;
        const int n = uniform(1, kind == Kind::mixture ? 12 : 4);
        if (kind == Kind::month_in_every_season) months.push_back(7);
        while (static_cast<int>(months.size()) < n) months.push_back(uniform(1, 12));
        seasons.push_back(months);
    }
    // The degenerate kinds all act on the first season's months, tested by in_first.
    const std::vector<int>& first = seasons[0];
    auto in_first = [&first](int m) {
        for (int f : first)
            if (f == m) return true;
        return false;
    };

    // Chance that a cell carries a code: 0.15, or for a mixture 0 to 0.90 in steps of 0.01.
    const double missing = kind == Kind::mixture ? uniform(0, 90) / 100.0 : 0.15;
    std::vector<Gauge> gauges(static_cast<std::size_t>(NG));
    for (int i = 0; i < NG; ++i) {
        Gauge& g = gauges[static_cast<std::size_t>(i)];
        if (kind == Kind::big) {
            g.y1 = 1900;
            g.y2 = 2099;
        } else {
            g.y1 = uniform(1900, 2085);
            // y1 is at most 2085, so 25 more years stay within 2099 without the cap; a mixture's
            // 60 may need it.
            g.y2 = std::min(2099, g.y1 + uniform(0, kind == Kind::mixture ? 60 : 25));
            // Later gauges mostly follow gauge 0 within three years either way, clamped to
            // 1900..2099 with y2 kept at or after y1.
            if (i > 0 && chance(0.7)) {  // overlapping records are the usual case
                g.y1 = gauges[0].y1 + uniform(-3, 3);
                g.y1 = std::max(1900, std::min(2099, g.y1));
                g.y2 = std::max(g.y1, std::min(2099, gauges[0].y2 + uniform(-3, 3)));
            }
        }
        g.wide = kind == Kind::wide_large || (kind == Kind::mixture && chance(0.3));
        for (int y = g.y1; y <= g.y2; ++y) {
            for (int m = 1; m <= 12; ++m) {
                int v = uniform(0, 400);
                if (kind == Kind::wide_large)
                    v = chance(0.5) ? uniform(90000, 99999) : uniform(0, 99999);
                if (kind == Kind::negative) v = chance(0.5) ? uniform(-999, -1) : uniform(0, 300);
                if (kind == Kind::mixture && chance(0.05)) v = g.wide ? 99999 : 9999;
                char c = chance(missing) ? "M@+*X"[uniform(0, 4)] : ' ';
                // These overrides come after the random draws, so they win over them.
                if (kind == Kind::zero_season && in_first(m)) v = 0;
                if (kind == Kind::one_present && i == 0 && in_first(m)) c = 'M';
                if (kind == Kind::constant_gauge && i == 0) v = 42;
                if (kind == Kind::empty_gauge && i == NG - 1 && in_first(m)) c = 'M';
                g.cells[{y, m}] = {v, c};
            }
        }
        // Gauge 0 had every first-season cell marked 'M'; clearing one random first-season cell
        // leaves exactly one present value there.
        if (kind == Kind::one_present && i == 0) {
            const int m =
                first[static_cast<std::size_t>(uniform(0, static_cast<int>(first.size()) - 1))];
            g.cells[{uniform(g.y1, g.y2), m}].second = ' ';
        }
    }

    Generated out;
    // The engine names a gauge it cannot regress in season 1.
    if (kind == Kind::zero_season || kind == Kind::one_present || kind == Kind::constant_gauge)
        out.warning = " ***** Season 1, gauge 1 ";
    if (kind == Kind::empty_gauge)
        out.warning = " ***** Season 1, gauge " + std::to_string(NG) + " ";
    // Gauge list: "NG NSEAS", the season sizes, one line of months per season, then one file name
    // per gauge. Seasons {7,1} and {3} with 2 gauges give "2 2\n2 1 \n7 1 \n3 \n" before the
    // names.
    out.list = std::to_string(NG) + " " + std::to_string(NSEAS) + "\n";
    for (const auto& s : seasons) out.list += std::to_string(s.size()) + " ";
    out.list += "\n";
    for (const auto& s : seasons) {
        for (int m : s) out.list += std::to_string(m) + " ";
        out.list += "\n";
    }
    for (int i = 0; i < NG; ++i) {
        const std::string name = "GAUGE" + std::to_string(i) + ".DAT";
        out.list += name + "\n";
        out.files[name] = data_file("G" + std::to_string(i), gauges[static_cast<std::size_t>(i)]);
    }
    // Level 0 to 4 (big always 1); level 1 and up adds the answer P.LOG, level 2 and up also
    // Q.LOG.
    const int level = kind == Kind::big ? 1 : uniform(0, 4);
    out.answers = "GAUGES.LST\nproperty run\n" + std::to_string(level) + "\n";
    if (level >= 1) out.answers += "P.LOG\n";
    if (level >= 2) out.answers += "Q.LOG\n";
    // A mixture answers Y three times in ten, with a start year from five before gauge 0's first
    // year to its last, and 2099 as the end.
    if (kind == Kind::mixture && chance(0.3)) {
        const Gauge& g = gauges[0];
        out.answers += "Y\n" + std::to_string(uniform(g.y1 - 5, g.y2)) + "\n2099\n";
    } else {
        out.answers += "N\n";
    }
    return out;
}

}  // namespace rainex::reliability
