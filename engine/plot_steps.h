// The season engine's three per-gauge plots at diagnostics level 2 or more: the residual scatter
// plot, the half-normal plot of the absolute standardized residuals and the influence scatter
// plot, each with its title line and the spacing around it.
#pragma once

#include "engine/engine_work.h"
#include "io/label.h"
#include "io/sinks.h"

namespace rainex {

// All three read the PLT rows 1..NC of the current gauge as togo leaves them at the step's point.
// A negative entry in PLT columns abs_rstar, abs_C or abs_r (engine/plt_columns.h) marks a measure
// that could not be formed for that row; such rows are left out of the plots that need the measure.

// Step 1, after the first pass over the rows: standardized residual (column resid) against the
// standardized value (column y), on the plot log.
void residual_plot(EngineWork& work, int NC, const Label& label, int ISEAS, int IDIAG,
                   const Sinks& sinks);

// Step 2, after the outlier table: |r| (column abs_r) sorted into WORK, plotted on the plot log
// and, at level 4, on the console with its title line.
void halfnormal_plot(EngineWork& work, int NC, const Label& label, int ISEAS, int IDIAG,
                     const Sinks& sinks);

// Step 3, last for the gauge: |C| (column abs_C) against |r*| (column abs_rstar), on the plot log.
// Rows without both measures are first moved out of rows 1..n of PLT (the order of the rest kept).
void influence_plot(EngineWork& work, int NC, const Label& label, int ISEAS, int IDIAG,
                    const Sinks& sinks);

}  // namespace rainex
