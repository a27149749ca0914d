// The ranked suspects: every value flagged in any season, by the prescreening or in the outlier
// tables, once each, farthest out first, beside its neighbours' values of the month.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "report/labels.h"
#include "report/svg.h"
#include "report/views.h"

namespace rainex::report {
namespace {

// The most rows the table shows; the rest stand in the gauges' season tables.
constexpr std::size_t kShown = 100;
// The rows shown open; the others of the kShown behind a summary line.
constexpr std::size_t kOpen = 20;
// The estimate's interval: +/- 1.96 standard errors of residuals.
constexpr double kInterval = 1.96;

// One suspect per gauge, year and month, merged over every season and both kinds of flag.
// far_in_table is -1 until an outlier row is seen, so that a row of rank 0 still takes its place.
struct Suspect {
    int gauge = 0, year = 0, month = 0;
    float value = NAN;
    double far = NAN;            // how far out, in standard deviations
    double far_in_table = -1.0;  // |r*| of the outlier row the estimate comes from
    double estimate = NAN, se = NAN;
    std::vector<int> prescreened, tabled;  // the seasons that flagged it, by each
};

// Seasons arrive in rising order. Checking only the back therefore drops repeats within a season
// and keeps the list sorted and unique.
void add_season(std::vector<int>& seasons, int s) {
    if (seasons.empty() || seasons.back() != s) seasons.push_back(s);
}

// "season 2", "seasons 1, 4", "seasons 1&ndash;12": runs of three or more as a range.
std::string season_list(const std::vector<int>& seasons) {
    std::string s = seasons.size() == 1 ? "season " : "seasons ";
    for (std::size_t k = 0; k < seasons.size();) {
        std::size_t end = k + 1;
        while (end < seasons.size() && seasons[end] == seasons[end - 1] + 1) ++end;
        s += (k > 0 ? ", " : "") + std::to_string(seasons[k]);
        if (end - k >= 3) {
            s += "&ndash;" + std::to_string(seasons[end - 1]);
        } else if (end - k == 2) {
            s += ", " + std::to_string(seasons[k + 1]);
        }
        k = end;
    }
    return s;
}

// Maximum that ignores a non-finite side; if both are non-finite, b is returned.
double larger(double a, double b) {
    if (!std::isfinite(a)) return b;
    if (!std::isfinite(b)) return a;
    return std::max(a, b);
}

}  // namespace

void suspects_view(std::string& out, const RunTables& t, const RunResults& r) {
    out += "<section id=\"suspects\"><h2>Suspect values, farthest out first</h2>\n";
    bool formed = false;
    // Keyed by gauge, year and month, the map keeps entries in that order, which the stable sort
    // keeps among ties.
    std::map<std::tuple<int, int, int>, Suspect> found;
    // The first lookup of a key creates a default suspect; the key fields are written on every
    // lookup.
    auto entry = [&found](int g, int year, int month) -> Suspect& {
        Suspect& s = found[{g, year, month}];
        s.gauge = g;
        s.year = year;
        s.month = month;
        return s;
    };
    for (int s = 1; s <= r.seasons(); ++s) {
        const SeasonRecord& rec = r.season(s);
        if (!rec.diagnostics_formed) continue;
        formed = true;
        for (int n = 1; n <= rec.n_outliers; ++n) {
            const OutlierRow& o = rec.outlier(n);
            if (o.gauge < 1 || o.gauge > rec.NG) continue;
            Suspect& e = entry(o.gauge, o.year, o.month);
            if (std::isnan(e.value)) e.value = o.y;
            add_season(e.tabled, s);
            double far = NAN;
            // The fallback when r* is missing is the raw residual over the regression's residual
            // SE.
            if (o.rstar_formed) {
                far = std::fabs(o.rstar);
            } else if (rec.se_formed(o.gauge) && rec.se_residuals(o.gauge) > 0) {
                far = o.resid / rec.se_residuals(o.gauge);
            }
            e.far = larger(e.far, far);
            const double rank = std::isfinite(far) ? far : 0.0;
            // Strict > keeps the earliest season on ties. An outlier row also replaces any
            // leave-one-out estimate set from a prescreening entry, because its rank of at least 0
            // beats -1.
            if (rank > e.far_in_table) {
                e.far_in_table = rank;
                e.estimate = o.yhat;
                e.se = rec.se_formed(o.gauge) ? rec.se_residuals(o.gauge) : NAN;
            }
        }
        for (int n = 1; n <= rec.n_prescreen; ++n) {
            const PrescreenEntry& p = rec.prescreen(n);
            if (p.gauge < 1 || p.gauge > rec.NG) continue;
            Suspect& e = entry(p.gauge, p.year, p.month);
            if (std::isnan(e.value)) e.value = p.value;
            add_season(e.prescreened, s);
            e.far = larger(e.far, std::fabs(p.deviation));
            // Not in an outlier table: the leave-one-out estimate of its row, where kept.
            if (e.far_in_table < 0 && std::isnan(e.estimate) && rec.fit_filled && p.row >= 1 &&
                p.row <= rec.NROWS) {
                e.estimate = rec.loo(p.row, p.gauge);
                e.se = rec.se_formed(p.gauge) ? rec.se_residuals(p.gauge) : NAN;
            }
        }
    }
    if (!formed) {
        out +=
            "<p class=\"note\">Values are flagged at diagnostics level 1 or more.</p>"
            "</section>\n";
        return;
    }
    if (found.empty()) {
        out += "<p class=\"note\">No value is flagged in any season.</p></section>\n";
        return;
    }
    std::vector<Suspect> list;
    list.reserve(found.size());
    for (auto& [key, s] : found) list.push_back(std::move(s));
    // Finite distances come first, in descending order; suspects with no finite distance follow in
    // key order.
    std::stable_sort(list.begin(), list.end(), [](const Suspect& a, const Suspect& b) {
        const bool fa = std::isfinite(a.far), fb = std::isfinite(b.far);
        if (fa != fb) return fa;
        return fa && a.far > b.far;
    });
    if (list.size() > kShown)
        out +=
            "<p class=\"note\">The " + std::to_string(kShown) + " farthest out of the " +
            std::to_string(list.size()) +
            " values flagged are shown; each gauge's seasons below keep a table of their flagged "
            "values, and the run's JSON account keeps every one.</p>\n";
    // The farthest few open; the rest of the shown ones behind a summary line.
    const std::string head =
        "<table class=\"suspects\"><tr><th>rank</th><th class=\"t\">gauge</th><th>month</th>"
        "<th>how far out (SD)</th><th>value (mm)</th><th>estimate from neighbours (mm)</th>"
        "<th>95% interval (mm)</th><th class=\"t\">observed neighbours that month (mm)</th>"
        "<th class=\"t\">flagged by</th></tr>\n";
    out += head;
    const std::size_t shown = std::min(list.size(), kShown);
    for (std::size_t k = 0; k < shown; ++k) {
        // At the kOpen-th row the table is closed and reopened inside a details element, with the
        // header repeated. For 35 suspects, 20 rows are open and 15 are under "The next 15".
        if (k == kOpen) {
            out += "</table>\n<details class=\"more-suspects\"><summary>The next " +
                   std::to_string(shown - kOpen) + "</summary>\n" + head;
        }
        const Suspect& s = list[k];
        // Inside the run period, the value shown is the run's current one; otherwise it is the
        // value stored when the suspect was flagged.
        const int j = s.year - t.IYBASE;
        const bool in_run = j >= t.IYMIN && j <= t.IYMAX && s.month >= 1 && s.month <= 12;
        const double value =
            in_run ? static_cast<double>(t.IDATA(j, s.gauge, s.month)) : double(s.value);
        std::string neighbours;
        if (in_run) {
            for (int g = 1; g <= t.NG; ++g) {
                // Neighbours list only other gauges observed that month, by number.
                if (g == s.gauge || r.month(j, g, s.month).origin != Origin::observed) continue;
                neighbours += (neighbours.empty() ? "" : ", ") + std::to_string(g) + ": " +
                              std::to_string(t.IDATA(j, g, s.month));
            }
        }
        std::string by;
        if (!s.prescreened.empty()) by = "prescreening, " + season_list(s.prescreened);
        if (!s.tabled.empty())
            by += (by.empty() ? "" : "; ") + std::string("outlier table, ") + season_list(s.tabled);
        const bool band = std::isfinite(s.estimate) && std::isfinite(s.se);
        out += "<tr data-gauge=\"" + std::to_string(s.gauge) + "\" data-year=\"" +
               std::to_string(s.year) + "\" data-month=\"" + std::to_string(s.month) +
               "\" data-far=\"" + (std::isfinite(s.far) ? number(s.far, 3) : "-") + "\"><td>" +
               std::to_string(k + 1) + "</td><td class=\"t v\"><a href=\"#gauge-" +
               std::to_string(s.gauge) + "\">" + std::to_string(s.gauge) + " " +
               escaped(gauge_name(t, s.gauge)) + "</a></td><td class=\"v\">" + month_name(s.month) +
               " " + std::to_string(s.year) + "</td><td class=\"far\">" + fmt(s.far, 1) +
               "</td><td>" + fmt(value, 0) + "</td><td>" + fmt(s.estimate, 0) +
               "</td><td class=\"v\">" +
               (band ? fmt(std::max(0.0, s.estimate - kInterval * s.se), 0) + " &ndash; " +
                           fmt(s.estimate + kInterval * s.se, 0)
                     : std::string("&ndash;")) +
               "</td><td class=\"nb\">" + (neighbours.empty() ? "none" : neighbours) +
               "</td><td class=\"t\">" + by + "</td></tr>\n";
    }
    // The details element is closed only when it was opened, which is when more than kOpen rows
    // were shown.
    out += shown > kOpen ? "</table></details>\n" : "</table>\n";
    out +=
        "<p class=\"views-note\">Every value flagged in any season, once: by the "
        "prescreening (far from what the other gauges' standardized values of the month say) or "
        "in an outlier table (far from its estimate from the neighbours). How far out is the "
        "larger of its studentized residual and its prescreening deviation, both in standard "
        "deviations; the estimate is the regression's on the neighbours in the season where it "
        "lies farthest (the leave-one-out estimate for a value only prescreened), its interval "
        "&plusmn; 1.96 standard errors of that regression's residuals.</p></section>\n";
}

}  // namespace rainex::report
