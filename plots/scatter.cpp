#include "plots/scatter.h"

#include "io/free_form.h"

namespace rainex {

void scatpl(Table2<const float>, int, int, Table1<const std::int32_t>, int, int, std::ostream&, int,
            int, float, float, float, float, std::int32_t& IFAULT) {
    IFAULT = 1;  // being built
}

void scatsc(Table2<const float>, int, int, Table1<const std::int32_t>, int, int, float, float,
            float, float, std::int32_t& IFAULT, std::ostream&) {
    IFAULT = 1;  // being built
}

void splat(Table2<const float> A, int N, int NV, Table1<const std::int32_t> ICY, int NCY, int IX,
           std::ostream& plot_log, std::ostream& printed_log) {
    std::int32_t IFAULT = 0;
    scatpl(A, N, NV, ICY, NCY, IX, plot_log, 18, 68, 2.0f, 1.0f, 2.0f, 1.0f, IFAULT);
    if (IFAULT > 0) free_line(printed_log, "IFAULT =", IFAULT);
}

}  // namespace rainex
