// Each gauge against its neighbours: the ratio of its annual totals to the composite of its
// observed neighbours' totals, year by year, and the double-mass curve of the two.
#include <algorithm>
#include <cmath>
#include <vector>

#include "report/labels.h"
#include "report/point_paths.h"
#include "report/svg.h"
#include "report/views.h"

namespace rainex::report {

namespace {

// Year index j's total of gauge i when every month of it was observed; NaN otherwise.
double observed_total(const RunTables& t, const RunResults& r, int j, int i) {
    double total = 0.0;
    for (int m = 1; m <= 12; ++m) {
        // A single month that is not observed rejects the year, so partial years never enter the
        // totals or the means.
        if (r.month(j, i, m).origin != Origin::observed) return NAN;
        total += t.IDATA(j, i, m);
    }
    return total;
}

}  // namespace

// First finds each gauge's total in every fully observed year and the mean of those totals; then,
// for each year gauge i has a total, averages the other gauges' totals as shares of their own
// means and scales that by i's mean. With i's mean at 800 and two neighbours totalling 900 and
// 1100 against means of 1000, the shares sum to 2.0, the composite is 800 × 2.0 / 2 = 800, and an
// own total of 880 gives a ratio of 1.1.
std::vector<NeighbourYear> neighbour_years(const RunTables& t, const RunResults& r, int i) {
    // Each gauge's observed totals and their mean.
    const int years = t.IYMAX - t.IYMIN + 1;
    // Indexed [k - 1][j - IYMIN]; every gauge's totals are rebuilt on each call.
    std::vector<std::vector<double>> total(static_cast<std::size_t>(t.NG));
    std::vector<double> mean(static_cast<std::size_t>(t.NG), NAN);
    for (int k = 1; k <= t.NG; ++k) {
        auto& tk = total[static_cast<std::size_t>(k - 1)];
        tk.resize(static_cast<std::size_t>(years));
        double sum = 0.0;
        int n = 0;
        for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
            const double v = observed_total(t, r, j, k);
            tk[static_cast<std::size_t>(j - t.IYMIN)] = v;
            if (std::isfinite(v)) {
                sum += v;
                ++n;
            }
        }
        if (n > 0) mean[static_cast<std::size_t>(k - 1)] = sum / n;
    }
    std::vector<NeighbourYear> out;
    const double own_mean = mean[static_cast<std::size_t>(i - 1)];
    // A gauge with no fully observed year has a NaN mean and, like a gauge with a non-positive
    // mean, yields no years.
    if (!(own_mean > 0)) return out;
    for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
        const std::size_t y = static_cast<std::size_t>(j - t.IYMIN);
        const double own = total[static_cast<std::size_t>(i - 1)][y];
        if (!std::isfinite(own)) continue;
        double share = 0.0;
        int n = 0;
        for (int k = 1; k <= t.NG; ++k) {
            const double mk = mean[static_cast<std::size_t>(k - 1)];
            const double v = total[static_cast<std::size_t>(k - 1)][y];
            // Neighbours without a positive mean are skipped so that v is only ever divided by a
            // positive number.
            if (k == i || !std::isfinite(v) || !(mk > 0)) continue;
            share += v / mk;
            ++n;
        }
        // Years with no usable neighbour, or whose shares sum to zero, are left out, so the result
        // can skip years; n records how many neighbours counted.
        if (n == 0 || !(share > 0)) continue;
        const double composite = own_mean * share / n;
        // Years come out in ascending order, which ratio_chart relies on to join consecutive
        // years.
        out.push_back({t.calendar_year(j), own, composite, own / composite, n});
    }
    return out;
}

