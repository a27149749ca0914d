// The three plot steps of the season engine's gauge loop. Each writes its title line on the plot
// log, hands PLT or WORK to the plot routine and closes with three empty lines; at level 4 the
// console receives an empty line in place of each scatter plot and the half-normal plot with its
// title, so that per gauge it shows: an empty line, the title, an empty line, the plot, an empty
// line.

#include "engine/plot_steps.h"

#include <cstdint>

#include "engine/plt_columns.h"
#include "engine/sort_values.h"
#include "io/fixed_line.h"
#include "io/free_form.h"
#include "plots/halfnormal.h"
#include "plots/scatter.h"

namespace rainex {
namespace {

// The scatter plots see the first 9 columns of PLT, month to |C|.
constexpr int kPlotColumns = plt::abs_C;
static_assert(plt::kColumns <= EngineWork::LDV, "PLT holds every column of a row");
constexpr int kConsoleLevel = 4;

Table2<const float> plotted_columns(EngineWork& work) {
    return {work.PLT.data(), EngineWork::LDU, kPlotColumns};
}

}  // namespace

void residual_plot(EngineWork& work, int NC, const Label& label, int ISEAS, int IDIAG,
                   const Sinks& sinks) {
    sinks.plotted << FixedLine()
                         .text(" Scaled plot of [y - yhat] vs [y] for gauge ")
                         .text(view(label))
                         .text(" & season")
                         .i(ISEAS, 2);
    if (IDIAG >= kConsoleLevel) free_line(sinks.console);
    Table1<std::int32_t> ICY = work.icy();
    ICY(1) = plt::resid;
    const int IX = plt::y;
    splat(plotted_columns(work), NC, kPlotColumns, ICY, 1, IX, sinks.plotted, sinks.printed);
    empty_lines(sinks.plotted, 3);
}

void halfnormal_plot(EngineWork& work, int NC, const Label& label, int ISEAS, int IDIAG,
                     const Sinks& sinks) {
    Table2<float> PLT = work.plt();
    Table1<float> WORK = work.work();
    int n = 0;
    for (int i = 1; i <= NC; ++i) {
        if (PLT(i, plt::abs_r) >= 0.0f) WORK(++n) = PLT(i, plt::abs_r);
    }
    sort_values(WORK, n);
    FixedLine title;
    title.text(" HalfNormal plot of Standardized Residuals - gauge")
        .text(view(label))
        .text(" & season ")
        .i(ISEAS, 2);
    sinks.plotted << title;
    if (IDIAG >= kConsoleLevel) {
        sinks.console << title;
        free_line(sinks.console);
    }
    hanplt(sinks, WORK, n, IDIAG);
    empty_lines(sinks.plotted, 3);
}

void influence_plot(EngineWork& work, int NC, const Label& label, int ISEAS, int IDIAG,
                    const Sinks& sinks) {
    Table1<std::int32_t> ICY = work.icy();
    ICY(1) = plt::abs_C;
    const int IX = plt::abs_rstar;
    sinks.plotted << FixedLine()
                         .text(" Scatplot of |C| (vertical) vs |r*| (horizontal) -   gauge ")
                         .text(view(label))
                         .text(" & season")
                         .i(ISEAS, 2);
    if (IDIAG >= kConsoleLevel) free_line(sinks.console);
    Table2<float> PLT = work.plt();
    int n = 0;
    for (int i = 1; i <= NC; ++i) {
        if (!(PLT(i, plt::abs_rstar) >= 0.0f && PLT(i, plt::abs_C) >= 0.0f)) continue;
        if (++n != i) {
            for (int k = 1; k <= plt::kColumns; ++k) PLT(n, k) = PLT(i, k);
        }
    }
    splat(plotted_columns(work), n, kPlotColumns, ICY, 1, IX, sinks.plotted, sinks.printed);
    empty_lines(sinks.plotted, 3);
}

}  // namespace rainex
