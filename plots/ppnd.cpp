#include "plots/ppnd.h"

#include <cmath>

namespace rainex {

// Two rational approximations in single precision: one for the central region |p - 0.5| <= 0.42
// and one in sqrt(-ln r) for the tails, r being the smaller tail probability. Every constant and
// every intermediate is a float, so the deviates are those of the published single-precision
// routine; in particular 0.92 - 0.5 exceeds 0.42 in float and goes to the tail formula.
float ppnd(float p, std::int32_t& IFAULT) {
    constexpr float zero = 0.0f;
    constexpr float half = 0.5f;
    constexpr float one = 1.0f;
    constexpr float split = 0.42f;
    constexpr float a0 = 2.50662823884f;
    constexpr float a1 = -18.61500062529f;
    constexpr float a2 = 41.39119773534f;
    constexpr float a3 = -25.44106049637f;
    constexpr float b1 = -8.47351093090f;
    constexpr float b2 = 23.08336743743f;
    constexpr float b3 = -21.06224101826f;
    constexpr float b4 = 3.13082909833f;
    constexpr float c0 = -2.78718931138f;
    constexpr float c1 = -2.29796479134f;
    constexpr float c2 = 4.85014127135f;
    constexpr float c3 = 2.32121276858f;
    constexpr float d1 = 3.54388924762f;
    constexpr float d2 = 1.63706781897f;

    IFAULT = 0;
    const float q = p - half;
    if (std::fabs(q) <= split) {
        const float r = q * q;
        return q * (((a3 * r + a2) * r + a1) * r + a0) /
               ((((b4 * r + b3) * r + b2) * r + b1) * r + one);
    }
    // A p that is NaN also lands here (the comparison above is false); it is no probability.
    float r = q > zero ? one - p : p;
    if (!(r > zero)) {
        IFAULT = 1;
        return zero;
    }
    r = std::sqrt(-std::log(r));
    const float z = (((c3 * r + c2) * r + c1) * r + c0) / ((d2 * r + d1) * r + one);
    return q < zero ? -z : z;
}

}  // namespace rainex
