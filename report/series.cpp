/*
 * Draws a gauge's monthly values and its annual totals over the run period as two SVG charts. Each
 * function makes two passes over the run's months. The first pass finds the extent of the values
 * and of their intervals to fix the y scale. The second pass draws the months or years that were
 * not estimated as strips, the estimated ones with an interval bar, and each kind of value on its
 * own marker path. Paths are written band first and observed last, so later markers lie over
 * earlier ones.
 */
#include "report/series.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/estimate_se.h"
#include "report/point_paths.h"
#include "report/svg.h"

namespace rainex::report {
namespace {

// The estimate's interval: +/- 1.96 standard errors holds 95% of normal errors.
constexpr double kInterval = 1.96;

// Only infilled and extended months carry an estimate with a standard error, so only these get
// interval bars.
bool estimated(Origin o) { return o == Origin::infilled || o == Origin::extended; }

// The values a chart of rainfall shows: its axis starts where they do, never below 0 mm, and
// ends where they do (an empty chart shows 0 to 1 mm).
struct Extent {
    // Starting at +inf and -inf lets the first finite value set both ends; lo stays above hi only
    // while nothing has been taken.
    double lo = INFINITY, hi = -INFINITY;
    void take(double v) {
        if (!std::isfinite(v)) return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    LinearScale scale(const Frame& f) const {
        // For values 3 to 180 mm, a is 3 and nice() widens to whole tick steps (0 to 200). With
        // nothing taken, a is 0 and hi becomes 1. With all values 0, the same 0 to 1 mm results,
        // since hi is raised to a + 1.
        const double a = lo <= hi ? std::max(0.0, lo) : 0.0;
        return LinearScale::nice(a, std::max(hi, a + 1.0), f.bottom(), f.top, 5);
    }
};

// The ends of the intervals drawn, in mm in the order drawn, as a data attribute of their path:
// "low high" pairs, one decimal, the interval's own ends (the bar is cut at the plot's edges).
struct Ends {
    double lo = 0.0, hi = 0.0;
    std::string list;
    // The last pair stays in lo and hi so the caller can clip that bar right after adding it,
    // while the list keeps the unclipped ends.
    void add(double a, double b) {
        lo = a;
        hi = b;
        if (!list.empty()) list += ',';
        list += number(a, 1) + ' ' + number(b, 1);
    }
    std::string attribute() const { return " data-ends=\"" + list + "\""; }
};

// A run of months or years not estimated, drawn as a strip along the foot of the plot area.
void strip(Svg& svg, const Frame& f, double x0, double x1, const char* cls) {
    // The strip is 6 px tall at the foot of the frame and at least 1 px wide, so a run of one
    // narrow month still shows.
    svg.rect(x0, f.bottom() - 6.0, std::max(x1 - x0, 1.0), 6.0, cls);
}

}  // namespace

void monthly_series(std::string& out, const RunTables& t, const RunResults& r, int i,
                    const std::string& name) {
    // The x domain ends at the start of the year after IYMAX, so that December of the last year
    // fits inside it.
    const double first = t.calendar_year(t.IYMIN), last = t.calendar_year(t.IYMAX) + 1.0;
    Extent e;
    for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
        for (int m = 1; m <= 12; ++m) {
            const MonthResult& mr = r.month(j, i, m);
            if (mr.origin == Origin::not_estimated || mr.origin == Origin::not_covered) continue;
            e.take(t.IDATA(j, i, m));
            // Interval ends enter the extent so bars fit on the axis. A lower end below 0 is still
            // cut, because the scale never starts below 0 mm.
            if (estimated(mr.origin) && std::isfinite(mr.se) && std::isfinite(mr.estimate)) {
                e.take(static_cast<double>(mr.estimate) - kInterval * mr.se);
                e.take(static_cast<double>(mr.estimate) + kInterval * mr.se);
            }
        }
    }
    const Frame f{64, 12, 1060, 200};
    const LinearScale x(first, last, f.left, f.right());
    const LinearScale y = e.scale(f);
    Svg svg(
        out, 1140, 252, "chart series",
        " data-chart=\"series\" data-gauge=\"" + std::to_string(i) + "\"" + scale_attributes(x, y),
        "Monthly rainfall of " + name);
    svg.axis_left(f, y, nice_ticks(y.d0(), y.d1(), 5), "rainfall (mm)");
    svg.axis_bottom(f, x, nice_ticks(first, last, 20), "year");
    Points obs, inf, ext, band;
    Ends ends;
    double run_start = 0.0;
    const char* run_cls = nullptr;
    // Closes the pending strip, if any, at pixel end. A run of equal classes thus becomes one
    // rect: for example, March to May not estimated gives one strip from the start of March to the
    // start of June.
    auto flush = [&](double end) {
        if (run_cls != nullptr) strip(svg, f, run_start, end, run_cls);
        run_cls = nullptr;
    };
    for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
        for (int m = 1; m <= 12; ++m) {
            const MonthResult& mr = r.month(j, i, m);
            const double xm = t.calendar_year(j) + (m - 1) / 12.0;
            // Markers sit at the middle of the month, half of a twelfth of a year after its start.
            const double px = x(xm + 0.5 / 12.0);
            const char* cls = mr.origin == Origin::not_estimated ? "nest"
                              : mr.origin == Origin::not_covered ? "ncov"
                                                                 : nullptr;
            // A change of class ends the current run at this month's left edge, and opens a new
            // run there if this month is itself not drawn.
            if (cls != run_cls) {
                flush(x(xm));
                if (cls != nullptr) {
                    run_cls = cls;
                    run_start = x(xm);
                }
            }
            if (cls != nullptr) continue;
            const double py = y(t.IDATA(j, i, m));
            if (mr.origin == Origin::observed) {
                obs.dot(px, py);
                continue;
            }
            if (std::isfinite(mr.se) && std::isfinite(mr.estimate)) {
                ends.add(mr.estimate - kInterval * mr.se, mr.estimate + kInterval * mr.se);
                // Bars are clipped to the y domain. For example, estimate 5 and SE 4 give ends
                // -2.8 and 12.8, and the bar starts at the axis foot.
                band.bar(px, y(std::max(y.d0(), ends.lo)), y(std::min(y.d1(), ends.hi)));
            }
            if (mr.origin == Origin::infilled) {
                inf.triangle(px, py, 2.4);
            } else {
                ext.square(px, py, 1.7);
            }
        }
    }
    // Closes a strip that runs on to the last month.
    flush(f.right());
    svg.path(band.d(), "band", ends.attribute());
    svg.path(ext.d(), "ext");
    svg.path(inf.d(), "inf");
    svg.path(obs.d(), "obs");
}

