#include "report/convergence.h"

#include <algorithm>
#include <cmath>

#include "report/point_paths.h"
#include "report/svg.h"

namespace rainex::report {

void convergence_trace(std::string& out, const SeasonRecord& rec) {
    double lo = rec.tolerance > 0.0f ? rec.tolerance : 1e-3, hi = lo;
    for (int c = 1; c <= rec.passes; ++c) {
        const double v = rec.change(c);
        if (v > 0.0 && std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    const Frame f{64, 10, 420, 170};
    const LinearScale x(0.5, std::max(rec.passes, 1) + 0.5, f.left, f.right());
    const LogScale y = LogScale::decades(lo, hi, f.bottom(), f.top);
    Svg svg(out, 510, 222, "chart trace",
            " data-chart=\"trace\" data-season=\"" + std::to_string(rec.season) + "\"" +
                scale_attributes(x, y),
            "Convergence of season " + std::to_string(rec.season));
    svg.axis_left_log(f, y, "change (standard deviations)");
    Ticks passes;
    for (int c = 1; c <= std::max(rec.passes, 1); ++c) passes.values.push_back(c);
    svg.axis_bottom(f, x, passes, "pass");
    if (rec.tolerance > 0.0f) {
        svg.line(f.left, y(rec.tolerance), f.right(), y(rec.tolerance), "cut");
        svg.text(f.right(), y(rec.tolerance) - 4.0, "tolerance", "end", "point-label");
    }
    Points line, dots;
    for (int c = 1; c <= rec.passes; ++c) {
        const double v = rec.change(c);
        if (!(v > 0.0) || !std::isfinite(v)) continue;
        line.line_to(x(c), y(v));
        dots.dot(x(c), y(v));
    }
    svg.path(line.d(), "trace");
    svg.path(dots.d(), "trace-dots");
}

}  // namespace rainex::report
