// Outlier cut-offs from the quartiles of an ascending vector.
//
// A quartile is the median of the lower (or upper) half, the half holding N/2 values (the middle
// value of an odd N belongs to neither). The fences lie three quartile spreads beyond the
// quartiles; a value on a fence is inside.
#include "engine/ucof.h"

#include <limits>

namespace rainex {

void ucof(Table1<const float> X, int N, float& XLO, float& XHI, std::int32_t& NOUT) {
    NOUT = 0;
    if (N < 1) {
        XLO = -std::numeric_limits<float>::max();
        XHI = std::numeric_limits<float>::max();
        return;
    }
    if (N < 2) {
        XLO = X(1);
        XHI = X(1);
        return;
    }
    const int q = static_cast<int>(static_cast<float>(N) / 2.0f);
    const int i1 = (q + 1) / 2;
    const int i2 = (q + 2) / 2;
    const float ql = (X(i1) + X(i2)) * 0.5f;
    const float qu = (X(N + 1 - i1) + X(N + 1 - i2)) * 0.5f;
    const float d = qu - ql;
    XHI = qu + 3.0f * d;
    XLO = ql - 3.0f * d;
    for (int i = 1; i <= N; ++i) {
        if (X(i) < XLO || X(i) > XHI) ++NOUT;
    }
}

}  // namespace rainex
