// One season as the driver hands it to the season engine: the season matrix and the counts and
// tables that say how to read it. Views only; the caller owns the storage for one call.
#pragma once

#include <cstdint>

#include "io/label.h"
#include "io/table.h"

namespace rainex {

// Build it with designated initializers (.ZOR = ..., .NROWS = ...) and read it by field name:
// six ints stand in a row, so a positional initializer or unpacking would still compile after a
// reorder and silently bind the wrong counts.
struct Season {
    Table2<const float> ZOR;          // the season matrix; a value below -900.0 is missing
    int NROWS;                        // rows in use: NMON blocks of NROWS / NMON years
    int NG;                           // gauges in use, columns 1..NG
    int ISEAS;                        // the season's number, its row of LCZN
    int NMON;                         // months of the season
    int IYOFF;                        // calendar year before the first year of each block
    int IDIAG;                        // diagnostics level 0..4
    Table1<const Label> LABEL;        // LABEL(j): the label of gauge j
    Table2<const std::int32_t> LCZN;  // LCZN(ISEAS, k): the calendar month of month slot k
};

}  // namespace rainex