void annual_series(std::string& out, const RunTables& t, const RunResults& r, int i,
                   const std::string& name) {
    struct Year {
        double total = 0.0, var = 0.0;
        bool complete = true, any_extended = false, any_infilled = false, any_not_covered = false;
        bool all_se = true;  // every estimated month has an SE: the year's band can be formed
    };
    std::vector<Year> years;
    Extent e;
    for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
        Year yr;
        for (int m = 1; m <= 12; ++m) {
            const MonthResult& mr = r.month(j, i, m);
            if (mr.origin == Origin::not_estimated || mr.origin == Origin::not_covered) {
                yr.complete = false;
                yr.any_not_covered = yr.any_not_covered || mr.origin == Origin::not_covered;
                continue;
            }
            yr.total += t.IDATA(j, i, m);
            if (mr.origin == Origin::extended) yr.any_extended = true;
            if (mr.origin == Origin::infilled) yr.any_infilled = true;
            // The year's variance is the sum of its estimated months' squared SEs, which treats
            // the months' errors as independent.
            if (estimated(mr.origin) && std::isfinite(mr.se)) yr.var += double(mr.se) * mr.se;
            if (estimated(mr.origin) && se_without_residual(mr.se)) yr.all_se = false;
        }
        // A month with no SE for want of residual degrees of freedom would make the year look
        // surer than it is: the year has no band.
        if (!yr.all_se) yr.var = 0.0;
        // Only complete years are drawn, so only they set the extent.
        if (yr.complete) {
            e.take(yr.total - kInterval * std::sqrt(yr.var));
            e.take(yr.total + kInterval * std::sqrt(yr.var));
        }
        years.push_back(yr);
    }
    const double first = t.calendar_year(t.IYMIN), last = t.calendar_year(t.IYMAX) + 1.0;
    const Frame f{64, 12, 1060, 170};
    const LinearScale x(first, last, f.left, f.right());
    const LinearScale y = e.scale(f);
    Svg svg(
        out, 1140, 222, "chart annual",
        " data-chart=\"annual\" data-gauge=\"" + std::to_string(i) + "\"" + scale_attributes(x, y),
        "Annual totals of " + name);
    svg.axis_left(f, y, nice_ticks(y.d0(), y.d1(), 5), "annual total (mm)");
    svg.axis_bottom(f, x, nice_ticks(first, last, 20), "year");
    Points obs, inf, ext, band;
    Ends ends;
    for (std::size_t k = 0; k < years.size(); ++k) {
        const Year& yr = years[k];
        // Years are consecutive from the first run year, in the order they were pushed.
        const double yx = first + static_cast<double>(k);
        const double px = x(yx + 0.5);
        if (!yr.complete) {
            // An incomplete year is drawn as a whole-year strip. It is grey if any month lies in
            // no season, otherwise red for not estimated.
            strip(svg, f, x(yx), x(yx + 1.0), yr.any_not_covered ? "ncov" : "nest");
            continue;
        }
        const double py = y(yr.total);
        // A year with only observed months, or one whose band was dropped, has zero variance and
        // no bar.
        if (yr.var > 0.0) {
            const double sd = std::sqrt(yr.var);
            ends.add(yr.total - kInterval * sd, yr.total + kInterval * sd);
            band.bar(px, y(std::max(y.d0(), ends.lo)), y(std::min(y.d1(), ends.hi)));
        }
        // An extended month outranks an infilled one, which outranks observed, so the marker shows
        // the year's least sure month.
        if (yr.any_extended) {
            ext.square(px, py, 2.6);
        } else if (yr.any_infilled) {
            inf.triangle(px, py, 3.4);
        } else {
            obs.dot(px, py);
        }
    }
    svg.path(band.d(), "band", ends.attribute());
    svg.path(ext.d(), "ext");
    svg.path(inf.d(), "inf");
    svg.path(obs.d(), "obs");
}

}  // namespace rainex::report
