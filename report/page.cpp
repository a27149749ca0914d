// A run's page: its head, the table of its gauges, a section per gauge with its series and a
// part per season, and the convergence of every season. The charts are drawn by series.h,
// residual_plots.h and convergence.h; this writes what lies around them.
#include "report/page.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "driver/gauge_summary.h"
#include "driver/not_estimated.h"
#include "driver/run_results.h"
#include "driver/run_tables.h"
#include "engine/estimate_se.h"
#include "engine/season_record.h"
#include "io/text_input.h"
#include "report/convergence.h"
#include "report/labels.h"
#include "report/residual_plots.h"
#include "report/series.h"
#include "report/style.h"
#include "report/svg.h"
#include "report/views.h"

namespace rainex::report {
namespace {

// The months of gauge i that the run's options left not estimated, by reason, as a note: none
// where they left none.
void left_note(std::string& out, const RunTables& t, const LeaveRule& leave, int i) {
    std::string text;
    for (const LeftOut why : {LeftOut::outside_record, LeftOut::few_neighbours}) {
        const int n = gauge_months_not_estimated(t, i, why);
        if (n == 0) continue;
        text += (text.empty() ? "" : "; ") + std::to_string(n) + (n == 1 ? " month " : " months ") +
                not_estimated_reason(why, leave.min_neighbours) + ", in " +
                gauge_years_not_estimated(t, i, why);
    }
    if (text.empty()) return;
    out +=
        "<p class=\"note left\">Left not estimated (code ?) as the run asked: " + text + ".</p>\n";
}

// The legend above a gauge's monthly or annual series: the marker of each kind of value.
void legend(std::string& out, bool annual) {
    out +=
        "<p class=\"legend\"><span><i class=\"k obs\"></i>observed</span>"
        "<span><i class=\"k inf\"></i>infilled (missing inside the record)</span>"
        "<span><i class=\"k ext\"></i>extended (outside the record)</span>"
        "<span><i class=\"k band\"></i>95% interval of the estimate (&plusmn; 1.96 standard "
        "errors)</span>"
        "<span><i class=\"k nest\"></i>not estimated</span>"
        "<span><i class=\"k ncov\"></i>in no season, not observed</span>";
    if (annual)
        out +=
            "<span class=\"note\">(a year's interval: &plusmn; 1.96 &radic;&Sigma;SE&sup2; of its "
            "estimated months)</span>";
    out += "</p>\n";
}

// One sentence under a chart on how to read it.
void how_to_read(std::string& out, const char* sentence) {
    out += "<p class=\"note read\">";
    out += sentence;
    out += "</p>\n";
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

// The most rows a season's table of flagged values shows, farthest out first; the JSON account
// of the run keeps every one.
constexpr std::size_t kMostFlaggedRows = 20;
// |r*| above which a value is flagged, as the half-normal plot rings it.
constexpr float kFlaggedRstar = 2.5f;

// A row of a gauge's outlier table is flagged when its r* or C lies beyond the gauge's fences or
// |r*| is over 2.5; the others stand in the table only for a difference over 400 mm or |C| over
// 2.5 inside the fences.
bool flagged(const OutlierRow& o) {
    return o.rstar_flag || o.C_flag || (o.rstar_formed && std::fabs(o.rstar) > kFlaggedRstar);
}

// How far out a flagged row lies, for its rank: |r*|, or below every formed one, |C|.
double how_far(const OutlierRow& o) {
    if (o.rstar_formed) return std::fabs(static_cast<double>(o.rstar));
    return o.C_formed ? -1.0 / (1.0 + std::fabs(static_cast<double>(o.C))) : -1.0;
}

// The key to the seasons' tables of flagged values, once on the page.
void flagged_key(std::string& out) {
    out +=
        "<p class=\"note\" id=\"flag-key\">Each season of a gauge below keeps a table of its "
        "flagged values, farthest from the neighbours' estimate first: r* is the difference "
        "from that estimate in standard errors, C how hard the value pulls the fit, and "
        "&ldquo;#&rdquo; marks one beyond the gauge's fences (for r*: far from its "
        "neighbours' estimate; for C: pulls the fit unusually hard). A value is flagged by a "
        "&ldquo;#&rdquo; or by |r*| over 2.5. A table shows at most the " +
        std::to_string(kMostFlaggedRows) +
        " farthest out; the run's JSON account (<code>--json</code>, its outliers) keeps "
        "every one, and the printed log's table of potential outliers those with a "
        "difference over 400 mm or |r*| or |C| over 2.5.</p>\n";
}

// The table of gauge i's flagged values in one season, or a line saying why there is none: the
// value read (the data file's) beside what the neighbours give for it, r* and C, the farthest
// out first.
void outlier_table(std::string& out, const SeasonRecord& rec, int i) {
    if (!rec.diagnostics_formed) {
        out +=
            "<p class=\"note\">The table of values that stand out is formed at diagnostics "
            "level 1 or more.</p>\n";
        return;
    }
    std::vector<const OutlierRow*> rows;
    for (int n = 1; n <= rec.n_outliers; ++n) {
        const OutlierRow& o = rec.outlier(n);
        if (o.gauge == i && flagged(o)) rows.push_back(&o);
    }
    if (rows.empty()) {
        out += "<p class=\"note\">No value of this gauge is flagged in this season.</p>\n";
        return;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const OutlierRow* a, const OutlierRow* b) {
        return how_far(*a) > how_far(*b);
    });
    const std::size_t shown = std::min(rows.size(), kMostFlaggedRows);
    const std::string all = std::to_string(rows.size());
    out += "<details class=\"flagged\"><summary>" +
           (shown == rows.size()
                ? (rows.size() == 1 ? std::string("The flagged value")
                                    : "All " + all + " flagged values")
                : "The " + std::to_string(shown) + " farthest out of " + all + " flagged values") +
           " of this season (<a href=\"#flag-key\">key</a>)</summary>\n<table class=\"outliers\" "
           "data-gauge=\"" +
           std::to_string(i) + "\" data-season=\"" + std::to_string(rec.season) +
           "\" data-flagged=\"" + all +
           "\"><tr><th>month</th><th>value read (mm)</th><th>neighbours' estimate (mm)</th>"
           "<th>r*</th><th>C</th></tr>\n";
    for (std::size_t k = 0; k < shown; ++k) {
        const OutlierRow& o = *rows[k];
        out += "<tr><td>" + std::string(month_name(o.month)) + " " + std::to_string(o.year) +
               "<td>" + fmt(o.y, 0) + "<td>" + fmt(o.yhat, 0) + "<td>" +
               (o.rstar_formed ? fmt(o.rstar, 1) : "&ndash;") + (o.rstar_flag ? "#" : "") + "<td>" +
               (o.C_formed ? fmt(o.C, 1) : "&ndash;") + (o.C_flag ? "#" : "") + "\n";
    }
    out += "</table></details>\n";
}

// The head of the page: the run's label, gauge list, date, level, period, seasons and status.
void head(std::string& out, const RunOutcome& o, const PageContext& c) {
    const RunSettings& s = o.settings;
    out +=
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<title>RAINEX report: " +
        escaped(trim_right(s.FTIME)) + "</title><style>" + kStyle + view_style() +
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
        const HoldoutFigures& h = o.results->holdout;
        row("hold-out",
            h.formed ? fmt(100.0 * h.share, 0) + "% of the observed months hidden in each of " +
                           std::to_string(h.repeats) + " repeats (seed " + std::to_string(h.seed) +
                           "), each masked copy infilled as the run infilled the group"
                     : std::string("not formed"));
    }
    if (s.leave.leaves_any()) {
        // What the run was asked to leave not estimated.
        std::string left;
        if (s.leave.extend == ExtendMode::none)
            left = "every month outside the record (--extend none)";
        if (s.leave.extend == ExtendMode::inside)
            left = "the years before and after the record (--extend inside)";
        if (s.leave.min_neighbours > 0)
            left += (left.empty() ? "" : "; ") + std::string("months with fewer than ") +
                    std::to_string(s.leave.min_neighbours) +
                    " other gauges observed (--min-neighbours " +
                    std::to_string(s.leave.min_neighbours) + ")";
        row("left not estimated", left);
    }
    row("exit status", "<span class=\"status-" + std::to_string(o.status) + "\">" +
                           std::to_string(o.status) + " &mdash; " + escaped(o.message) + "</span>");
    out += "</table></header>\n";
}

// The share of gauge i's estimates (infilled or extended) made from fewer than
// kFewNeighbours observed neighbours, in per cent; NaN when it has no estimate.
constexpr int kFewNeighbours = 3;
double few_neighbours_share(const RunTables& t, const RunResults& r, int i) {
    long estimates = 0, few = 0;
    for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
        for (int m = 1; m <= 12; ++m) {
            const MonthResult& mr = r.month(j, i, m);
            if (mr.origin != Origin::infilled && mr.origin != Origin::extended) continue;
            ++estimates;
            few += mr.neighbours >= 0 && mr.neighbours < kFewNeighbours ? 1 : 0;
        }
    }
    return estimates > 0 ? 100.0 * static_cast<double>(few) / static_cast<double>(estimates) : NAN;
}