namespace {

void ratio_chart(std::string& out, const RunTables& t, const std::vector<NeighbourYear>& ys,
                 int i) {
    // Starting at 1 keeps the reference line at ratio 1 inside the y range.
    double lo = 1.0, hi = 1.0;
    for (const NeighbourYear& y : ys) {
        lo = std::min(lo, y.ratio);
        hi = std::max(hi, y.ratio);
    }
    const double first = t.calendar_year(t.IYMIN), last = t.calendar_year(t.IYMAX) + 1.0;
    const Frame f{64, 10, 640, 170};
    const LinearScale x(first, last, f.left, f.right());
    const LinearScale y = LinearScale::nice(std::max(0.0, lo), hi, f.bottom(), f.top, 5);
    Svg svg(
        out, 720, 222, "chart ratio",
        " data-chart=\"ratio\" data-gauge=\"" + std::to_string(i) + "\"" + scale_attributes(x, y),
        "Annual totals of " + gauge_name(t, i) + " over its neighbours' composite");
    svg.axis_left(f, y, nice_ticks(y.d0(), y.d1(), 5), "ratio to neighbours");
    svg.axis_bottom(f, x, nice_ticks(first, last, 10), "year");
    svg.line(f.left, y(1.0), f.right(), y(1.0), "fit");
    // Consecutive years are joined; a year alone is a dot.
    Points line;
    std::string years, ratios;
    for (std::size_t k = 0; k < ys.size(); ++k) {
        const NeighbourYear& v = ys[k];
        // A point sits in the middle of its year's span.
        const double px = x(v.year + 0.5), py = y(v.ratio);
        // A point continues the line when the previous entry is the year before, is a lone dot
        // when neither adjacent year is present, and otherwise starts a new segment: years 1950,
        // 1951 and 1953 give a move, a line and a dot.
        const bool joined = k > 0 && ys[k - 1].year + 1 == v.year;
        const bool alone = !joined && (k + 1 == ys.size() || ys[k + 1].year != v.year + 1);
        if (joined) {
            line.line(px, py);
        } else if (alone) {
            line.dot(px, py);
        } else {
            line.move(px, py);
        }
        years += (years.empty() ? "" : " ") + std::to_string(v.year);
        ratios += (ratios.empty() ? "" : " ") + number(v.ratio, 3);
    }
    // A dot at every year, by a marker of the chart's own (ids are the page's, one per gauge).
    const std::string id = "ratio-dot-" + std::to_string(i);
    // The id carries the gauge number so that each gauge's chart on the page has its own marker,
    // which the path places at its start, middle and end vertices.
    svg.raw("<defs><marker id=\"" + id +
            "\" viewBox=\"0 0 6 6\" refX=\"3\" refY=\"3\" markerWidth=\"6\" "
            "markerHeight=\"6\" markerUnits=\"userSpaceOnUse\"><circle cx=\"3\" cy=\"3\" "
            "r=\"2.2\" class=\"ratio-dot\"/></marker></defs>\n");
    const std::string url = "url(#" + id + ")";
    svg.raw("<path class=\"ratio\" marker-start=\"" + url + "\" marker-mid=\"" + url +
            "\" marker-end=\"" + url + "\" data-years=\"" + years + "\" data-ratios=\"" + ratios +
            "\" d=\"" + line.d() + "\"/>\n");
}

void double_mass(std::string& out, const RunTables& t, const std::vector<NeighbourYear>& ys,
                 int i) {
    double own = 0.0, composite = 0.0;
    for (const NeighbourYear& y : ys) {
        own += y.own;
        composite += y.composite;
    }
    // Both axes run from 0 to the larger cumulative sum, or to at least 1 so the scales keep a
    // span when every total is zero.
    const double top = std::max({own, composite, 1.0});
    const Frame f{70, 10, 220, 170};
    const LinearScale x = LinearScale::nice(0.0, top, f.left, f.right(), 4);
    const LinearScale y = LinearScale::nice(0.0, top, f.bottom(), f.top, 5);
    Svg svg(out, 320, 222, "chart double-mass",
            " data-chart=\"double-mass\" data-gauge=\"" + std::to_string(i) + "\" data-totals=\"" +
                number(own, 0) + " " + number(composite, 0) + "\"" + scale_attributes(x, y),
            "Double-mass curve of " + gauge_name(t, i));
    svg.axis_left(f, y, nice_ticks(y.d0(), y.d1(), 5), "gauge, cumulative (mm)");
    svg.axis_bottom(f, x, nice_ticks(x.d0(), x.d1(), 4), "neighbours, cumulative (mm)");
    // The straight line from the origin to the final pair of sums is what a constant ratio would
    // trace; where the curve bends away from it, the ratio changed.
    svg.line(x(0.0), y(0.0), x(composite), y(own), "fit");
    Points curve;
    curve.move(x(0.0), y(0.0));
    double cx = 0.0, cy = 0.0;
    // Sums build up year by year in the returned order, so the curve ends at (composite, own), the
    // end of that straight line.
    for (const NeighbourYear& v : ys) {
        cx += v.composite;
        cy += v.own;
        curve.line(x(cx), y(cy));
    }
    svg.path(curve.d(), "mass");
}

}  // namespace

void neighbour_view(std::string& out, const RunTables& t, const RunResults& r) {
    out += "<section id=\"neighbours\"><h2>Each gauge against its neighbours</h2>\n";
    // With one gauge there is no neighbour, so the section closes at once.
    if (t.NG < 2) {
        out += "<p class=\"note\">A group of one gauge has no neighbours.</p></section>\n";
        return;
    }
    // The selector writes a button for every gauge first, then each gauge's panel between open(i)
    // and close(); end is called once, after the last panel.
    Selector pick(out, "neighbours-gauge", "gauge");
    for (int i = 1; i <= t.NG; ++i) pick.button(std::to_string(i), gauge_name(t, i));
    for (int i = 1; i <= t.NG; ++i) {
        const std::vector<NeighbourYear> ys = neighbour_years(t, r, i);
        pick.open(i);
        out += "<h3>Gauge " + std::to_string(i) + ": " + escaped(gauge_name(t, i)) + "</h3>\n";
        if (ys.empty()) {
            out +=
                "<p class=\"note\">No year in which this gauge and at least one neighbour were "
                "observed in all twelve months.</p>";
        } else {
            out += "<div class=\"pair\"><div>";
            ratio_chart(out, t, ys, i);
            out += "</div><div>";
            double_mass(out, t, ys, i);
            out += "</div></div>";
        }
        pick.close();
    }
    pick.end();
    out +=
        "<p class=\"views-note\">Left: the gauge's annual total over the composite of its "
        "neighbours, year by year; right: the two summed up year after year (double-mass "
        "curve). A year counts where the gauge and at least one neighbour were observed in all "
        "twelve months; the composite is the mean of those neighbours' totals, each as a share "
        "of its own mean observed total, times the gauge's mean. A gauge moved or re-sited "
        "shows as a step in the ratio and a change of slope in the double-mass curve.</p>"
        "</section>\n";
}

}  // namespace rainex::report
