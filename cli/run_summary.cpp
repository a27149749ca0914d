#include "cli/run_summary.h"

#include <string_view>

#include "driver/gauge_summary.h"
#include "io/fixed_line.h"

namespace rainex::cli {

// An empty line, then
//  Summary per gauge, months of 1961-1975 (infilled: inside its record; extended: outside it)
//  gauge  observed  infilled  extended  not estimated  fewest neighbours  LOO RMSE mm  data file
//      1       180         0         0              0                  -         14.2  SHEF.DAT
// "-" where a gauge had no estimate, or no leave-one-out error could be formed.
void write_gauge_summary(std::ostream& out, const RunOutcome& outcome) {
    if (outcome.status != 0 && outcome.status != 3) return;
    if (!outcome.tables || !outcome.results) return;
    const RunTables& t = *outcome.tables;
    out << '\n';
    out << FixedLine()
               .text(" Summary per gauge, months of ")
               .i(t.calendar_year(t.IYMIN), 4)
               .ch('-')
               .i(t.calendar_year(t.IYMAX), 4)
               .text(" (infilled: inside its record; extended: outside it)");
    out << " gauge  observed  infilled  extended  not estimated  fewest neighbours  LOO RMSE mm"
           "  data file\n";
    for (int i = 1; i <= t.NG; ++i) {
        const GaugeSummary g = gauge_summary(t, *outcome.results, i);
        FixedLine line;
        line.i(i, 6).i(g.observed, 10).i(g.infilled, 10).i(g.extended, 10).i(g.not_estimated, 15);
        if (g.fewest >= 0) {
            line.i(g.fewest, 19);
        } else {
            line.text("-", 19);
        }
        if (g.loo_n > 0) {
            line.f(g.loo_rmse, 13, 1);
        } else {
            line.text("-", 13);
        }
        std::string_view name = t.NGAUGE(i);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        out << line.x(2).text(name);
    }
}

}  // namespace rainex::cli
