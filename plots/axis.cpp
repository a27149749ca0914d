#include "plots/axis.h"

#include <algorithm>
#include <cmath>

namespace rainex {

namespace {

// 10 to the power n as the float nearest to it.
float ten_to(std::int32_t n) { return static_cast<float>(std::pow(10.0, n)); }

}  // namespace

// The labels are the tick values divided by 10**power, less an offset, with places decimals,
// chosen so that no label shows more than digits significant digits:
//  - k is the number of digits before the point of the larger of |first| and |last|, and
//    m = decimals + k the significant digits the labels would need as they stand;
//  - when the axis does not include 0, m2 is m less the leading digits first and last share,
//    which an offset can take away;
//  - labels that are too long are shown with a power of ten, and when even that needs more than
//    digits digits, with an offset (a multiple of 10) as well;
//  - a choice whose outermost labels still do not fit is retried with one digit more before the
//    point.
//
// Faults: the sum of 1 (ticks < 2), 2 (the last tick value first + (ticks - 1) * step is not
// above first, or first or last is not finite; tested only when ticks >= 2), 4 (digits outside
// 2..20), 8 (ticks > capacity of VALS), 16 (decimals > 20); or exactly 16 when the comparison of
// leading digits, or the retries, run out of digits. On a fault places, offset and power are
// left as they were (VALS may hold a rejected try).
void axis(float first, float step, std::int32_t ticks, std::int32_t digits, std::int32_t decimals,
          std::int32_t& places, float& offset, std::int32_t& power, Table1<float> VALS,
          std::int32_t& fault) {
    fault = 0;
    const float last = first + static_cast<float>(ticks - 1) * step;
    if (ticks < 2) {
        fault += 1;
    } else if (!(last > first) || !std::isfinite(first) || !std::isfinite(last)) {
        fault += 2;
    }
    if (digits < 2 || digits > 20) fault += 4;
    if (ticks > VALS.size()) fault += 8;
    if (decimals > 20) fault += 16;
    if (fault != 0) return;

    const float big = ten_to(digits);
    float a = std::fabs(last);
    float b = std::fabs(first);
    std::int32_t k = 0;
    while (a >= 1.0f || b >= 1.0f) {
        a /= 10.0f;
        b /= 10.0f;
        ++k;
    }
    // Not both 0, since last > first.
    while (a < 0.1f && b < 0.1f) {
        a *= 10.0f;
        b *= 10.0f;
        --k;
    }

    std::int32_t m = decimals + k;
    std::int32_t m2 = m;
    if (first > 0.0f || last < 0.0f) {
        for (;;) {
            a = (a - std::trunc(a)) * 10.0f;
            b = (b - std::trunc(b)) * 10.0f;
            if (m2 <= 0) {
                fault = 16;
                return;
            }
            if (std::trunc(a) != std::trunc(b)) break;
            --m2;
        }
    }

    // Each retry adds a digit before the point; with 40 the labels are far below any big.
    for (int attempt = 0; attempt < 40; ++attempt) {
        std::int32_t pw = 0;
        float off = 0.0f;
        std::int32_t pl = std::max(decimals, 0);
        if (pl + std::max(k, 0) > digits) {
            if (m > digits) {
                pl = digits - 1;
                pw = std::max(digits, m2) - 1 - decimals;
            } else {
                pw = k - 1;
                pl = m - 1;
            }
        }
        const float scaled = ten_to(-pw);
        const float label_step = step * scaled;
        float label = first * scaled;
        if (m > digits) {
            off = std::trunc(label / 10.0f) * 10.0f;
            label -= off;
        }
        VALS(1) = label;
        for (std::int32_t t = 2; t <= ticks; ++t) VALS(t) = VALS(t - 1) + label_step;

        const float shrink = ten_to(-pl);
        if (std::fabs(VALS(1)) * shrink + 0.5f < big &&
            std::fabs(VALS(ticks)) * shrink + 0.5f < big) {
            places = pl;
            offset = off;
            power = pw;
            return;
        }
        ++k;
        ++m;
        ++m2;
    }
    fault = 16;
}

}  // namespace rainex