// A gauge's hold-out RMSE and cover (over every season, s = 0), "-" where not formed.
std::string holdout_rmse(const RunResults& r, int i, int s) {
    const HoldoutFigure& f = r.holdout.of(i, s);
    return fmt(r.holdout.formed && f.n > 0 ? f.rmse : NAN, 1);
}

std::string holdout_cover(const RunResults& r, int i, int s) {
    const HoldoutFigure& f = r.holdout.of(i, s);
    return r.holdout.formed && f.n > 0 && std::isfinite(f.cover) ? fmt(100.0 * f.cover, 0) + "%"
                                                                 : fmt(NAN, 0);
}

// The table of the gauges: where each gauge's months came from and how well its neighbours
// reproduce it.
void gauge_table(std::string& out, const RunTables& t, const RunResults& r,
                 const LeaveRule& leave) {
    out +=
        "<section id=\"gauges\"><h2>Gauges</h2>\n<table class=\"counts\"><tr><th>gauge</th>"
        "<th class=\"t\">station</th><th>months observed</th><th>infilled</th>"
        "<th>extended</th><th>not estimated</th><th>in no season</th>"
        "<th>hold-out RMSE (mm)</th><th>cover</th><th>estimates from fewer than " +
        std::to_string(kFewNeighbours) + " observed neighbours</th></tr>\n";
    for (int i = 1; i <= t.NG; ++i) {
        const GaugeSummary k = gauge_summary(t, r, i);
        const double few = few_neighbours_share(t, r, i);
        out += "<tr><td><a href=\"#gauge-" + std::to_string(i) + "\">" + std::to_string(i) +
               "</a></td><td class=\"t\">" + escaped(t.station(i)) + "</td><td>" +
               std::to_string(k.observed) + "</td><td>" + std::to_string(k.infilled) + "</td><td>" +
               std::to_string(k.extended) + "</td><td>" + std::to_string(k.not_estimated) +
               "</td><td>" + std::to_string(k.not_covered) + "</td><td>" + holdout_rmse(r, i, 0) +
               "</td><td>" + holdout_cover(r, i, 0) + "</td><td>" +
               (std::isfinite(few) ? fmt(few, 0) + "%" : "&ndash;") + "</td></tr>\n";
    }
    out +=
        "</table>\n<p class=\"note\">Months of the run period by where their value came from: "
        "observed (read from the data file), infilled (missing inside the gauge's record), "
        "extended (outside it), not estimated (a season could not infill the gauge) and in no "
        "season. Hold-out RMSE: how far the estimates of observed values fall from them, on "
        "average, when a share of them is hidden and estimated again as the run estimated the "
        "group, over the seasons; smaller is better. Cover: the share of those estimates whose "
        "95% interval (estimate &plusmn; 1.96 standard errors) holds the hidden value; near 95% "
        "means the intervals are honest. The last column: the share of the gauge's estimates made "
        "from fewer than " +
        std::to_string(kFewNeighbours) +
        " other gauges observed in the same month, which are the least sure.</p>";
    if (leave.leaves_any())
        out +=
            "<p class=\"note\">Not estimated here also counts the months the run's options "
            "left without a value (--extend, --min-neighbours); each gauge's section says "
            "which and why.</p>";
    out += "</section>\n";
}

