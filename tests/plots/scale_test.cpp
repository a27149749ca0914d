#include "plots/scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "plots/axis.h"

namespace rainex {
namespace {

struct Axis {
    float first = -77.0f;
    float step = -77.0f;
    std::int32_t ticks = -77;
    std::int32_t decimals = -77;
    std::int32_t fault = -77;
};

Axis scaled(float low, float high, int positions, int interval) {
    Axis a;
    scale(low, high, positions, interval, a.first, a.step, a.ticks, a.decimals, a.fault);
    return a;
}

struct Labels {
    std::int32_t places = -77;
    float offset = -77.0f;
    std::int32_t power = -77;
    float vals[20] = {};
    std::int32_t fault = -77;
};

Labels labelled(const Axis& a, std::int32_t digits = 6, int capacity = 20) {
    Labels l;
    axis(a.first, a.step, a.ticks, digits, a.decimals, l.places, l.offset, l.power,
         Table1<float>(l.vals, capacity), l.fault);
    return l;
}

// The upper edge of the last print position.
float reach(const Axis& a, int positions, int interval) {
    const float r = static_cast<float>(positions) / static_cast<float>(interval);
    return a.first + ((1.0f - 1.0E-5f) * r - 0.5f / static_cast<float>(interval)) * a.step;
}

TEST(Scale, WorkedAxes) {
    struct Case {
        float low, high;
        int positions, interval;
        float first, step;
        std::int32_t ticks, decimals, fault;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 68, 10, 0.0f, 0.15f, 7, 2, 0},
        {0.0f, 1.0f, 18, 5, 0.0f, 0.3f, 4, 1, 0},
        {-2.3f, 3.1f, 68, 10, -3.0f, 1.0f, 7, 0, 0},
        {12.0f, 987.0f, 68, 10, 0.0f, 150.0f, 7, -1, 0},
        {12345678.0f, 98765432.0f, 68, 10, 0.0f, 1.5E7f, 7, -6, 0},
        // Degenerate ranges, widened to reach 0.
        {0.5f, 0.5f, 68, 10, 0.0f, 0.08f, 7, 2, -1},
        {0.0f, 0.0f, 68, 10, 0.0f, 0.15f, 7, 2, -1},  // as 0..1
        // -5..0: unit 80 fails at c = 1 (from -5.6 the axis stops at -0.2) and the ratio test
        // (0.8 x (1 - 1/6.8) < 0.7) moves to halves: first -5.2, reaching 0.2.
        {-5.0f, -5.0f, 68, 10, -5.2f, 0.8f, 7, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " on " << c.positions);
        const Axis a = scaled(c.low, c.high, c.positions, c.interval);
        EXPECT_EQ(a.fault, c.fault);
        EXPECT_FLOAT_EQ(a.first, c.first);
        EXPECT_FLOAT_EQ(a.step, c.step);
        EXPECT_EQ(a.ticks, c.ticks);
        EXPECT_EQ(a.decimals, c.decimals);
    }
}

TEST(Scale, BadArgumentsSetNothing) {
    struct Case {
        float low, high;
        int positions, interval;
        std::int32_t fault;
    };
    const Case cases[] = {
        {2.0f, 1.0f, 68, 10, 1},     {0.0f, 1.0f, 1, 10, 6},  {0.0f, 1.0f, 10001, 10, 2},
        {0.0f, 1.0f, 68, 0, 4},      {0.0f, 1.0f, 68, 68, 4}, {2.0f, 1.0f, 1, 0, 7},
        {0.0f, INFINITY, 68, 10, 8}, {NAN, 1.0f, 68, 10, 8},  {-3.0E38f, 3.0E38f, 68, 10, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.low << ".." << c.high << " on " << c.positions << "/" << c.interval);
        const Axis a = scaled(c.low, c.high, c.positions, c.interval);
        EXPECT_EQ(a.fault, c.fault);
        EXPECT_EQ(a.first, -77.0f);
        EXPECT_EQ(a.step, -77.0f);
        EXPECT_EQ(a.ticks, -77);
        EXPECT_EQ(a.decimals, -77);
    }
}

// For the two sizes of the scatter plots every range gets an axis: the first value at most half
// a print position above low, high below the upper edge of the last position, a step that is a
// unit times a power of ten, and labels with the decimals of the step.
TEST(Scale, EveryRangeFitsTheScatterPlotSizes) {
    std::mt19937 gen(12345);
    std::uniform_real_distribution<float> mag(-6.0f, 6.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int n = 0; n < 20000; ++n) {
        const float scale10 = std::pow(10.0f, mag(gen));
        float low = unit(gen) * scale10;
        float high = unit(gen) * scale10;
        if (low > high) std::swap(low, high);
        for (auto [positions, interval] : {std::pair{68, 10}, std::pair{18, 5}}) {
            SCOPED_TRACE(testing::Message() << low << ".." << high << " on " << positions);
            const Axis a = scaled(low, high, positions, interval);
            ASSERT_LE(a.fault, 0);
            const float position = a.step / static_cast<float>(interval);
            EXPECT_LE(a.first, low + 0.5f * position * 1.0001f);
            EXPECT_LT(high, reach(a, positions, interval));
            // The step is 12, 15, 20, 25, 30, 40, 50, 60 or 80 times a power of ten, and the
            // labels first + t step are whole multiples of 10**-decimals.
            const double mantissa = a.step / std::pow(10.0, std::floor(std::log10(a.step)));
            bool simple = false;
            for (double u : {1.2, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 1.0}) {
                simple = simple || std::fabs(mantissa - u) < 1e-5;
            }
            EXPECT_TRUE(simple) << a.step;
            const double quantum = std::pow(10.0, -a.decimals);
            for (int t = 0; t < a.ticks; ++t) {
                const double v = (a.first + t * static_cast<double>(a.step)) / quantum;
                EXPECT_NEAR(v, std::round(v), 1e-3 * std::max(1.0, std::fabs(v)));
            }
            // One decimal fewer would not do for every label (or the step itself).
            const double coarser = a.step / (quantum * 10.0);
            EXPECT_GT(
                std::fabs(coarser - std::round(coarser)) +
                    std::fabs(a.first / (quantum * 10.0) - std::round(a.first / (quantum * 10.0))),
                1e-4);
        }
    }
}

TEST(Axis, WorkedLabels) {
    struct Case {
        float low, high;
        int positions, interval;
        std::int32_t places, power;
        float offset;
        std::vector<float> vals;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 68, 10, 2, 0, 0.0f, {0.0f, 0.15f, 0.30f, 0.45f, 0.60f, 0.75f, 0.90f}},
        {0.0f, 1.0f, 18, 5, 1, 0, 0.0f, {0.0f, 0.3f, 0.6f, 0.9f}},
        {-2.3f, 3.1f, 68, 10, 0, 0, 0.0f, {-3, -2, -1, 0, 1, 2, 3}},
        {12.0f, 987.0f, 68, 10, 0, 0, 0.0f, {0, 150, 300, 450, 600, 750, 900}},
        {12345678.0f, 98765432.0f, 68, 10, 1, 7, 0.0f, {0.0f, 1.5f, 3.0f, 4.5f, 6.0f, 7.5f, 9.0f}},
        // Seven digits before the point that the labels share but the last: a power of ten and
        // an offset, true value (label + 10) x 10**5.
        {1234500.0f, 1234515.0f, 18, 5, 5, 5, 10.0f, {2.345f, 2.34505f, 2.3451f, 2.34515f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " on " << c.positions);
        const Axis a = scaled(c.low, c.high, c.positions, c.interval);
        ASSERT_LE(a.fault, 0);
        ASSERT_EQ(a.ticks, static_cast<std::int32_t>(c.vals.size()));
        const Labels l = labelled(a);
        EXPECT_EQ(l.fault, 0);
        EXPECT_EQ(l.places, c.places);
        EXPECT_EQ(l.power, c.power);
        EXPECT_EQ(l.offset, c.offset);
        for (int t = 0; t < a.ticks; ++t) {
            EXPECT_NEAR(l.vals[t], c.vals[static_cast<std::size_t>(t)],
                        2e-6f * (1 + std::fabs(l.vals[t])))
                << t;
            // The label stands for its tick.
            const double tick = a.first + t * static_cast<double>(a.step);
            const double value =
                (l.vals[t] + static_cast<double>(l.offset)) * std::pow(10.0, l.power);
            EXPECT_NEAR(value, tick, 1e-5 * std::max(1.0, std::fabs(tick)));
        }
    }
}

TEST(Axis, TheOffsetIsTheTruncatedTensOfTheFirstLabel) {
    // 1500000 in units of 10**5 is 15: the offset is 10 and the labels start at 5 (rounding
    // the tenth, 1.5, would give an offset of 20 and labels from -5).
    const Labels l = labelled(Axis{1500000.0f, 3.0f, 7, 0, 0});
    ASSERT_EQ(l.fault, 0);
    EXPECT_EQ(l.offset, 10.0f);
    EXPECT_EQ(l.power, 5);
    EXPECT_EQ(l.places, 5);
    for (int t = 0; t < 7; ++t)
        EXPECT_NEAR(l.vals[t], 5.0f + 3.0e-5f * static_cast<float>(t), 1e-5f) << t;
}

TEST(Axis, Faults) {
    struct Case {
        float first, step;
        std::int32_t ticks, digits, decimals, capacity, fault;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 1, 6, 0, 20, 1},  // one tick
        {0.0f, 0.0f, 7, 6, 0, 20, 2},  // last not above first
        {0.0f, -1.0f, 7, 6, 0, 20, 2},
        {0.0f, 1.0f, 7, 1, 0, 20, 4},  // digits
        {0.0f, 1.0f, 7, 21, 0, 20, 4},
        {0.0f, 1.0f, 21, 6, 0, 20, 8},   // more ticks than VALS holds
        {0.0f, 1.0f, 7, 6, 21, 20, 16},  // decimals
        {0.0f, 0.0f, 1, 1, 21, 0, 1 + 4 + 8 + 16},
        {0.0f, 0.0f, 7, 1, 21, 6, 2 + 4 + 8 + 16},
        // The leading digits that 1100 and 1110 share outrun the digits the decimals allow.
        {1100.0f, 10.0f, 2, 6, -3, 20, 16},
        {0.0f, INFINITY, 7, 6, 0, 20, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " + " << c.step << " x " << c.ticks);
        Labels l;
        axis(c.first, c.step, c.ticks, c.digits, c.decimals, l.places, l.offset, l.power,
             Table1<float>(l.vals, c.capacity), l.fault);
        EXPECT_EQ(l.fault, c.fault);
        EXPECT_EQ(l.places, -77);
        EXPECT_EQ(l.power, -77);
        EXPECT_EQ(l.offset, -77.0f);
    }
}

}  // namespace
}  // namespace rainex
