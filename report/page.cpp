// A run's page: its head, the table of its gauges, a section per gauge with its series and a
// part per season, and the convergence of every season. The charts are drawn by series.h,
// residual_plots.h and convergence.h; this writes what lies around them.
#include "report/page.h"

#include <cmath>

#include "driver/gauge_summary.h"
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

namespace rainex::report {
namespace {

// The legend above a gauge's monthly or annual series: the marker of each kind of value.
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

// The table of gauge i's values flagged in one season, or a line saying why there is none.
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
        out += "<tr><td>" + std::string(month_name(o.month)) + "</td><td>" +
               std::to_string(o.year) + "</td><td>" + file + "</td><td>" + fmt(o.y, 0) +
               "</td><td>" + fmt(o.yhat, 0) + "</td><td>" + fmt(o.resid, 0) + "</td><td>" +
               (o.rstar_formed ? fmt(o.rstar, 2) : "&ndash;") + "</td><td>" +
               (o.C_formed ? fmt(o.C, 2) : "&ndash;") + "</td><td class=\"t\">" + flags +
               "</td></tr>\n";
    }
    out += "</table>\n";
}

// The head of the page: the run's label, gauge list, date, level, period, seasons and status.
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
        const HoldoutFigures& h = o.results->holdout;
        row("hold-out",
            h.formed ? fmt(100.0 * h.share, 0) + "% of the observed months hidden in each of " +
                           std::to_string(h.repeats) + " repeats (seed " + std::to_string(h.seed) +
                           "), each masked copy infilled as the run infilled the group"
                     : std::string("not formed"));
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
        "<th>not estimated</th><th>in no season</th><th>hold-out RMSE (mm)</th>"
        "<th>cover</th><th>fewest neighbours</th></tr>\n";
    // A gauge's hold-out RMSE and cover (over every season, s = 0), "-" where not formed.
    const auto holdout_rmse = [&](int i, int s) {
        const HoldoutFigure& f = r.holdout.of(i, s);
        return fmt(r.holdout.formed && f.n > 0 ? f.rmse : NAN, 1);
    };
    const auto holdout_cover = [&](int i, int s) {
        const HoldoutFigure& f = r.holdout.of(i, s);
        return r.holdout.formed && f.n > 0 && std::isfinite(f.cover) ? fmt(100.0 * f.cover, 0) + "%"
                                                                     : fmt(NAN, 0);
    };
    for (int i = 1; i <= t.NG; ++i) {
        const GaugeSummary k = gauge_summary(t, r, i);
        out += "<tr><td><a href=\"#gauge-" + std::to_string(i) + "\">" + std::to_string(i) +
               "</a></td><td class=\"t\">" + escaped(t.station(i)) + "</td><td>" +
               std::to_string(k.observed) + "</td><td>" + std::to_string(k.infilled) + "</td><td>" +
               std::to_string(k.extended) + "</td><td>" + std::to_string(k.not_estimated) +
               "</td><td>" + std::to_string(k.not_covered) + "</td><td>" + holdout_rmse(i, 0) +
               "</td><td>" + holdout_cover(i, 0) + "</td><td>" +
               (k.fewest >= 0 ? std::to_string(k.fewest) : "&ndash;") + "</td></tr>\n";
    }
    out +=
        "</table>\n<p class=\"note\">Infilled: missing inside the gauge's record; extended: "
        "outside it; not estimated: a month of a season that could not infill the gauge. "
        "Hold-out RMSE: the error of the estimates of observed values hidden and estimated "
        "again, over the seasons; cover: the share of them within estimate &plusmn; 1.96 "
        "standard errors. Fewest neighbours: the fewest other "
        "gauges observed in the row of any estimate.</p></section>\n";

    for (int i = 1; i <= t.NG; ++i) {
        const std::string name = t.station(i);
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
            if (r.holdout.formed && r.holdout.of(i, s).n > 0) {
                out +=
                    ": hold-out RMSE " + holdout_rmse(i, s) + " mm, cover " + holdout_cover(i, s);
            }
            if (rec.skill_filled && rec.skill(i).formed) {
                out += std::string(r.holdout.formed ? ";" : ":") + " leave-one-out bias " +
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
        if (rec.se_filled && !rec.se_settled)
            out +=
                "<p class=\"note se-unsettled\">Standard errors: their EM iteration stopped "
                "after " +
                std::to_string(rec.se_sweeps) +
                " sweeps without settling; they are given but less sure than they say "
                "(se_not_settled in the CSV).</p>\n";
        out += "</div>";
    }
    out += "</div></section>\n</body></html>\n";
    return out;
}

}  // namespace rainex::report
