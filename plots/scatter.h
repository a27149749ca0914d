// Character scatter plots of columns of a table: one or more vertical series (ICY(1..NCY))
// against one horizontal column IX, 18 rows by 68 columns in the engine's use.
#pragma once

#include <cstdint>
#include <ostream>

#include "io/table.h"

namespace rainex {

// Draws the plot on out. A holds N points in rows 1..N; columns 1..NV may be chosen. A range
// pair with lower >= upper is taken from the data. IFAULT: positive = bad argument or axis,
// 0 or less = drawn, minus the number of points that fell off the frame.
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
