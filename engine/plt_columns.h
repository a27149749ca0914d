// The columns of PLT, the diagnostics table of the season engine's gauge loop: one row per
// observed row of the current gauge (row n holds the n-th observed row, in row order).
#pragma once

namespace rainex::plt {

// Index PLT(n, column) by these names only. Columns 3 to 5 are first filled in standardized units
// and later overwritten in data units (togo's third pass); a measure that could not be formed is
// 0 in the signed columns 6 and 7 and -1 in the absolute columns 8 to 10.
enum Column : int {
    month = 1,      // calendar month of the row + 0.1 (so that truncation gives it back)
    year = 2,       // calendar year of the row + 0.1
    y = 3,          // the value: standardized (ZOLD), then in data units (Z)
    yhat = 4,       // its regression estimate y-hat: standardized, then in data units
    resid = 5,      // y - y-hat standardized, then |y - y-hat| in data units
    rstar = 6,      // the studentized residual r*, signed
    C = 7,          // the modified Cook statistic C, signed
    abs_rstar = 8,  // |r*|
    abs_C = 9,      // |C|
    abs_r = 10,     // |r|, the absolute standardized residual
};

// Columns of a row; the scatter plots see columns 1..abs_C.
inline constexpr int kColumns = 10;

}  // namespace rainex::plt
