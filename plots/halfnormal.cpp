#include "plots/halfnormal.h"

#include "io/free_form.h"

namespace rainex {

void hnplot(std::ostream&, int, int, Table1<const float>, int, char*, std::int32_t& IFAULT) {
    IFAULT = 1;  // being built
}

void sknplt(std::ostream&, Table1<const float>, int, char*, std::int32_t& IFAULT) {
    IFAULT = 1;  // being built
}

void hanplt(const Sinks& sinks, Table1<const float> OBS, int N, int level) {
    char IOUT[200];
    std::int32_t IFAULT = 0;
    hnplot(sinks.plotted, 66, 18, OBS, N, IOUT, IFAULT);
    if (level == 4) {
        sknplt(sinks.console, OBS, N, IOUT, IFAULT);
        if (IFAULT > 0) free_line(sinks.printed, "IFAULT = ", IFAULT);
    }
    if (IFAULT > 0) free_line(sinks.console, "IFAULT = ", IFAULT);
}

}  // namespace rainex
