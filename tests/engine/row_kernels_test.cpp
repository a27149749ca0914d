// Every vector path of the row kernels that this machine has, forced in turn, must give the bits
// of the plain path, and the plain path those of the formulas written out row by row; the data
// hold zeros of both signs, subnormals, infinities, NaN and missing marks.
#include "engine/row_kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace rainex {
namespace {

// The loop below tries each of these paths in turn and skips any that has_vector_unit reports this
// machine lacks, so the plain path is the only one every machine is expected to run.
constexpr VectorUnit kUnits[] = {VectorUnit::plain, VectorUnit::avx2, VectorUnit::avx512};

// Used only in SCOPED_TRACE so that a failure names its path; any unit that is neither plain nor
// avx2 prints as avx512.
const char* name(VectorUnit u) {
    return u == VectorUnit::plain ? "plain" : u == VectorUnit::avx2 ? "avx2" : "avx512";
}

// Draws n floats from a normal of spread 2; when special is set, each has a 4 in 100 chance (pick
// below 4) of being replaced by one of the odd values, chosen by a second draw taken mod 9.
std::vector<float> values(std::mt19937& gen, std::size_t n, bool special) {
    std::normal_distribution<float> normal(0.0f, 2.0f);
    std::uniform_int_distribution<int> pick(0, 99);
    // Both signed zeros, the smallest subnormal, both infinities, NaN, a value near the float
    // maximum so that products overflow, and -999 and -900, which sit on either side of the
    // missing test used below (a mark counts as missing when it is not >= -900).
    const float odd[] = {0.0f,
                         -0.0f,
                         std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(),
                         3.0e38f,
                         -999.0f,
                         -900.0f};
    std::vector<float> v(n);
    for (auto& x : v) {
        x = normal(gen);
        // The extra draws consume numbers from gen, so the same seed yields different data with
        // and without special values; only the paths' agreement on the same data matters.
        if (special && pick(gen) < 4) x = odd[static_cast<std::size_t>(pick(gen)) % 9];
    }
    return v;
}

// The same bits, except that a NaN matches any NaN: which operand's payload and sign a NaN
// result carries depends on the operand order the compiler picks for a product, and nothing the
// program writes depends on them (a NaN prints as asterisks and compares unordered).
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    // Different lengths never match, so a kernel that wrote past or short of the expected size
    // cannot pass.
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (std::isnan(a[k]) && std::isnan(b[k])) continue;
        // Comparing bit patterns tells 0.0 from -0.0, which == would treat as equal.
        if (std::bit_cast<std::uint32_t>(a[k]) != std::bit_cast<std::uint32_t>(b[k])) return false;
    }
    return true;
}

