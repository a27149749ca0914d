#include "plots/scale.h"

#include <cmath>

namespace rainex {

namespace {

// Candidate steps per tick interval, as mantissas between 10 and 150.
constexpr float UNIT[12] = {12.0f, 15.0f, 20.0f, 25.0f,  30.0f,  40.0f,
                            50.0f, 60.0f, 80.0f, 100.0f, 120.0f, 150.0f};

// Whether the whole number c divides the unit u, with the tolerance of 0.1 that keeps the test
// safe against the rounding of u / c.
bool divides(float u, float c) { return std::trunc((u + 0.1f) / c) * c >= u - 0.1f; }

// u times 10 to the power -decimals, rounded once to float, so that a step such as 0.15 is the
// float nearest to the decimal value.
float unit_step(float u, std::int32_t decimals) {
    return static_cast<float>(static_cast<double>(u) * std::pow(10.0, -decimals));
}

}  // namespace

// The axis is positions print positions long with a tick every interval positions. The step per
// tick interval is the smallest unit (times a power of ten) for which the range fits between the
// first value and the upper edge of the last print position. When a unit does not fit, a finer
// granularity of the first value (step / c for a whole c dividing the unit) is tried before the
// next unit, as long as the gain of the finer start outweighs the loss of the coarser unit.
//
// Faults: the sum of 1 (low > high), 2 (positions outside 2..10000) and 4 (interval <= 0 or
// interval >= positions); 8 when no axis can be found: low or high not finite, a range too wide
// or too narrow for float, or an axis so short (positions / interval near 1) that the units
// run out before one covers the range. On a positive fault no output is set.
// fault -1 reports a degenerate range (equal ends within 5.0E-6 relative) that was widened to
// reach 0 (or 0..1 when both ends are 0) before the axis was chosen.
void scale(float low, float high, int positions, int interval, float& first, float& step,
           std::int32_t& ticks, std::int32_t& decimals, std::int32_t& fault) {
    fault = 0;
    if (low > high) fault += 1;
    if (positions < 2 || positions > 10000) fault += 2;
    if (interval <= 0 || interval >= positions) fault += 4;
    if (fault != 0) return;
    if (!std::isfinite(low) || !std::isfinite(high)) {
        fault = 8;
        return;
    }

    const std::int32_t nticks = (positions - 1) / interval + 1;
    std::int32_t code = 0;
    float lo = low;
    float hi = high;
    if (hi - lo <= 5.0E-6f * std::fmax(std::fabs(lo), std::fabs(hi))) {
        code = -1;
        if (hi > 0.0f) {
            lo = 0.0f;
        } else if (hi == 0.0f) {
            hi = 1.0f;
        } else {
            hi = 0.0f;
        }
    }

    const float r = static_cast<float>(positions) / static_cast<float>(interval);
    float d = (hi - lo) * 1.00002f / r;
    // d is positive here; a range beyond float, or one so narrow that its powers of ten leave
    // float, has no axis.
    if (!std::isfinite(d) || !(d >= 1.0E-30f)) {
        fault = 8;
        return;
    }
    std::int32_t dec = 0;
    while (d <= 10.0f) {
        d *= 10.0f;
        ++dec;
    }
    while (d > 100.0f) {
        d /= 10.0f;
        --dec;
    }

    int i = 1;
    while (UNIT[i - 1] < d) ++i;  // d <= 100 <= UNIT(10)

    const float margin = 0.5f / static_cast<float>(interval);
    float c = 1.0f;
    float stp = unit_step(UNIT[i - 1], dec);
    float fst = 0.0f;
    for (;;) {
        const float s = stp / c;
        const float y = lo / s + (margin - 1.0E-5f * r) * c;
        fst = std::trunc(y) * s;
        if (y < 0.0f && std::trunc(y) != y) fst -= s;
        const float top = fst + ((1.0f - 1.0E-5f) * r - margin) * stp;
        if (hi < top) break;
        // Past the largest unit there is no axis.
        if (i == 12) {
            fault = 8;
            return;
        }
        if (UNIT[i - 1] / UNIT[i] * (1.0f - 1.0f / (c * r)) < 0.7f) {
            // c = UNIT(i) divides the unit, and for an axis of more than one tick interval the
            // test above never asks to go finer than that; the guard keeps the search finite.
            if (c >= UNIT[i - 1]) {
                fault = 8;
                return;
            }
            c += 1.0f;
            while (!divides(UNIT[i - 1], c)) c += 1.0f;
        } else {
            ++i;
            c = 1.0f;
            stp = unit_step(UNIT[i - 1], dec);
        }
    }

    for (int twice = 0; twice < 2; ++twice) {
        c *= 10.0f;
        if (divides(UNIT[i - 1], c)) --dec;
    }

    first = fst;
    step = stp;
    ticks = nticks;
    decimals = dec;
    fault = code;
}

}  // namespace rainex
