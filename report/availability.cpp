// The availability chart: a row per gauge, a cell per year, coloured by what its months were.
#include <algorithm>
#include <array>

#include "report/labels.h"
#include "report/svg.h"
#include "report/views.h"

namespace rainex::report {
namespace {

// The states of a year, from least to most concern: a year takes the state of its month of most
// concern, capital when every month is in it. Years of the gauge's record outside the run period
// are "X", other years "-".
constexpr std::array<char, 5> kOrder = {'o', 'c', 'i', 'e', 'n'};
// Indexed in step with kOrder: a lowercase state letter's position in kOrder is the position of
// its name here, so reordering one array means reordering the other.
constexpr std::array<const char*, 5> kStateName = {"observed", "in no season", "infilled",
                                                   "extended", "not estimated"};

// Gives an origin's position in kOrder, so a higher rank is a state of more concern.
int rank(Origin o) {
    switch (o) {
        case Origin::observed:
            return 0;
        case Origin::not_covered:
            return 1;
        case Origin::infilled:
            return 2;
        case Origin::extended:
            return 3;
        case Origin::not_estimated:
            return 4;
    }
    return 4;
}

// Scans the twelve months of year index j for gauge i, keeping the highest rank seen and how many
// months share it; a new higher rank resets the count. Eleven observed months and one infilled
// give worst 2 with count 1, so 'i'; twelve infilled months give 'I'.
char year_state(const RunResults& r, int j, int i) {
    int worst = 0, in_worst = 0;
    for (int m = 1; m <= 12; ++m) {
        const int k = rank(r.month(j, i, m).origin);
        if (k > worst) {
            worst = k;
            in_worst = 0;
        }
        if (k == worst) ++in_worst;
    }
    const char c = kOrder[static_cast<std::size_t>(worst)];
    return in_worst == 12 ? static_cast<char>(c - 'a' + 'A') : c;
}

// A cell's edges as the path writes them: one decimal, none for a whole pixel.
std::string px(double v) {
    // A trailing ".0" that number writes is dropped, so 12.0 becomes "12" and 0.0 becomes "0",
    // while 12.5 stays "12.5"; the length check keeps a bare ".0" from being emptied.
    std::string s = number(v, 1);
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
}

// The states of gauge i's years first..last, one letter each.
std::string availability_states(const RunTables& t, const RunResults& r, int i, int first,
                                int last) {
    // One letter per year from first to last inclusive, so letter k belongs to year first + k.
    std::string states;
    for (int y = first; y <= last; ++y) {
        const int j = y - t.IYBASE;
        // Years inside the run period get a state from the results; the others are marked only by
        // whether the gauge's record spans them.
        if (j >= t.IYMIN && j <= t.IYMAX) {
            states += year_state(r, j, i);
        } else {
            states += y >= t.record_first(i) && y <= t.record_last(i) ? 'X' : '-';
        }
    }
    return states;
}

}  // namespace

void availability_view(std::string& out, const RunTables& t, const RunResults& r) {
    // The years shown: the run period and the gauges' records around it (at most 200 years on
    // either side).
    const int run_first = t.calendar_year(t.IYMIN), run_last = t.calendar_year(t.IYMAX);
    int first = run_first, last = run_last;
    for (int i = 1; i <= t.NG; ++i) {
        if (t.record_first(i) > 0 && t.record_first(i) <= t.record_last(i)) {
            // The span takes in each record but stops 200 years beyond the run period: a record
            // from 1700 with a run starting in 1950 moves first only back to 1750.
            first = std::min(first, std::max(t.record_first(i), run_first - 200));
            last = std::max(last, std::min(t.record_last(i), run_last + 200));
        }
    }
    // Rows are 16 px apart and cells 13 px tall, leaving 3 px between rows.
    constexpr double kPitch = 16.0, kCell = 13.0;
    const Frame f{150, 8, 974, kPitch * t.NG};
    // The domain ends at last + 1 so that year y's cell runs from x(y) to x(y + 1).
    const LinearScale x(first, last + 1.0, f.left, f.right());
    const LinearScale y(0.0, t.NG, f.top, f.bottom());
    out +=
        "<section id=\"availability\"><h2>Data availability</h2>\n"
        "<p class=\"legend av-legend\">";
    const char* keys[][2] = {{"av-o", "observed"},
                             {"av-i", "infilled"},
                             {"av-e", "extended"},
                             {"av-n", "not estimated"},
                             {"av-c", "in no season"},
                             {"av-x", "outside the run period"},
                             {"av-i part", "pale: some months only"}};
    for (const auto& k : keys) {
        out += "<span><i class=\"k ";
        out += k[0];
        out += "\"></i>";
        out += k[1];
        out += "</span>";
    }
    out += "</p>\n";
    {
        Svg svg(out, 1140, f.bottom() + 44.0, "chart availability",
                " data-chart=\"availability\" data-first=\"" + std::to_string(first) +
                    "\" data-last=\"" + std::to_string(last) + "\" data-run=\"" +
                    std::to_string(run_first) + " " + std::to_string(run_last) + "\"" +
                    scale_attributes(x, y),
                "Data availability by gauge and year");
        svg.axis_bottom(f, x, nice_ticks(first, last + 1.0, 20), "year");
        for (int i = 1; i <= t.NG; ++i) {
            const std::string states = availability_states(t, r, i, first, last);
            // Centres the 13 px cell in its 16 px row, 1.5 px below the row's top.
            const double top = y(i - 1.0) + (kPitch - kCell) / 2.0;
            svg.group("av-row", " data-gauge=\"" + std::to_string(i) + "\" data-states=\"" +
                                    states + "\" data-top=\"" + px(top) + "\"");
            std::string label = std::to_string(i) + " " + gauge_name(t, i);
            if (label.size() > 22) label = label.substr(0, 21) + "\xE2\x80\xA6";
            svg.text(f.left - 6.0, top + kCell - 2.5, label, "end", "row-label");
            // One path per state, each run of years of that state one rectangle.
            for (char c : std::string("OoIiEeNnCcX")) {
                std::string d;
                // Each maximal run of the letter c becomes one closed rectangle: with states
                // "ooII" and c = 'I', k is 2 and end 4, giving one rectangle from x(first + 2) to
                // x(first + 4).
                for (std::size_t k = 0; k < states.size();) {
                    if (states[k] != c) {
                        ++k;
                        continue;
                    }
                    std::size_t end = k;
                    while (end < states.size() && states[end] == c) ++end;
                    const double x0 = x(first + static_cast<double>(k));
                    const double x1 = x(first + static_cast<double>(end));
                    d += "M" + px(x0) + " " + px(top) + "h" + px(x1 - x0) + "v" + px(kCell) + "h" +
                         px(x0 - x1) + "z";
                    k = end;
                }
                if (d.empty()) continue;
                // Setting bit 0x20 lowercases an ASCII capital and leaves a lowercase letter
                // unchanged, so 'I' and 'i' both give 'i' and 'X' gives 'x'.
                const char lower = static_cast<char>(c | 0x20);
                const auto at = std::find(kOrder.begin(), kOrder.end(), lower);
                // A lowercase letter means only some months of the year had the state, so the path
                // gets the pale "part" class; 'X' counts as all months.
                const bool part = c == lower;
                // 'x' is not in kOrder, so it takes the fixed name.
                const char* name = at != kOrder.end()
                                       ? kStateName[static_cast<std::size_t>(at - kOrder.begin())]
                                       : "outside the run period";
                svg.raw(std::string("<path class=\"av-") + lower + (part ? " part" : "") +
                        "\" data-state=\"" + name + "\" data-months=\"" + (part ? "some" : "all") +
                        "\" d=\"" + d + "\"/>\n");
            }
            svg.end_group();
        }
    }
    out +=
        "<p class=\"views-note\">A row per gauge, a cell per year: blue where every month was "
        "observed; otherwise the colour of its month of most concern (not estimated, then "
        "extended, infilled, in no season), solid when every month of the year is so and pale "
        "when only some are; light grey: years of the gauge's record that lie outside the run "
        "period.</p></section>\n";
}

}  // namespace rainex::report