// Each kernel's expected result is built with scalar float arithmetic in a fixed order; float
// addition is not associative, so every vector path must keep that same order of sums to give
// equal bits.
TEST(RowKernels, EveryPathGivesTheBitsOfTheFormulas) {
    std::mt19937 gen(4711);
    std::uniform_int_distribution<int> pick(0, 99);
    // Counts the paths actually run; it must reach at least one at the end.
    int paths = 0;
    for (VectorUnit unit : kUnits) {
        if (!has_vector_unit(unit)) continue;
        ++paths;
        SCOPED_TRACE(name(unit));
        // Row counts just below, at and above 16 and 64, plus 1, 3 and large counts, so that
        // lengths that are and are not multiples of those sizes are both covered.
        for (int rows : {1, 3, 15, 16, 17, 63, 64, 65, 200, 2399, 2400}) {
            for (bool special : {false, true}) {
                // A leading dimension five past rows leaves padding at the end of each column;
                // those entries must come out unchanged, since the expectations never touch them;
                // ten columns fit in size.
                const int ld = rows + 5;
                const auto size = static_cast<std::size_t>(ld) * 10;

                // copy_columns
                for (int cols : {1, 3, 10}) {
                    const std::vector<float> src = values(gen, size, special);
                    std::vector<float> dst = values(gen, size, special);
                    std::vector<float> expect = dst;
                    // The returned sum adds the absolute value of column 0 of each copied row, in
                    // row order.
                    float chain = 0.0f;
                    for (int b = 0; b < rows; ++b) {
                        for (int j = 0; j < cols; ++j)
                            expect[static_cast<std::size_t>(b + j * ld)] =
                                src[static_cast<std::size_t>(b + j * ld)];
                        chain += std::fabs(expect[static_cast<std::size_t>(b)]);
                    }
                    const float got =
                        copy_columns(unit, dst.data(), ld, src.data(), ld, rows, cols);
                    ASSERT_TRUE(same_bits(dst, expect)) << "copy_columns, rows " << rows;
                    // Wrapping the single sums in vectors lets a NaN sum, which can come from a
                    // NaN in the source, match any NaN.
                    ASSERT_TRUE(same_bits({got}, {chain})) << "copy_columns, rows " << rows;
                }

                // column_products with c later columns
                for (int c : {1, 3, 4, 9, 16, 17}) {
                    const std::vector<float> ui =
                        values(gen, static_cast<std::size_t>(rows), special);
                    const std::vector<float> cols =
                        values(gen, static_cast<std::size_t>(ld) * 17, special);
                    std::vector<float> expect(static_cast<std::size_t>(c));
                    // Each expected product is the dot of ui with column j, summed in row order in
                    // float.
                    for (int j = 0; j < c; ++j) {
                        float s = 0.0f;
                        for (int k = 0; k < rows; ++k)
                            s += ui[static_cast<std::size_t>(k)] *
                                 cols[static_cast<std::size_t>(k + j * ld)];
                        expect[static_cast<std::size_t>(j)] = s;
                    }
                    // The 99 fill makes any entry the kernel failed to write show up as a
                    // mismatch.
                    std::vector<float> dot(static_cast<std::size_t>(c), 99.0f);
                    column_products(unit, ui.data(), cols.data(), ld, rows, c, dot.data());
                    ASSERT_TRUE(same_bits(dot, expect))
                        << "column_products, rows " << rows << ", c " << c;
                }

                // divide_and_square
                {
                    std::vector<float> u = values(gen, static_cast<std::size_t>(rows), special);
                    std::vector<float> expect = u;
                    // With special data the scale 3e-39 is itself subnormal, so dividing by it
                    // pushes ordinary values towards or into infinity; u is divided in place and
                    // the sum of squares is taken over the divided values.
                    const float scale = special ? 3.0e-39f : 1.7f;
                    float s = 0.0f;
                    for (auto& e : expect) e = e / scale;
                    for (const float e : expect) s += e * e;
                    const float got = divide_and_square(unit, u.data(), scale, rows);
                    ASSERT_TRUE(same_bits(u, expect)) << "divide_and_square, rows " << rows;
                    ASSERT_TRUE(same_bits({got}, {s})) << "divide_and_square, rows " << rows;
                }

                // reduce_rows over c columns, with and without each of its two updates
                for (int c : {1, 4, 9}) {
                    // Bit 0 of parts turns on the column update (f) and bit 1 the row update (ri),
                    // giving all four combinations; a null pointer is how reduce_rows is told to
                    // skip the matching update.
                    for (int parts = 0; parts < 4; ++parts) {
                        const bool with_f = (parts & 1) != 0;
                        const bool with_r = (parts & 2) != 0;
                        std::vector<float> u = values(gen, size, special);
                        std::vector<float> ui =
                            values(gen, static_cast<std::size_t>(rows), special);
                        const std::vector<float> f = values(gen, 9, special);
                        const std::vector<float> ri = values(gen, 9, special);
                        const std::vector<float> rv = values(gen, 9, special);
                        // Scaling by -0.0 turns finite ui entries into signed zeros, and
                        // infinities or NaN into NaN, which checks sign handling on every path.
                        const float scale = special ? -0.0f : 0.83f;
                        std::vector<float> expect = u;
                        std::vector<float> ui_expect = ui;
                        // The formulas as they stand: the column update of every row, then the
                        // column scaled, then the row update of every row, then the sum.
                        auto e = [&](int b, int k) -> float& {
                            return expect[static_cast<std::size_t>(b + k * ld)];
                        };
                        // The column update uses ui before it is scaled, and ui is only scaled
                        // when f is given, so without f it must come back unchanged.
                        if (with_f) {
                            for (int k = 0; k < c; ++k)
                                for (int b = 0; b < rows; ++b)
                                    e(b, k) = e(b, k) + f[static_cast<std::size_t>(k)] *
                                                            ui_expect[static_cast<std::size_t>(b)];
                            for (auto& x : ui_expect) x = scale * x;
                        }
                        if (with_r) {
                            // For each row, s is the dot of that row (after the column update)
                            // with ri over c columns, and s times rv[k] is then added to each
                            // column.
                            for (int b = 0; b < rows; ++b) {
                                float s = 0.0f;
                                for (int k = 0; k < c; ++k)
                                    s += e(b, k) * ri[static_cast<std::size_t>(k)];
                                for (int k = 0; k < c; ++k)
                                    e(b, k) = e(b, k) + s * rv[static_cast<std::size_t>(k)];
                            }
                        }
                        // The returned sum is over column 0 after both updates.
                        float chain = 0.0f;
                        for (int b = 0; b < rows; ++b) chain += std::fabs(e(b, 0));
                        const float got = reduce_rows(unit, u.data(), ld, rows, c, ui.data(),
                                                      with_f ? f.data() : nullptr, scale,
                                                      with_r ? ri.data() : nullptr, rv.data());
                        ASSERT_TRUE(same_bits(u, expect))
                            << "reduce_rows, rows " << rows << ", c " << c << ", parts " << parts;
                        ASSERT_TRUE(same_bits(ui, ui_expect));
                        ASSERT_TRUE(same_bits({got}, {chain}));
                    }
                }

                // quadratic_forms over n of the columns
                for (int n : {0, 1, 5, 9, 10}) {
                    const std::vector<float> zold = values(gen, size, special);
                    const std::vector<float> a = values(gen, 100, special);
                    // (p*7+3)%10 gives 3,0,7,4,1,8,5,2,9,6: all ten columns, once each, out of
                    // order, since 7 and 10 share no factor.
                    std::vector<int> cols(10);
                    for (int p = 0; p < 10; ++p)
                        cols[static_cast<std::size_t>(p)] = (p * 7 + 3) % 10;
                    std::vector<float> expect(static_cast<std::size_t>(rows));
                    for (int r = 0; r < rows; ++r) {
                        // For row r, t_q is the sum over p of a(q,p) times column cols[p], with a
                        // stored column-major with leading dimension 10, and the form adds
                        // z(r,cols[q]) times t_q over q.
                        float q_sum = 0.0f;
                        for (int q = 0; q < n; ++q) {
                            float t = 0.0f;
                            for (int p = 0; p < n; ++p)
                                t += a[static_cast<std::size_t>(q + 10 * p)] *
                                     zold[static_cast<std::size_t>(
                                         r + cols[static_cast<std::size_t>(p)] * ld)];
                            q_sum += zold[static_cast<std::size_t>(
                                         r + cols[static_cast<std::size_t>(q)] * ld)] *
                                     t;
                        }
                        expect[static_cast<std::size_t>(r)] = q_sum;
                    }
                    std::vector<float> out(static_cast<std::size_t>(rows), 99.0f);
                    quadratic_forms(unit, zold.data(), ld, rows, cols.data(), n, a.data(),
                                    out.data());
                    ASSERT_TRUE(same_bits(out, expect))
                        << "quadratic_forms, rows " << rows << ", n " << n;
                }

                // estimate_rows, gauge i of na
                for (int na : {1, 2, 10}) {
                    // Gauge i is the one to be estimated; the other na-1 gauges feed its estimate.
                    const int i = pick(gen) % na;
                    std::vector<float> z = values(gen, size, special);
                    std::vector<float> zor = values(gen, static_cast<std::size_t>(rows), special);
                    // About a quarter of the marks are forced to -999 so that every row count sees
                    // missing rows.
                    for (auto& x : zor)
                        if (pick(gen) < 25) x = -999.0f;
                    const std::vector<float> beta = values(gen, 10, special);
                    std::vector<float> zold = values(gen, static_cast<std::size_t>(rows), special);
                    std::vector<float> z_want = z;
                    std::vector<float> zold_want = zold;
                    std::vector<float> pending_want;
                    for (int r = 0; r < rows; ++r) {
                        const auto at = static_cast<std::size_t>(r);
                        float& zi = z_want[static_cast<std::size_t>(r + i * ld)];
                        // Written as not >= -900 so that a NaN mark also counts as missing; the
                        // estimate sums the other gauges times beta in gauge order, and pending
                        // holds how far it moved from zold.
                        if (!(zor[at] >= -900.0f)) {
                            float e = 0.0f;
                            for (int j = 0; j < na; ++j)
                                if (j != i)
                                    e += z_want[static_cast<std::size_t>(r + j * ld)] *
                                         beta[static_cast<std::size_t>(j)];
                            zi = e;
                            pending_want.push_back(std::fabs(zi - zold_want[at]));
                        } else {
                            pending_want.push_back(0.0f);
                        }
                        // zold takes the new value of every row, observed or estimated.
                        zold_want[at] = zi;
                    }
                    // Without measure, pending must stay untouched, while z and zold come out the
                    // same either way.
                    for (bool measure : {false, true}) {
                        std::vector<float> zz = z;
                        std::vector<float> zo = zold;
                        std::vector<float> pending(static_cast<std::size_t>(rows), 12345.0f);
                        estimate_rows(unit, zz.data(), ld, rows, na, i, beta.data(), zor.data(),
                                      zo.data(), measure, pending.data());
                        ASSERT_TRUE(same_bits(zz, z_want)) << "estimate_rows, rows " << rows;
                        ASSERT_TRUE(same_bits(zo, zold_want));
                        if (measure) {
                            ASSERT_TRUE(same_bits(pending, pending_want));
                        } else {
                            for (float p : pending) ASSERT_EQ(p, 12345.0f);
                        }
                    }
                }

                // estimate_pass: every gauge of na in turn, against the formulas applied a whole
                // gauge at a time
                for (int na : {1, 3, 10}) {
                    const std::vector<float> z = values(gen, size, special);
                    std::vector<float> zor = values(gen, size, special);
                    for (auto& x : zor)
                        if (pick(gen) < 25) x = -999.0f;
                    const std::vector<float> beta = values(gen, 100, special);
                    const std::vector<float> zold = values(gen, size, special);
                    std::vector<const float*> marks;
                    // marks[i] points at gauge i's column of zor, one ld apart.
                    for (int i = 0; i < na; ++i) marks.push_back(zor.data() + i * ld);
                    for (bool measure : {false, true}) {
                        std::vector<float> z_want = z;
                        std::vector<float> zold_want = zold;
                        std::vector<float> pending_want(size, 12345.0f);
                        for (int i = 0; i < na; ++i) {
                            for (int r = 0; r < rows; ++r) {
                                const auto at = static_cast<std::size_t>(r + i * ld);
                                float& zi = z_want[at];
                                const bool missing = !(zor[at] >= -900.0f);
                                if (missing) {
                                    float e = 0.0f;
                                    for (int j = 0; j < na; ++j)
                                        if (j != i)
                                            e += z_want[static_cast<std::size_t>(r + j * ld)] *
                                                 beta[static_cast<std::size_t>(j + 10 * i)];
                                    zi = e;
                                }
                                // Pending is written for every row of every gauge only when
                                // measuring; entries past rows in each column keep 12345.
                                if (measure)
                                    pending_want[at] =
                                        missing ? std::fabs(zi - zold_want[at]) : 0.0f;
                                zold_want[at] = zi;
                            }
                        }
                        std::vector<float> zz = z;
                        std::vector<float> zo = zold;
                        std::vector<float> pending(size, 12345.0f);
                        estimate_pass(unit, zz.data(), ld, rows, na, beta.data(), 10, marks.data(),
                                      zo.data(), ld, measure, pending.data(), ld);
                        ASSERT_TRUE(same_bits(zz, z_want))
                            << "estimate_pass, rows " << rows << ", na " << na;
                        ASSERT_TRUE(same_bits(zo, zold_want));
                        ASSERT_TRUE(same_bits(pending, pending_want));
                    }
                }
            }
        }
    }
    // The plain path alone satisfies this.
    EXPECT_GE(paths, 1);
    std::printf("vector paths compared on this machine: %d\n", paths);
}

// The unit the program would choose by itself must be one this machine can run, and plain must
// always be available.
TEST(RowKernels, TheChosenUnitIsOneThisMachineHas) {
    EXPECT_TRUE(has_vector_unit(vector_unit()));
    EXPECT_TRUE(has_vector_unit(VectorUnit::plain));
}

}  // namespace
}  // namespace rainex
