#include "cli/run_summary.h"

#include <cmath>
#include <string>

#include "driver/gauge_summary.h"
#include "io/fixed_line.h"

namespace rainex::cli {

// An empty line, then
//  Summary per gauge, months of 1961-1975 (infilled: inside its record; extended: outside it)
//  gauge  observed  infilled  extended  not estimated  fewest neighbours  hold-out RMSE mm  cover
//  station
//      1       180         0         0              0                  -              14.2    95%
//      Sheffield
// and a line on how the hold-out was formed. "-" where a gauge had no estimate, or where the
// hold-out was not formed or scored none of its values.
void write_gauge_summary(std::ostream& out, const RunOutcome& outcome) {
    if (outcome.status != 0 && outcome.status != 3) return;
    if (!outcome.tables || !outcome.results) return;
    const RunTables& t = *outcome.tables;
    const HoldoutFigures& h = outcome.results->holdout;
    out << '\n';
    out << FixedLine()
               .text(" Summary per gauge, months of ")
               .i(t.calendar_year(t.IYMIN), 4)
               .ch('-')
               .i(t.calendar_year(t.IYMAX), 4)
               .text(" (infilled: inside its record; extended: outside it)");
    out << " gauge  observed  infilled  extended  not estimated  fewest neighbours"
           "  hold-out RMSE mm  cover  station\n";
    for (int i = 1; i <= t.NG; ++i) {
        const GaugeSummary g = gauge_summary(t, *outcome.results, i);
        FixedLine line;
        line.i(i, 6).i(g.observed, 10).i(g.infilled, 10).i(g.extended, 10).i(g.not_estimated, 15);
        if (g.fewest >= 0) {
            line.i(g.fewest, 19);
        } else {
            line.text("-", 19);
        }
        const HoldoutFigure& f = h.of(i);
        if (h.formed && f.n > 0 && std::isfinite(f.rmse)) {
            line.f(f.rmse, 18, 1);
        } else {
            line.text("-", 18);
        }
        if (h.formed && f.n > 0 && std::isfinite(f.cover)) {
            line.i(static_cast<int>(std::lround(100.0 * f.cover)), 6).ch('%');
        } else {
            line.text("-", 7);
        }
        out << line.x(2).text(t.station(i));
    }
    if (h.formed) {
        out << FixedLine().text(" Hold-out: " + std::to_string(std::lround(100.0 * h.share)) +
                                "% of the observed months hidden in each of " +
                                std::to_string(h.repeats) + " repeats, seed " +
                                std::to_string(h.seed) +
                                "; cover: share within estimate +/- 1.96 SE");
    } else {
        out << FixedLine().text(" Hold-out not formed: its figures read \"-\"");
    }
}

}  // namespace rainex::cli
