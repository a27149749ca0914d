// Shell sort with power-of-two gaps.
//
// The first gap is the largest power of two not above N, found from the float logarithms of N and
// of 2.0 (and put right should the logarithms round across a power of two). Each pass walks a value
// to the left along its chain of the current gap until it meets a smaller one; a walk stops when it
// would compare position 1 again. That stop is safe because, with this first gap, position 1 holds
// the smallest value of its chain from the first comparison of every pass on: the first pass's
// chains hold at most two values, and each later chain of position 1 joins two chains that the
// previous pass left in order.
#include "engine/ssort.h"

#include <cmath>

namespace rainex {

void ssort(Table1<float> V, int N) {
    if (N < 2) return;
    int k = static_cast<int>(std::log(static_cast<float>(N)) / std::log(2.0f));
    if (k < 0) k = 0;
    if (k > 30) k = 30;
    int m = 1 << k;
    while (m > N) m /= 2;
    while (m <= N / 2) m *= 2;

    for (; m >= 1; m /= 2) {
        for (int j = 1; j <= N - m; ++j) {
            // The walking value is held aside and each larger (or equal) value it passes moves
            // up one place; it is put down where its walk stops.
            const float t = V(j + m);
            int i = j;
            for (;;) {
                if (V(i) < t) break;
                V(i + m) = V(i);
                i -= m;
                if (i <= 1) break;
            }
            V(i + m) = t;
        }
    }
}

}  // namespace rainex