// The headline figures of gauge i, as its section's summary line gives them.
std::string headline(const RunTables& t, const RunResults& r, int i) {
    const GaugeSummary k = gauge_summary(t, r, i);
    std::string h = std::to_string(k.observed) + " observed, " + std::to_string(k.infilled) +
                    " infilled, " + std::to_string(k.extended) + " extended";
    if (k.not_estimated > 0) h += ", " + std::to_string(k.not_estimated) + " not estimated";
    if (k.not_covered > 0) h += ", " + std::to_string(k.not_covered) + " in no season";
    if (r.holdout.formed && r.holdout.of(i, 0).n > 0)
        h += "; hold-out RMSE " + holdout_rmse(r, i, 0) + " mm, cover " + holdout_cover(r, i, 0);
    return h;
}

// The section of gauge i, collapsed to its summary line: its monthly and annual series, then a
// part per season with its leave-one-out and half-normal plots and its values that stand out.
void gauge_section(std::string& out, const RunTables& t, const RunResults& r,
                   const LeaveRule& leave, int i) {
    const std::string name = t.station(i);
    out += "<section class=\"gauge\" id=\"gauge-" + std::to_string(i) +
           "\"><details><summary><h2>Gauge " + std::to_string(i) + ": " + escaped(name) +
           "</h2> <span class=\"headline\">" + headline(t, r, i) + "</span></summary>\n";
    left_note(out, t, leave, i);
    out += "<h3>Monthly values</h3>\n";
    legend(out, false);
    monthly_series(out, t, r, i, name);
    how_to_read(out,
                "Each month of the run period at its value: the program's estimates carry their "
                "95% interval as a grey bar, and a strip along the foot marks months left without "
                "a value.");
    out += "<h3>Annual totals</h3>\n";
    legend(out, true);
    annual_series(out, t, r, i, name);
    how_to_read(out,
                "Each year whose twelve months all have a value, at its total, marked by its least "
                "sure month; a year with a month left without a value has a strip instead.");
    for (int s = 1; s <= r.seasons(); ++s) {
        const SeasonRecord& rec = r.season(s);
        if (i > rec.NG) continue;
        out +=
            "<details open><summary>Season " + std::to_string(s) + " (" + season_months(t, s) + ")";
        if (r.holdout.formed && r.holdout.of(i, s).n > 0)
            out +=
                ": hold-out RMSE " + holdout_rmse(r, i, s) + " mm, cover " + holdout_cover(r, i, s);
        if (rec.skill_filled && rec.skill(i).formed) {
            out += std::string(r.holdout.formed && r.holdout.of(i, s).n > 0 ? ";" : ":") +
                   " leave-one-out bias " + fmt(rec.skill(i).bias, 1) + " mm, NSE " +
                   fmt(rec.skill(i).nse, 2);
        }
        out += "</summary>\n<div class=\"pair\"><div>";
        loo_scatter(out, rec, i, name);
        how_to_read(out,
                    "Each observed value against the neighbours' estimate made without it: the "
                    "nearer the dashed 1:1 line, the better the neighbours reproduce it.");
        out += "</div><div>";
        half_normal(out, rec, i, name);
        how_to_read(out,
                    "Differences from the neighbours' estimate by size against where normal "
                    "errors lie: points rising off the line stand out; ringed ones are flagged "
                    "(|r*| over 2.5 or beyond the gauge's fences).");
        out += "</div></div>\n";
        no_residual_note(out, rec, i);
        outlier_table(out, rec, i);
        out += "</details>\n";
    }
    out += "</details></section>\n";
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

    gauge_table(out, t, r, o.settings.leave);
    overview_views(out, t, r);
    bool tables = false;
    for (int s = 1; s <= r.seasons(); ++s) tables = tables || r.season(s).diagnostics_formed;
    if (tables) flagged_key(out);

    for (int i = 1; i <= t.NG; ++i) gauge_section(out, t, r, o.settings.leave, i);

    out += "<section id=\"seasons\"><h2>Convergence</h2>\n<div class=\"pair\">";
    const TraceAxes axes = trace_axes(r);
    for (int s = 1; s <= r.seasons(); ++s) {
        const SeasonRecord& rec = r.season(s);
        out += "<div><h3>Season " + std::to_string(s) + " (" + season_months(t, s) + "): " +
               (rec.converged ? "converged after " + std::to_string(rec.passes) + " passes"
                              : "stopped after " + std::to_string(rec.passes) +
                                    " passes without converging") +
               "</h3>\n";
        convergence_trace(out, rec, axes);
        if (rec.se_filled && !rec.se_settled)
            out +=
                "<p class=\"note se-unsettled\">Standard errors: their EM iteration stopped "
                "after " +
                std::to_string(rec.se_sweeps) +
                " sweeps without settling; they are given but less sure than they say "
                "(se_not_settled in the CSV).</p>\n";
        out += "</div>";
    }
    out += "</div>\n";
    how_to_read(out,
                "Each season's change of its estimates from one pass to the next, on a log scale "
                "and on the same axes for every season: the season converged once the change fell "
                "below its tolerance line.");
    out += "</section>\n</body></html>\n";
    return out;
}

}  // namespace rainex::report
