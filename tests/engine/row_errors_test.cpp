// The standard errors of a set's rows on every vector path this machine has must be the bits of
// the formulas written out row by row, for sets of one row to more than a block of eight, with
// and without rows behind the regressions and with a gauge whose mean is not positive.
#include "engine/row_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace rainex {
namespace {

constexpr int kRows = 40;

struct Case {
    int q, m, count;
};

TEST(RowErrors, EveryPathGivesTheBitsOfTheFormulasRowByRow) {
    std::mt19937 gen(31415);
    std::normal_distribution<float> normal(0.0f, 1.2f);
    std::normal_distribution<double> weight(0.0, 0.4);
    const Case cases[] = {{9, 1, 1}, {5, 5, 8}, {7, 3, 13}, {3, 7, 17}, {0, 10, 3}, {1, 2, 40}};
    for (VectorUnit unit : {VectorUnit::plain, VectorUnit::avx2, VectorUnit::avx512}) {
        if (!has_vector_unit(unit)) continue;
        for (const Case& c : cases) {
            // Columns of the final matrix (observed gauges first, then the estimated ones).
            std::vector<std::vector<float>> columns(static_cast<std::size_t>(c.q + c.m),
                                                    std::vector<float>(kRows));
            for (auto& column : columns) {
                for (float& x : column) x = normal(gen);
            }
            std::vector<std::vector<float>> se(static_cast<std::size_t>(c.m),
                                               std::vector<float>(kRows, -1.0f));
            std::vector<double> G(static_cast<std::size_t>(c.q * c.q + 1));
            for (double& g : G) g = weight(gen);
            // A gauge with no rows behind it, and one whose mean is not positive.
            std::vector<double> base, per_row, relative;
            for (int e = 0; e < c.m; ++e) {
                base.push_back(0.3 + 0.1 * e);
                per_row.push_back(e == 1 ? 0.0 : 1.0 / (20 + e));
                relative.push_back(e == 2 ? 0.0 : 0.8);
            }
            // Rows in no order, numbered from 1.
            std::vector<std::int16_t> rows(kRows);
            for (int r = 0; r < kRows; ++r)
                rows[static_cast<std::size_t>(r)] = static_cast<std::int16_t>(r + 1);
            std::shuffle(rows.begin(), rows.end(), gen);
            const float* z[10];
            const float* est[10];
            float* out[10];
            for (int k = 0; k < c.q; ++k) z[k] = columns[static_cast<std::size_t>(k)].data();
            for (int e = 0; e < c.m; ++e) {
                est[e] = columns[static_cast<std::size_t>(c.q + e)].data();
                out[e] = se[static_cast<std::size_t>(e)].data();
            }
            row_errors(unit, RowErrors{c.q, c.m, G.data(), z, est, out, base.data(), per_row.data(),
                                       relative.data(), rows.data(), c.count});
            std::vector<bool> in_set(kRows, false);
            for (int i = 0; i < c.count; ++i) {
                const int r = rows[static_cast<std::size_t>(i)] - 1;
                in_set[static_cast<std::size_t>(r)] = true;
                double Gz[10] = {};
                for (int l = 0; l < c.q; ++l) {
                    for (int k = 0; k < c.q; ++k) {
                        Gz[k] +=
                            G[static_cast<std::size_t>(k + l * c.q)] * static_cast<double>(z[l][r]);
                    }
                }
                double d2 = 0.0;
                for (int k = 0; k < c.q; ++k) d2 += static_cast<double>(z[k][r]) * Gz[k];
                const double grow = 1.0 + (d2 > 0.0 ? d2 : 0.0);
                for (int e = 0; e < c.m; ++e) {
                    const auto ue = static_cast<std::size_t>(e);
                    const double spread = per_row[ue] > 0.0 ? grow * per_row[ue] : 1.0;
                    double w = 1.0;
                    if (relative[ue] > 0.0) {
                        const double share = 1.0 + static_cast<double>(est[e][r]) * relative[ue];
                        w = share > kLeastShare ? share : kLeastShare;
                    }
                    const auto want = static_cast<float>(std::sqrt(base[ue] * (1.0 + spread) * w));
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(out[e][r]),
                              std::bit_cast<std::uint32_t>(want))
                        << "unit " << static_cast<int>(unit) << ", q " << c.q << ", m " << c.m
                        << ", row " << r + 1 << ", gauge " << e;
                }
            }
            // Rows outside the set are not touched.
            for (int r = 0; r < kRows; ++r) {
                if (in_set[static_cast<std::size_t>(r)]) continue;
                for (int e = 0; e < c.m; ++e) EXPECT_EQ(out[e][r], -1.0f);
            }
        }
    }
}

}  // namespace
}  // namespace rainex
