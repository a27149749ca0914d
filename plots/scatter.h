// Character scatter plots of columns of a table: one or more vertical series (ICY(1..NCY))
// against one horizontal column IX, 18 rows by 68 columns in the engine's use.
#pragma once

#include <cstdint>
#include <ostream>

#include "io/table.h"

namespace rainex {

// Draws the plot on out, NL rows (limited to 6..45) by NCH columns (11..121). A holds N points
// in rows 1..N; columns 1..NV may be chosen; series k (ICY(k), at most 5) is drawn with the
// symbol k of "*0+X/", and a cell hit more than once shows its count "2".."9". A range pair with
// lower >= upper is taken from the data. IFAULT: the sum of 1 (N outside 1..rows of A), 2 (NV
// outside 2..columns of A), 4 (IX outside 1..NV), 8 (NCY outside 1..5); 16 (an ICY(k) outside
// 1..NV); 32 (no horizontal axis), 64 (no vertical axis); nothing is written for these, except
// the rows when only the horizontal labels fail. 0 or less: drawn, less the number of points
// (times series) that fell off the frame.
void scatpl(Table2<const float> A, int N, int NV, Table1<const std::int32_t> ICY, int NCY, int IX,
            std::ostream& out, int NL, int NCH, float ylo, float yhi, float xlo, float xhi,
            std::int32_t& IFAULT);

// The same plot on the console, 18 rows by 68 columns.
void scatsc(Table2<const float> A, int N, int NV, Table1<const std::int32_t> ICY, int NCY, int IX,
            float ylo, float yhi, float xlo, float xhi, std::int32_t& IFAULT,
            std::ostream& console);

// The engine's driver: 18 by 68 on the plot log, ranges from the data; a positive fault code
// is reported on the printed log as " IFAULT =" and the code.
void splat(Table2<const float> A, int N, int NV, Table1<const std::int32_t> ICY, int NCY, int IX,
           std::ostream& plot_log, std::ostream& printed_log);

}  // namespace rainex
