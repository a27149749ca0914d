#include "report/residual_plots.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "plots/ppnd.h"
#include "report/labels.h"
#include "report/point_paths.h"
#include "report/svg.h"

namespace rainex::report {
namespace {

// The cut of the printed tables' row filter, drawn on the half-normal plots.
constexpr double kShownCut = 2.5;

}  // namespace

void loo_scatter(std::string& out, const SeasonRecord& rec, int i, const std::string& name) {
    // Both axes are rainfall: one domain for both, from where the values start (never below
    // 0 mm) to where they end. An estimate below 0 mm is drawn on the axis and counted.
    double lo = INFINITY, hi = -INFINITY;
    for (int row = 1; row <= rec.NROWS; ++row) {
        const float v = rec.observed_value(row, i), e = rec.loo(row, i);
        if (!std::isfinite(v) || !std::isfinite(e)) continue;
        lo = std::min({lo, double(v), std::max(0.0, double(e))});
        hi = std::max({hi, double(v), double(e)});
    }
    if (!(lo <= hi)) lo = 0.0, hi = 1.0;
    lo = std::max(0.0, lo);
    const Frame f{58, 10, 250, 230};
    const LinearScale x = LinearScale::nice(lo, hi, f.left, f.right(), 5);
    const LinearScale y = LinearScale::nice(lo, hi, f.bottom(), f.top, 5);
    Svg svg(out, 330, 282, "chart loo",
            " data-chart=\"loo\" data-gauge=\"" + std::to_string(i) + "\" data-season=\"" +
                std::to_string(rec.season) + "\"" + scale_attributes(x, y),
            "Leave-one-out estimates of " + name + ", season " + std::to_string(rec.season));
    svg.axis_left(f, y, nice_ticks(y.d0(), y.d1(), 5), "estimate, left out (mm)");
    svg.axis_bottom(f, x, nice_ticks(x.d0(), x.d1(), 5), "observed (mm)");
    const double a = std::max(x.d0(), y.d0()), b = std::min(x.d1(), y.d1());
    svg.line(
        x(a), y(a), x(b), y(b), "fit",
        " data-line=\"1:1\" data-from=\"" + number(a, 1) + "\" data-to=\"" + number(b, 1) + "\"");
    Cloud pts(330, 282), below(330, 282);
    int pinned = 0;
    for (int row = 1; row <= rec.NROWS; ++row) {
        const float v = rec.observed_value(row, i), e = rec.loo(row, i);
        if (!std::isfinite(v) || !std::isfinite(e)) continue;
        if (e < y.d0()) {
            below.dot(x(v), y(y.d0()));
            ++pinned;
        } else {
            pts.dot(x(v), y(e));
        }
    }
    svg.path(pts.d(), "obs");
    svg.path(below.d(), "pinned", " data-count=\"" + std::to_string(pinned) + "\"");
    if (pinned > 0) {
        svg.text(f.left + 4.0, f.top + 12.0,
                 std::to_string(pinned) + (pinned == 1 ? " estimate" : " estimates") +
                     " below 0 mm, drawn at 0",
                 "start", "point-label");
    }
}

void half_normal(std::string& out, const SeasonRecord& rec, int i, const std::string& name) {
    // One key per point: |r*| (its bits, which order as the values do for a float not below 0)
    // above, the row and whether it is flagged below.
    std::vector<std::uint64_t> pts;
    pts.reserve(static_cast<std::size_t>(rec.NROWS));
    const CutOffs& cut = rec.cut_offs(i);
    for (int row = 1; row <= rec.NROWS; ++row) {
        const float rs = rec.rstar(row, i);
        if (!std::isfinite(rs)) continue;
        const bool fenced = rec.diagnostics_formed && cut.rstar_out > 0 &&
                            (rs < cut.rstar_low || rs > cut.rstar_high);
        const bool flagged = fenced || std::fabs(rs) > kShownCut;
        pts.push_back(std::uint64_t{std::bit_cast<std::uint32_t>(std::fabs(rs))} << 32 |
                      static_cast<std::uint64_t>(row) << 1 | (flagged ? 1u : 0u));
    }
    sort_by_upper_half(pts);
    const auto value = [&](std::size_t k) {
        return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(pts[k] >> 32)));
    };
    const auto is_flagged = [&](std::size_t k) { return (pts[k] & 1u) != 0; };
    const auto row_of = [&](std::size_t k) {
        return static_cast<int>((pts[k] & 0xffffffffu) >> 1);
    };
    const double n = static_cast<double>(pts.size());
    double top = kShownCut + 0.5;
    if (!pts.empty()) top = std::max(top, value(pts.size() - 1));
    const Frame f{58, 10, 250, 230};
    const double qmax = pts.empty() ? 3.0 : 0.0;
    std::vector<double> q(pts.size());
    double qtop = qmax;
    for (std::size_t k = 0; k < pts.size(); ++k) {
        std::int32_t fault = 0;
        const double p = (static_cast<double>(k + 1) + n - 0.125) / (2.0 * n + 0.5);
        q[k] = ppnd(static_cast<float>(p), fault);
        qtop = std::max(qtop, q[k]);
    }
    const LinearScale x = LinearScale::nice(0.0, qtop, f.left, f.right(), 5);
    const LinearScale y = LinearScale::nice(0.0, top, f.bottom(), f.top, 5);
    Svg svg(out, 330, 282, "chart halfnormal",
            " data-chart=\"halfnormal\" data-gauge=\"" + std::to_string(i) + "\" data-season=\"" +
                std::to_string(rec.season) + "\" data-n=\"" + std::to_string(pts.size()) + "\"" +
                scale_attributes(x, y),
            "Half-normal plot of " + name + ", season " + std::to_string(rec.season));
    svg.axis_left(f, y, nice_ticks(y.d0(), y.d1(), 5), "|r*|");
    svg.axis_bottom(f, x, nice_ticks(x.d0(), x.d1(), 5), "half-normal quantile");
    svg.line(f.left, y(kShownCut), f.right(), y(kShownCut), "cut");
    Cloud plain(330, 282), flagged(330, 282);
    // The count of what was left unlabelled takes the foot of the plot area: no label goes there.
    Labels labels(330, 282);
    const double count_top = f.bottom() - 15.0;
    labels.reserve({f.right() - 150.0, count_top, f.right(), f.bottom()});
    int unlabelled = 0;
    // Labels from the largest down: beside the point on its left, else on its right, else above
    // or below it; a label that would touch another one, or leave the chart, is dropped.
    for (std::size_t k = pts.size(); k-- > 0;) {
        const double px = x(q[k]), py = y(value(k));
        if (!is_flagged(k)) {
            plain.dot(px, py);
            continue;
        }
        flagged.dot(px, py);
        const int row = row_of(k);
        std::string text = month_name(rec.row_month(row));
        text += ' ';
        text += std::to_string(rec.row_year(row));
        // A label carries its point's rank (1 for the smallest |r*|) and plotting position.
        if (!labels.place(svg, px, py, text,
                          " data-rank=\"" + std::to_string(k + 1) + "\" data-q=\"" +
                              number(q[k], 3) + "\"")) {
            ++unlabelled;
        }
    }
    svg.path(plain.d(), "obs");
    svg.path(flagged.d(), "flagged");
    if (unlabelled > 0) {
        svg.text(f.right(), f.bottom() - 4.0,
                 std::to_string(unlabelled) + " more flagged, unlabelled", "end", "point-label",
                 false, " data-unlabelled=\"" + std::to_string(unlabelled) + "\"");
    }
}

}  // namespace rainex::report
