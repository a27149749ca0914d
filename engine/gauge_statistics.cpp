// The statistics step of the infilling: sums for all gauges side by side (see GaugeSums), then
// each gauge's role.

#include "engine/gauge_statistics.h"

#include <cmath>
#include <cstddef>

namespace rainex {
namespace {

// Each gauge's count, sum and sum of squares over its present values (above -900.0), gathered
// for all gauges side by side, a row at a time, so that the gauges' sums do not wait on one
// another; each gauge's sums still run in the order of its rows. A value that is not present
// adds +0 rather than nothing: a sum that starts at +0 is never -0 (a sum is -0 only when both
// its terms are), and adding +0 to any other sum leaves it as it is, so every sum keeps its bits.
struct GaugeSums {
    std::array<int, kMaxGauges> count{};
    std::array<float, kMaxGauges> sum{};
    std::array<float, kMaxGauges> mean{};    // sum / count, set by the caller between the passes
    std::array<float, kMaxGauges> ssq{};     // the sum of (value - mean)^2
    std::array<float, kMaxGauges> first{};   // the first present value
    std::array<bool, kMaxGauges> differs{};  // a present value differs from the first
};

template <int NG>
void gauge_sums_of(Table2<const float> ZOR, int NROWS, GaugeSums& out) {
    int count[NG];
    float sum[NG];
    float first[NG];
    for (int g = 0; g < NG; ++g) {
        count[g] = 0;
        sum[g] = 0.0f;
        first[g] = 0.0f;
    }
    for (int r = 1; r <= NROWS; ++r) {
        for (int g = 0; g < NG; ++g) {
            const float v = ZOR(r, g + 1);
            const bool present = v > kMissingMark;
            if (present && count[g] == 0) first[g] = v;
            count[g] += present ? 1 : 0;
            sum[g] += present ? v : 0.0f;
        }
    }
    for (int g = 0; g < NG; ++g) {
        out.count[static_cast<std::size_t>(g)] = count[g];
        out.sum[static_cast<std::size_t>(g)] = sum[g];
        out.first[static_cast<std::size_t>(g)] = first[g];
    }
}

template <int NG>
void gauge_squares_of(Table2<const float> ZOR, int NROWS, GaugeSums& out) {
    float mean[NG];
    float first[NG];
    float ssq[NG];
    bool differs[NG];
    for (int g = 0; g < NG; ++g) {
        mean[g] = out.mean[static_cast<std::size_t>(g)];
        first[g] = out.first[static_cast<std::size_t>(g)];
        ssq[g] = 0.0f;
        differs[g] = false;
    }
    for (int r = 1; r <= NROWS; ++r) {
        for (int g = 0; g < NG; ++g) {
            const float v = ZOR(r, g + 1);
            const bool present = v > kMissingMark;
            const float d = v - mean[g];
            ssq[g] += present ? d * d : 0.0f;
            differs[g] = differs[g] | (present & (v != first[g]));
        }
    }
    for (int g = 0; g < NG; ++g) {
        out.ssq[static_cast<std::size_t>(g)] = ssq[g];
        out.differs[static_cast<std::size_t>(g)] = differs[g];
    }
}

// The counts, sums and first values of gauges 1..NG.
void gauge_sums(Table2<const float> ZOR, int NROWS, int NG, GaugeSums& out) {
    switch (NG) {
        case 1:
            return gauge_sums_of<1>(ZOR, NROWS, out);
        case 2:
            return gauge_sums_of<2>(ZOR, NROWS, out);
        case 3:
            return gauge_sums_of<3>(ZOR, NROWS, out);
        case 4:
            return gauge_sums_of<4>(ZOR, NROWS, out);
        case 5:
            return gauge_sums_of<5>(ZOR, NROWS, out);
        case 6:
            return gauge_sums_of<6>(ZOR, NROWS, out);
        case 7:
            return gauge_sums_of<7>(ZOR, NROWS, out);
        case 8:
            return gauge_sums_of<8>(ZOR, NROWS, out);
        case 9:
            return gauge_sums_of<9>(ZOR, NROWS, out);
        default:
            return gauge_sums_of<kMaxGauges>(ZOR, NROWS, out);
    }
}

// The sums of squares about the means in out.mean, and whether each gauge's present values
// differ, of gauges 1..NG. A gauge with no present value gets 0 and no difference.
void gauge_squares(Table2<const float> ZOR, int NROWS, int NG, GaugeSums& out) {
    switch (NG) {
        case 1:
            return gauge_squares_of<1>(ZOR, NROWS, out);
        case 2:
            return gauge_squares_of<2>(ZOR, NROWS, out);
        case 3:
            return gauge_squares_of<3>(ZOR, NROWS, out);
        case 4:
            return gauge_squares_of<4>(ZOR, NROWS, out);
        case 5:
            return gauge_squares_of<5>(ZOR, NROWS, out);
        case 6:
            return gauge_squares_of<6>(ZOR, NROWS, out);
        case 7:
            return gauge_squares_of<7>(ZOR, NROWS, out);
        case 8:
            return gauge_squares_of<8>(ZOR, NROWS, out);
        case 9:
            return gauge_squares_of<9>(ZOR, NROWS, out);
        default:
            return gauge_squares_of<kMaxGauges>(ZOR, NROWS, out);
    }
}

}  // namespace

SeasonGauges gauge_statistics(Table2<const float> ZOR, int NROWS, int NG, Table2<float> STATS) {
    SeasonGauges gauges;
    auto& role = gauges.role;
    GaugeSums sums;
    gauge_sums(ZOR, NROWS, NG, sums);
    for (int j = 1; j <= NG; ++j) {
        const int count = sums.count[static_cast<std::size_t>(j - 1)];
        gauges.missing += NROWS - count;
        if (count == 0) {
            role[j] = GaugeRole::empty;
            STATS(1, j) = 0.0f;
            STATS(2, j) = 0.0f;
            STATS(3, j) = 0.0f;
            continue;
        }
        const float n = static_cast<float>(count);
        sums.mean[static_cast<std::size_t>(j - 1)] = sums.sum[static_cast<std::size_t>(j - 1)] / n;
    }
    gauge_squares(ZOR, NROWS, NG, sums);
    for (int j = 1; j <= NG; ++j) {
        const auto g = static_cast<std::size_t>(j - 1);
        const int count = sums.count[g];
        if (count == 0) continue;
        const float n = static_cast<float>(count);
        const float mean = sums.mean[g];
        const float first = sums.first[g];
        const bool all_equal = !sums.differs[g];
        const float sd = std::sqrt(sums.ssq[g] / n);
        STATS(1, j) = n;
        if (!std::isfinite(mean) || !std::isfinite(sd)) {
            role[j] = GaugeRole::too_large;
            STATS(2, j) = 0.0f;
            STATS(3, j) = 0.0f;
        } else if (all_equal || !(sd > 0.0f)) {
            // No spread to standardize by: the gauge stands at its mean (for equal values,
            // exactly the common value).
            role[j] = count == 1 ? GaugeRole::single : GaugeRole::constant;
            STATS(2, j) = all_equal ? first : mean;
            STATS(3, j) = 0.0f;
        } else {
            role[j] = GaugeRole::regressed;
            STATS(2, j) = mean;
            STATS(3, j) = sd;
            gauges.col[static_cast<std::size_t>(++gauges.NA)] = j;
            gauges.missing_regressed += NROWS - count;
        }
    }
    return gauges;
}

}  // namespace rainex
