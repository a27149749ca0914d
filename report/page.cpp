#include "report/page.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>

#include "driver/gauge_summary.h"
#include "driver/run_results.h"
#include "driver/run_tables.h"
#include "engine/estimate_se.h"
#include "engine/season_record.h"
#include "io/files.h"
#include "io/run_stop.h"
#include "io/text_input.h"
#include "plots/ppnd.h"
#include "report/svg.h"

namespace rainex::report {
namespace {

constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The estimate's interval: +/- 1.96 standard errors holds 95% of normal errors.
constexpr double kInterval = 1.96;
// The cut of the printed tables' row filter, drawn on the half-normal plots.
constexpr double kShownCut = 2.5;

constexpr const char* kStyle = R"(
body{font:14px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;margin:1.5em 2em;color:#1d1d1d;max-width:1200px}
h1{font-size:1.6em;margin:.2em 0}h2{font-size:1.3em;margin:1.6em 0 .4em;border-bottom:1px solid #ccc}
h3{font-size:1.05em;margin:1.1em 0 .3em}
table{border-collapse:collapse;margin:.4em 0 1em}th,td{padding:2px 8px;border-bottom:1px solid #e4e4e4;text-align:right}
th{background:#f3f3f3}td.t,th.t{text-align:left}
.status-0{color:#1a7f37}.status-3{color:#b35900}.status-1,.status-2{color:#c62828}
.legend{font-size:12.5px;margin:.2em 0}.legend span{margin-right:1.2em;white-space:nowrap}
.k{display:inline-block;width:10px;height:10px;margin-right:4px;vertical-align:-1px}
.k.obs{background:#1f5fa6;border-radius:50%}.k.inf{background:#e66100;clip-path:polygon(50% 0,100% 100%,0 100%)}
.k.ext{background:#1a9850}.k.band{background:#bbb;width:3px}.k.nest{background:#d7191c;height:5px}
.k.ncov{background:#b9b9b9;height:5px}.k.fit{background:#444;height:2px}
.pair{display:flex;flex-wrap:wrap;gap:12px}.note{color:#555;font-size:12.5px}
svg{display:block;overflow:visible}svg text{font-size:11px;fill:#333}
svg .axis-title{font-size:12px;fill:#111}svg .domain,svg .tick{stroke:#555;stroke-width:1}
svg .grid{stroke:#ececec;stroke-width:1}
svg .obs{fill:none;stroke:#1f5fa6;stroke-width:2.6;stroke-linecap:round}
svg .inf{fill:#e66100}svg .ext{fill:#1a9850}
svg .band{stroke:#9a9a9a;stroke-opacity:.55;stroke-width:1;fill:none}
svg .nest{fill:#d7191c}svg .ncov{fill:#b9b9b9}
svg .fit{stroke:#444;stroke-width:1;stroke-dasharray:4 3;fill:none}
svg .cut{stroke:#d7191c;stroke-width:1;stroke-dasharray:5 3}
svg .flagged{fill:none;stroke:#d7191c;stroke-width:3.2;stroke-linecap:round}
svg .trace{fill:none;stroke:#1f5fa6;stroke-width:1.6}svg .trace-dots{fill:none;stroke:#1f5fa6;stroke-width:4;stroke-linecap:round}
svg .point-label{font-size:10px;fill:#b71c1c}
details>summary{cursor:pointer;font-weight:600;margin:.6em 0}
@media print{body{margin:0;max-width:none}section,.pair>div{break-inside:avoid}details>summary{list-style:none}}
)";

// Markers joined into one path, with every point after the first as a relative move, in tenths
// of a pixel: thousands of points stay a few bytes each. The first point of a path is always
// absolute, so that it can be read back off the page.
class Points {
public:
    void dot(double x, double y) {
        move(x, y);
        d_ += "h0";
    }
    void triangle(double x, double y, double r) {
        move(x, y - r);
        d_ += 'l';
        tenths(units(r));
        d_ += ' ';
        tenths(units(1.7 * r));
        d_ += 'h';
        tenths(-2 * units(r));
        d_ += 'z';
    }
    void square(double x, double y, double r) {
        move(x - r, y - r);
        d_ += 'h';
        tenths(2 * units(r));
        d_ += 'v';
        tenths(2 * units(r));
        d_ += 'h';
        tenths(-2 * units(r));
        d_ += 'z';
    }
    void bar(double x, double y1, double y2) {
        move(x, y1);
        const long y = units(y2);
        d_ += 'v';
        tenths(y - y_);
        y_ = y;
    }
    void line_to(double x, double y) {
        const long X = units(x), Y = units(y);
        d_ += first_ ? 'M' : 'L';
        if (first_) {
            tenths(X);
            d_ += ' ';
            tenths(Y);
        } else {
            tenths(X);
            d_ += ' ';
            tenths(Y);
        }
        first_ = false;
        x_ = X;
        y_ = Y;
    }
    const std::string& d() const { return d_; }
    bool empty() const { return d_.empty(); }

private:
    static long units(double v) { return std::lround(v * 10.0); }
    void move(double x, double y) {
        const long X = units(x), Y = units(y);
        if (first_) {
            d_ += 'M';
            tenths(X);
            d_ += ' ';
            tenths(Y);
            first_ = false;
        } else {
            d_ += 'm';
            tenths(X - x_);
            d_ += ' ';
            tenths(Y - y_);
        }
        x_ = X;
        y_ = Y;
    }
    // A number of tenths as a decimal: 12 "1.2", -3 "-.3", 40 "4".
    void tenths(long v) {
        if (v < 0) {
            d_ += '-';
            v = -v;
        }
        if (v >= 10) d_ += std::to_string(v / 10);
        if (v % 10 != 0) {
            d_ += '.';
            d_ += static_cast<char>('0' + v % 10);
        } else if (v < 10) {
            d_ += '0';
        }
    }

    std::string d_;
    long x_ = 0, y_ = 0;
    bool first_ = true;
};

// The dots of a scatter of thousands of points, on whole pixels and each pixel drawn once: a
// dot on a pixel already drawn would lie exactly on the one there and show nothing more. The
// pixels are marked in a bitmap of the chart and drawn row by row of it, so that the move from
// one dot to the next is short; the first dot is absolute, the others relative moves.
class Cloud {
public:
    // The size of the chart in pixels.
    Cloud(int width, int height)
        : width_(width),
          height_(height),
          drawn_((static_cast<std::size_t>(width) * static_cast<std::size_t>(height) + 63) / 64) {}

    void dot(double x, double y) {
        const long px = nearest(x), py = nearest(y);
        if (px >= 0 && px < width_ && py >= 0 && py < height_) {
            const auto bit = static_cast<std::size_t>(py * width_ + px);
            drawn_[bit / 64] |= std::uint64_t{1} << (bit % 64);
        } else {
            outside_.push_back({py, px});  // beyond the chart: drawn after the others
        }
    }

    std::string d() const {
        std::string d;
        long x = 0, y = 0;
        bool first = true;
        const auto append = [&d](long v) {
            char buf[24];
            d.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
        };
        const auto draw = [&](long px, long py) {
            d += first ? 'M' : 'm';
            append(first ? px : px - x);
            d += ' ';
            append(first ? py : py - y);
            d += "h0";
            x = px;
            y = py;
            first = false;
        };
        for (std::size_t w = 0; w < drawn_.size(); ++w) {
            for (std::uint64_t bits = drawn_[w]; bits != 0; bits &= bits - 1) {
                const auto bit =
                    static_cast<long>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
                draw(bit % width_, bit / width_);
            }
        }
        std::vector<std::pair<long, long>> outside = outside_;
        std::sort(outside.begin(), outside.end());
        outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
        for (const auto& [py, px] : outside) draw(px, py);
        return d;
    }

private:
    // The nearest whole pixel, halves away from zero.
    static long nearest(double v) {
        if (!(std::fabs(v) < 1e9)) return -1;
        return static_cast<long>(v < 0.0 ? v - 0.5 : v + 0.5);
    }

    long width_, height_;
    std::vector<std::uint64_t> drawn_;
    std::vector<std::pair<long, long>> outside_;  // (y, x)
};

// Sorts keys by their upper 32 bits, keeping the order of keys that are equal there: a radix
// sort in three passes, in time proportional to their number (a plot sorts thousands).
void sort_by_upper_half(std::vector<std::uint64_t>& keys) {
    std::vector<std::uint64_t> sorted(keys.size());
    constexpr int kShift[] = {32, 43, 54};
    constexpr int kBits[] = {11, 11, 10};
    for (int pass = 0; pass < 3; ++pass) {
        const std::uint64_t mask = (std::uint64_t{1} << kBits[pass]) - 1;
        std::array<std::size_t, 2048 + 1> start{};
        for (std::uint64_t k : keys) ++start[((k >> kShift[pass]) & mask) + 1];
        for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
        for (std::uint64_t k : keys) sorted[start[(k >> kShift[pass]) & mask]++] = k;
        keys.swap(sorted);
    }
}

std::string stem(const std::string& name) {
    const std::string_view t = trim_right(name);
    const std::size_t slash = t.rfind('/');
    return std::string(slash == std::string_view::npos ? t : t.substr(slash + 1));
}

std::string fmt(double v, int decimals) {
    if (!std::isfinite(v)) return "&ndash;";
    return number(v, decimals);
}

bool estimated(Origin o) { return o == Origin::infilled || o == Origin::extended; }

std::string season_months(const RunTables& t, int s) {
    std::string m;
    for (int k = 1; k <= t.MCZN(s); ++k) {
        if (k > 1) m += ' ';
        m += kMonthNames[std::clamp(t.LCZN(s, k), 1, 12) - 1];
    }
    return m;
}

void legend(std::string& out, bool annual) {
    out +=
        "<p class=\"legend\"><span><i class=\"k obs\"></i>observed</span>"
        "<span><i class=\"k inf\"></i>infilled (missing inside the record)</span>"
        "<span><i class=\"k ext\"></i>extended (outside the record)</span>"
        "<span><i class=\"k band\"></i>estimate &plusmn; 1.96 SE</span>"
        "<span><i class=\"k nest\"></i>not estimated</span>"
        "<span><i class=\"k ncov\"></i>in no season, not observed</span>";
    if (annual)
        out += "<span class=\"note\">(a year's band: &plusmn; 1.96 &radic;&Sigma;SE&sup2;)</span>";
    out += "</p>\n";
}

// A run of months or years not estimated, drawn as a strip along the foot of the plot area.
void strip(Svg& svg, const Frame& f, double x0, double x1, const char* cls) {
    svg.rect(x0, f.bottom() - 6.0, std::max(x1 - x0, 1.0), 6.0, cls);
}

// A line under a season's plots when estimates of gauge i in it have no standard error because
// the regression behind them left no residual degrees of freedom: their bands are missing on
// purpose, not by an omission.
void no_residual_note(std::string& out, const SeasonRecord& rec, int i) {
    if (!rec.se_filled) return;
    int none = 0;
    for (int row = 1; row <= rec.NROWS; ++row) none += se_without_residual(rec.se()(row, i));
    if (none == 0) return;
    const bool one = none == 1;
    out += "<p class=\"note se-none\">" + std::to_string(none) +
           (one ? " estimate has no standard error: the regression behind it"
                : " estimates have no standard error: the regressions behind them") +
           " had no residual degrees of freedom (no more rows observed with the neighbours "
           "than the weights and the mean fitted), so no error can be estimated.</p>\n";
}

// The monthly series of gauge i over the run period.
void monthly_series(std::string& out, const RunTables& t, const RunResults& r, int i,
                    const std::string& name) {
    const double first = t.calendar_year(t.IYMIN), last = t.calendar_year(t.IYMAX) + 1.0;
    double top = 1.0;
    for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
        for (int m = 1; m <= 12; ++m) {
            const MonthResult& mr = r.month(j, i, m);
            if (mr.origin == Origin::not_estimated || mr.origin == Origin::not_covered) continue;
            top = std::max(top, static_cast<double>(t.IDATA(j, i, m)));
            if (estimated(mr.origin) && std::isfinite(mr.se) && std::isfinite(mr.estimate)) {
                top = std::max(top, static_cast<double>(mr.estimate) + kInterval * mr.se);
            }
        }
    }
    const Frame f{64, 12, 1060, 200};
    const LinearScale x(first, last, f.left, f.right());
    const LinearScale y = LinearScale::nice(0.0, top, f.bottom(), f.top, 5);
    Svg svg(
        out, 1140, 252, "chart series",
        " data-chart=\"series\" data-gauge=\"" + std::to_string(i) + "\"" + scale_attributes(x, y),
        "Monthly rainfall of " + name);
    svg.axis_left(f, y, nice_ticks(y.d0(), y.d1(), 5), "rainfall (mm)");
    svg.axis_bottom(f, x, nice_ticks(first, last, 20), "year");
    Points obs, inf, ext, band;
    double run_start = 0.0;
    const char* run_cls = nullptr;
    auto flush = [&](double end) {
        if (run_cls != nullptr) strip(svg, f, run_start, end, run_cls);
        run_cls = nullptr;
    };
    for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
        for (int m = 1; m <= 12; ++m) {
            const MonthResult& mr = r.month(j, i, m);
            const double xm = t.calendar_year(j) + (m - 1) / 12.0;
            const double px = x(xm + 0.5 / 12.0);
            const char* cls = mr.origin == Origin::not_estimated ? "nest"
                              : mr.origin == Origin::not_covered ? "ncov"
                                                                 : nullptr;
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
                const double lo = std::max(y.d0(), mr.estimate - kInterval * mr.se);
                const double hi = std::min(y.d1(), mr.estimate + kInterval * mr.se);
                band.bar(px, y(lo), y(hi));
            }
            if (mr.origin == Origin::infilled) {
                inf.triangle(px, py, 2.4);
            } else {
                ext.square(px, py, 1.7);
            }
        }
    }
    flush(f.right());
    svg.path(band.d(), "band");
    svg.path(ext.d(), "ext");
    svg.path(inf.d(), "inf");
    svg.path(obs.d(), "obs");
}

// The annual totals of gauge i: a year's kind is its least sure month's.
void annual_series(std::string& out, const RunTables& t, const RunResults& r, int i,
                   const std::string& name) {
    struct Year {
        double total = 0.0, var = 0.0;
        bool complete = true, any_extended = false, any_infilled = false, any_not_covered = false;
        bool all_se = true;  // every estimated month has an SE: the year's band can be formed
    };
    std::vector<Year> years;
    double top = 1.0;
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
            if (estimated(mr.origin) && std::isfinite(mr.se)) yr.var += double(mr.se) * mr.se;
            if (estimated(mr.origin) && se_without_residual(mr.se)) yr.all_se = false;
        }
        // A month with no SE for want of residual degrees of freedom would make the year look
        // surer than it is: the year has no band.
        if (!yr.all_se) yr.var = 0.0;
        if (yr.complete) top = std::max(top, yr.total + kInterval * std::sqrt(yr.var));
        years.push_back(yr);
    }
    const double first = t.calendar_year(t.IYMIN), last = t.calendar_year(t.IYMAX) + 1.0;
    const Frame f{64, 12, 1060, 170};
    const LinearScale x(first, last, f.left, f.right());
    const LinearScale y = LinearScale::nice(0.0, top, f.bottom(), f.top, 5);
    Svg svg(
        out, 1140, 222, "chart annual",
        " data-chart=\"annual\" data-gauge=\"" + std::to_string(i) + "\"" + scale_attributes(x, y),
        "Annual totals of " + name);
    svg.axis_left(f, y, nice_ticks(y.d0(), y.d1(), 5), "annual total (mm)");
    svg.axis_bottom(f, x, nice_ticks(first, last, 20), "year");
    Points obs, inf, ext, band;
    for (std::size_t k = 0; k < years.size(); ++k) {
        const Year& yr = years[k];
        const double yx = first + static_cast<double>(k);
        const double px = x(yx + 0.5);
        if (!yr.complete) {
            strip(svg, f, x(yx), x(yx + 1.0), yr.any_not_covered ? "ncov" : "nest");
            continue;
        }
        const double py = y(yr.total);
        if (yr.var > 0.0) {
            const double sd = std::sqrt(yr.var);
            band.bar(px, y(std::max(y.d0(), yr.total - kInterval * sd)),
                     y(std::min(y.d1(), yr.total + kInterval * sd)));
        }
        if (yr.any_extended) {
            ext.square(px, py, 2.6);
        } else if (yr.any_infilled) {
            inf.triangle(px, py, 3.4);
        } else {
            obs.dot(px, py);
        }
    }
    svg.path(band.d(), "band");
    svg.path(ext.d(), "ext");
    svg.path(inf.d(), "inf");
    svg.path(obs.d(), "obs");
}

// Leave-one-out estimates of gauge i's observed values in one season against the values, with
// the 1:1 line.
void loo_scatter(std::string& out, const SeasonRecord& rec, int i, const std::string& name) {
    double lo = 0.0, hi = 1.0;
    for (int row = 1; row <= rec.NROWS; ++row) {
        const float v = rec.observed_value(row, i), e = rec.loo(row, i);
        if (!std::isfinite(v) || !std::isfinite(e)) continue;
        lo = std::min({lo, double(v), double(e)});
        hi = std::max({hi, double(v), double(e)});
    }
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
    svg.line(x(a), y(a), x(b), y(b), "fit");
    Cloud pts(330, 282);
    for (int row = 1; row <= rec.NROWS; ++row) {
        const float v = rec.observed_value(row, i), e = rec.loo(row, i);
        if (std::isfinite(v) && std::isfinite(e)) pts.dot(x(v), y(e));
    }
    svg.path(pts.d(), "obs");
}

// The half-normal plot of the absolute studentized residuals of gauge i in one season; points
// beyond the cut-offs are ringed and labelled with their month and year.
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
                std::to_string(rec.season) + "\"" + scale_attributes(x, y),
            "Half-normal plot of " + name + ", season " + std::to_string(rec.season));
    svg.axis_left(f, y, nice_ticks(y.d0(), y.d1(), 5), "|r*|");
    svg.axis_bottom(f, x, nice_ticks(x.d0(), x.d1(), 5), "half-normal quantile");
    svg.line(f.left, y(kShownCut), f.right(), y(kShownCut), "cut");
    Cloud plain(330, 282), flagged(330, 282);
    double last_label = 1e9;
    int unlabelled = 0;
    // Labels from the largest down, each at least 11 pixels below the one above it.
    std::string labels;
    for (std::size_t k = pts.size(); k-- > 0;) {
        const double px = x(q[k]), py = y(value(k));
        if (!is_flagged(k)) {
            plain.dot(px, py);
            continue;
        }
        flagged.dot(px, py);
        if (py - last_label >= 11.0 || last_label > 1e8) {
            const int row = row_of(k);
            std::string text = kMonthNames[std::clamp(rec.row_month(row), 1, 12) - 1];
            text += ' ';
            text += std::to_string(rec.row_year(row));
            svg.text(px - 6.0, py + 3.5, text, "end", "point-label");
            last_label = py;
        } else {
            ++unlabelled;
        }
    }
    svg.path(plain.d(), "obs");
    svg.path(flagged.d(), "flagged");
    if (unlabelled > 0) {
        svg.text(f.right(), f.bottom() - 4.0,
                 std::to_string(unlabelled) + " more flagged, unlabelled", "end", "point-label");
    }
}

void outlier_table(std::string& out, const RunTables& t, const SeasonRecord& rec, int i) {
    int rows = 0;
    for (int n = 1; n <= rec.n_outliers; ++n) {
        if (rec.outlier(n).gauge == i) ++rows;
    }
    if (!rec.diagnostics_formed) {
        out +=
            "<p class=\"note\">The table of flagged values is formed at diagnostics level 1 or "
            "more.</p>\n";
        return;
    }
    if (rows == 0) {
        out += "<p class=\"note\">No value of this gauge is flagged in this season.</p>\n";
        return;
    }
    out +=
        "<table class=\"outliers\"><tr><th>month</th><th>year</th><th>data file</th>"
        "<th>y</th><th>y-hat</th><th>|y &minus; y-hat|</th><th>r*</th><th>C</th>"
        "<th class=\"t\">flags</th></tr>\n";
    for (int n = 1; n <= rec.n_outliers; ++n) {
        const OutlierRow& o = rec.outlier(n);
        if (o.gauge != i) continue;
        const int j = o.year - t.IYBASE;
        std::string file = "&ndash;";
        if (j >= t.IYMIN && j <= t.IYMAX && o.month >= 1 && o.month <= 12) {
            file = std::to_string(t.IDATA(j, i, o.month));
        }
        std::string flags;
        if (o.rstar_flag) flags += "r* beyond its fences ";
        if (o.C_flag) flags += "C beyond its fences";
        out += "<tr><td>" + std::string(kMonthNames[std::clamp<int>(o.month, 1, 12) - 1]) +
               "</td><td>" + std::to_string(o.year) + "</td><td>" + file + "</td><td>" +
               fmt(o.y, 0) + "</td><td>" + fmt(o.yhat, 0) + "</td><td>" + fmt(o.resid, 0) +
               "</td><td>" + (o.rstar_formed ? fmt(o.rstar, 2) : "&ndash;") + "</td><td>" +
               (o.C_formed ? fmt(o.C, 2) : "&ndash;") + "</td><td class=\"t\">" + flags +
               "</td></tr>\n";
    }
    out += "</table>\n";
}

// The change of the estimates per pass against the tolerance, on a log scale.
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

void head(std::string& out, const RunOutcome& o, const PageContext& c) {
    const RunSettings& s = o.settings;
    out +=
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<title>RAINEX report: " +
        escaped(trim_right(s.FTIME)) + "</title><style>" + kStyle +
        "</style></head>\n<body>\n<header><h1>RAINEX run report</h1>\n<table class=\"meta\">";
    auto row = [&](const char* k, const std::string& v) {
        out += "<tr><th class=\"t\">";
        out += k;
        out += "</th><td class=\"t\">" + v + "</td></tr>\n";
    };
    row("run label", escaped(trim_right(s.FTIME)));
    row("gauge list", escaped(c.gauge_list));
    row("made", escaped(c.date));
    row("diagnostics level", std::to_string(s.IDIAG));
    if (o.tables && o.results) {
        const RunTables& t = *o.tables;
        row("period", std::to_string(t.calendar_year(t.IYMIN)) + "&ndash;" +
                          std::to_string(t.calendar_year(t.IYMAX)));
        std::string seasons;
        for (int k = 1; k <= t.NSEAS; ++k) {
            seasons += (k > 1 ? "; " : "") + std::to_string(k) + ": " + season_months(t, k);
        }
        row("seasons", seasons);
    }
    row("exit status", "<span class=\"status-" + std::to_string(o.status) + "\">" +
                           std::to_string(o.status) + " &mdash; " + escaped(o.message) + "</span>");
    out += "</table></header>\n";
}

}  // namespace

std::string report_page(const RunOutcome& o, const PageContext& c) {
    std::string out;
    // Room for the whole page at once (about 20 kB per gauge and season at the most), so that it
    // is not copied as it grows.
    const std::size_t gauges = o.tables ? static_cast<std::size_t>(o.tables->NG) : 0;
    const std::size_t seasons = o.results ? static_cast<std::size_t>(o.results->seasons()) : 0;
    out.reserve(std::size_t{64} * 1024 + gauges * (std::size_t{64} * 1024 + seasons * 20 * 1024));
    head(out, o, c);
    if (!o.tables || !o.results || (o.status != 0 && o.status != 3)) {
        out +=
            "<p>The run stopped before its results were complete; there is nothing more to "
            "show.</p>\n</body></html>\n";
        return out;
    }
    const RunTables& t = *o.tables;
    const RunResults& r = *o.results;

    out +=
        "<section id=\"gauges\"><h2>Gauges</h2>\n<table class=\"counts\"><tr><th>gauge</th>"
        "<th class=\"t\">data file</th><th>observed</th><th>infilled</th><th>extended</th>"
        "<th>not estimated</th><th>in no season</th><th>leave-one-out RMSE (mm)</th>"
        "<th>fewest neighbours</th></tr>\n";
    for (int i = 1; i <= t.NG; ++i) {
        const GaugeSummary k = gauge_summary(t, r, i);
        out += "<tr><td><a href=\"#gauge-" + std::to_string(i) + "\">" + std::to_string(i) +
               "</a></td><td class=\"t\">" + escaped(stem(t.NGAUGE(i))) + "</td><td>" +
               std::to_string(k.observed) + "</td><td>" + std::to_string(k.infilled) + "</td><td>" +
               std::to_string(k.extended) + "</td><td>" + std::to_string(k.not_estimated) +
               "</td><td>" + std::to_string(k.not_covered) + "</td><td>" +
               fmt(k.loo_n > 0 ? k.loo_rmse : NAN, 1) + "</td><td>" +
               (k.fewest >= 0 ? std::to_string(k.fewest) : "&ndash;") + "</td></tr>\n";
    }
    out +=
        "</table>\n<p class=\"note\">Infilled: missing inside the gauge's record; extended: "
        "outside it; not estimated: a month of a season that could not infill the gauge. "
        "Leave-one-out RMSE: each observed value's error when its row is left out of the "
        "final regression, pooled over the seasons. Fewest neighbours: the fewest other "
        "gauges observed in the row of any estimate.</p></section>\n";

    for (int i = 1; i <= t.NG; ++i) {
        const std::string name = stem(t.NGAUGE(i));
        out += "<section class=\"gauge\" id=\"gauge-" + std::to_string(i) + "\"><h2>Gauge " +
               std::to_string(i) + ": " + escaped(name) + "</h2>\n<h3>Monthly values</h3>\n";
        legend(out, false);
        monthly_series(out, t, r, i, name);
        out += "<h3>Annual totals</h3>\n";
        legend(out, true);
        annual_series(out, t, r, i, name);
        for (int s = 1; s <= r.seasons(); ++s) {
            const SeasonRecord& rec = r.season(s);
            if (i > rec.NG) continue;
            out += "<details open><summary>Season " + std::to_string(s) + " (" +
                   season_months(t, s) + ")";
            if (rec.skill_filled && rec.skill(i).formed) {
                out += ": leave-one-out RMSE " + fmt(rec.skill(i).loo_rmse, 1) + " mm, bias " +
                       fmt(rec.skill(i).bias, 1) + " mm, NSE " + fmt(rec.skill(i).nse, 2);
            }
            out += "</summary>\n<div class=\"pair\"><div>";
            loo_scatter(out, rec, i, name);
            out += "</div><div>";
            half_normal(out, rec, i, name);
            out +=
                "</div></div>\n<p class=\"legend\"><span><i class=\"k fit\"></i>1:1 line</span>"
                "<span class=\"note\">Half-normal plot: ringed points are beyond the "
                "cut-offs (|r*| over 2.5, or beyond the gauge's fences), labelled by month "
                "and year.</span></p>\n";
            no_residual_note(out, rec, i);
            outlier_table(out, t, rec, i);
            out += "</details>\n";
        }
        out += "</section>\n";
    }

    out += "<section id=\"seasons\"><h2>Convergence</h2>\n<div class=\"pair\">";
    for (int s = 1; s <= r.seasons(); ++s) {
        const SeasonRecord& rec = r.season(s);
        out += "<div><h3>Season " + std::to_string(s) + " (" + season_months(t, s) + "): " +
               (rec.converged ? "converged after " + std::to_string(rec.passes) + " passes"
                              : "stopped after " + std::to_string(rec.passes) +
                                    " passes without converging") +
               "</h3>\n";
        convergence_trace(out, rec);
        out += "</div>";
    }
    out += "</div></section>\n</body></html>\n";
    return out;
}

std::string index_page(const std::vector<IndexRow>& rows, std::string_view date, int status) {
    std::size_t failed = 0;
    for (const IndexRow& r : rows) failed += (r.status != 0 && r.status != 3) ? 1 : 0;
    std::string out;
    out.reserve(4096 + rows.size() * 400);
    out +=
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<title>RAINEX batch report</title><style>";
    out += kStyle;
    out += "</style></head>\n<body>\n<header><h1>RAINEX batch report</h1>\n<p>Made " +
           escaped(date) + ": " + std::to_string(rows.size()) + " groups, " +
           std::to_string(failed) + " failed; batch status <span class=\"status-" +
           std::to_string(status) + "\">" + std::to_string(status) +
           "</span>.</p></header>\n<table class=\"groups\"><tr><th class=\"t\">group</th>"
           "<th>status</th><th>seasons</th><th>observed</th><th>infilled</th><th>extended</th>"
           "<th>not estimated</th><th class=\"t\">last line</th></tr>\n";
    for (const IndexRow& r : rows) {
        const std::string group =
            r.page.empty() ? escaped(r.group)
                           : "<a href=\"" + escaped(r.page) + "\">" + escaped(r.group) + "</a>";
        out += "<tr><td class=\"t\">" + group + "</td><td class=\"status-" +
               std::to_string(r.status) + "\">" + std::to_string(r.status) + "</td><td>" +
               std::to_string(r.seasons) + "</td><td>" + std::to_string(r.observed) + "</td><td>" +
               std::to_string(r.infilled) + "</td><td>" + std::to_string(r.extended) + "</td><td>" +
               std::to_string(r.not_estimated) + "</td><td class=\"t\">" + escaped(r.message) +
               "</td></tr>\n";
    }
    out +=
        "</table>\n<p class=\"note\">Counts are gauge-months summed over the seasons: "
        "observed, infilled (missing inside a gauge's record), extended (outside it) and not "
        "estimated. A group that stopped has no page; its last line says why.</p>\n"
        "</body></html>\n";
    return out;
}

namespace {

// A part of a page's file name: letters, digits, "-" and "_" as they stand, anything else "_",
// at most 80 characters.
std::string file_name_part(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 80)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        out += plain ? c : '_';
    }
    return out;
}

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

}  // namespace

std::vector<std::string> page_file_names(const std::vector<std::string>& gauge_lists) {
    namespace fs = std::filesystem;
    const std::size_t n = gauge_lists.size();
    // The parts each name may take, innermost first: the gauge list's own name unless it is
    // GAUGES.LST, then its folders outward.
    std::vector<std::vector<std::string>> parts(n);
    std::vector<std::size_t> depth(n, 1);  // how many of them a name takes
    for (std::size_t g = 0; g < n; ++g) {
        std::error_code ec;
        fs::path p = fs::absolute(gauge_lists[g], ec);
        if (ec) p = gauge_lists[g];
        p = p.lexically_normal();
        const bool own_name = lower(p.filename().string()) != "gauges.lst";
        if (own_name) parts[g].push_back(file_name_part(p.stem().string()));
        std::vector<std::string> folders;
        for (const fs::path& part : p.parent_path().relative_path()) {
            const std::string s = part.string();
            if (!s.empty() && s != "." && s != "..") folders.push_back(file_name_part(s));
        }
        parts[g].insert(parts[g].end(), folders.rbegin(), folders.rend());
        if (parts[g].empty()) parts[g].push_back("group");
        if (own_name && parts[g].size() >= 2) depth[g] = 2;  // the folder and the gauge list
    }
    const auto name = [&](std::size_t g, std::size_t taken_parts) {
        std::string s;
        for (std::size_t k = std::min(taken_parts, parts[g].size()); k-- > 0;) {
            s += parts[g][k];
            if (k > 0) s += '-';
        }
        return s;
    };
    // Names that two groups share (case aside) take the next folder out, as long as they have
    // one and widening can tell them apart; a group that would be called "index" too.
    const auto whole = [&](std::size_t g) { return name(g, parts[g].size()); };
    for (bool widened = true; widened;) {
        widened = false;
        std::map<std::string, std::vector<std::size_t>> by_name;
        for (std::size_t g = 0; g < n; ++g) by_name[lower(name(g, depth[g]))].push_back(g);
        for (const auto& [key, groups] : by_name) {
            std::set<std::string> different;
            for (std::size_t g : groups) different.insert(lower(whole(g)));
            if (different.size() < 2 && key != "index") continue;
            for (std::size_t g : groups) {
                if (depth[g] < parts[g].size()) {
                    ++depth[g];
                    widened = true;
                }
            }
        }
    }
    std::vector<std::string> names(n);
    std::set<std::string> taken{"index"};
    for (std::size_t g = 0; g < n; ++g) {
        const std::string base = name(g, depth[g]);
        std::string unique = base;
        for (int k = 2; taken.count(lower(unique)) != 0; ++k)
            unique = base + "-" + std::to_string(k);
        taken.insert(lower(unique));
        names[g] = unique + ".html";
    }
    return names;
}

bool write_page(const std::string& path, const std::string& page, std::string& why) {
    // A new file of its own beside the target, created exclusively, then renamed over it.
    OutputFile file("report");
    try {
        file.create_temporary(path);
        file.stream().write(page.data(), static_cast<std::streamsize>(page.size()));
        file.close();
        file.put_in_place();
    } catch (const RunStop& stop) {
        file.discard();
        why = stop.what();
        return false;
    }
    return true;
}

}  // namespace rainex::report
