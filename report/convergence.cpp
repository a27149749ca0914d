/*
 * Draws each season's convergence: trace_axes scans every season's tolerance and per-pass changes
 * for the bounds of a shared log axis and the largest pass count, then convergence_trace plots one
 * season's changes against pass number as a line with dots, with its tolerance as a horizontal
 * cut. Computing the axes once and passing them to every trace puts a run's charts on the same
 * scales.
 */
#include "report/convergence.h"

#include <algorithm>
#include <cmath>

#include "report/point_paths.h"
#include "report/svg.h"

namespace rainex::report {

TraceAxes trace_axes(const RunResults& r) {
    TraceAxes a;
    bool any = false;
    const auto take = [&](double v) {
        // Zero, negative, NaN and infinite values are skipped because a log scale cannot place
        // them; if none remain, the defaults 1e-3 to 1 stand.
        if (!(v > 0.0) || !std::isfinite(v)) return;
        a.lo = any ? std::min(a.lo, v) : v;
        a.hi = any ? std::max(a.hi, v) : v;
        any = true;
    };
    for (int s = 1; s <= r.seasons(); ++s) {
        const SeasonRecord& rec = r.season(s);
        take(rec.tolerance);
        for (int c = 1; c <= rec.passes; ++c) take(rec.change(c));
        a.passes = std::max(a.passes, rec.passes);
    }
    return a;
}

void convergence_trace(std::string& out, const SeasonRecord& rec, const TraceAxes& axes) {
    const Frame f{64, 10, 420, 170};
    const LinearScale x(0.5, axes.passes + 0.5, f.left, f.right());
    const LogScale y = LogScale::decades(axes.lo, axes.hi, f.bottom(), f.top);
    Svg svg(out, 510, 222, "chart trace",
            " data-chart=\"trace\" data-season=\"" + std::to_string(rec.season) + "\"" +
                scale_attributes(x, y),
            "Convergence of season " + std::to_string(rec.season));
    svg.axis_left_log(f, y, "change (standard deviations)");
    svg.axis_bottom(f, x, nice_ticks(1.0, axes.passes, std::min(axes.passes, 12)), "pass");
    if (rec.tolerance > 0.0f) {
        svg.line(f.left, y(rec.tolerance), f.right(), y(rec.tolerance), "cut");
        svg.text(f.right(), y(rec.tolerance) - 4.0, "tolerance", "end", "point-label");
    }
    Points line, dots;
    for (int c = 1; c <= rec.passes; ++c) {
        const double v = rec.change(c);
        // The same filter as trace_axes, so every point falls inside the shared range.
        if (!(v > 0.0) || !std::isfinite(v)) continue;
        line.line_to(x(c), y(v));
        dots.dot(x(c), y(v));
    }
    svg.path(line.d(), "trace");
    svg.path(dots.d(), "trace-dots");
}

}  // namespace rainex::report
