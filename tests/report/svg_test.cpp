// The report's drawing module: ticks, scales and the text it writes into a page.
#include "report/svg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rainex::report {
namespace {

// Each case gives a domain, the tick count asked for, the values expected and their decimals; for
// 0..97 with five asked the step is 20, so the ticks stop at 80, inside the domain.
TEST(NiceTicks, StepsOfOneTwoOrFiveTimesAPowerOfTen) {
    struct Case {
        double lo, hi;
        int count;
        std::vector<double> values;
        int decimals;
    } cases[] = {
        {0, 97, 5, {0, 20, 40, 60, 80}, 0},
        {0, 1, 5, {0, 0.2, 0.4, 0.6, 0.8, 1.0}, 1},
        {1930, 2021, 20, {}, 0},  // every 5 years, 1930 to 2020: checked below
        {-3.2, 3.2, 4, {-2, 0, 2}, 0},
        {0.001, 0.0043, 3, {0.001, 0.002, 0.003, 0.004}, 3},
    };
    for (const Case& c : cases) {
        const Ticks t = nice_ticks(c.lo, c.hi, c.count);
        EXPECT_EQ(t.decimals, c.decimals) << c.lo << ".." << c.hi;
        // An empty list checks only the decimals; the year case's values are checked after the
        // loop.
        if (c.values.empty()) continue;
        ASSERT_EQ(t.values.size(), c.values.size()) << c.lo << ".." << c.hi;
        for (std::size_t k = 0; k < c.values.size(); ++k) {
            // A tolerance rather than equality, since steps such as 0.2 are not exact in binary.
            EXPECT_NEAR(t.values[k], c.values[k], 1e-12) << c.lo << ".." << c.hi;
        }
    }
    const Ticks years = nice_ticks(1930, 2021, 20);
    // Every 5 years from 1930 to 2020: (2020 - 1930) / 5 + 1 = 19 ticks.
    ASSERT_EQ(years.values.size(), 19u);
    EXPECT_DOUBLE_EQ(years.values.front(), 1930);
    EXPECT_DOUBLE_EQ(years.values.back(), 2020);
}

TEST(LinearScale, MapsTheDomainOntoTheRangeAndBack) {
    // A y axis: larger values higher up the page, so the range runs backwards.
    const LinearScale y(0, 300, 212, 12);
    EXPECT_DOUBLE_EQ(y(0), 212);
    EXPECT_DOUBLE_EQ(y(300), 12);
    // Halfway through the domain lands halfway along the range: 212 + 0.5 * (12 - 212) = 112.
    EXPECT_DOUBLE_EQ(y(150), 112);
    EXPECT_DOUBLE_EQ(y.invert(y(123.4)), 123.4);
}

TEST(LinearScale, NiceWidensTheDomainToWholeTicks) {
    // 3..97 at about five ticks takes a step of 20, so the domain widens to 0 and 100.
    const LinearScale s = LinearScale::nice(3, 97, 0, 100, 5);
    EXPECT_DOUBLE_EQ(s.d0(), 0);
    EXPECT_DOUBLE_EQ(s.d1(), 100);
    // A domain of one value still spans something.
    const LinearScale flat = LinearScale::nice(0, 0, 0, 100, 5);
    EXPECT_LT(flat.d0(), 0);
    EXPECT_GT(flat.d1(), 0);
}

TEST(LogScale, WholeDecadesEquallySpaced) {
    // 0.0004..37 widens to 1e-4..100, six decades and so seven ticks; 0.1 is three decades up,
    // half of 200 pixels.
    const LogScale s = LogScale::decades(0.0004, 37, 200, 0);
    EXPECT_DOUBLE_EQ(s.d0(), 1e-4);
    EXPECT_DOUBLE_EQ(s.d1(), 100);
    EXPECT_EQ(s.ticks().size(), 7u);
    EXPECT_NEAR(s(1e-4), 200, 1e-9);
    EXPECT_NEAR(s(100), 0, 1e-9);
    EXPECT_NEAR(s(0.1), 100, 1e-9);  // the middle decade
    EXPECT_NEAR(s.invert(s(0.0123)), 0.0123, 1e-12);
}

TEST(SvgText, NumbersAndTextAsThePageWritesThem) {
    EXPECT_EQ(number(-0.04, 1), "0.0");  // no "-0.0" on an axis
    // Rounded to the two decimals asked for: 1234.5678 becomes 1234.57.
    EXPECT_EQ(number(1234.5678, 2), "1234.57");
    EXPECT_EQ(escaped("<b>\"A&B's\"</b>"), "&lt;b&gt;&quot;A&amp;B&#39;s&quot;&lt;/b&gt;");
}

TEST(Svg, ChartCarriesItsScalesSoAPointMapsBackToItsValue) {
    std::string out;
    const LinearScale x(1930, 2021, 64, 1124);
    const LinearScale y(0, 300, 212, 12);
    {
        // The chart's scales go on as data attributes, which the page tests read back to map a
        // pixel to its value.
        Svg svg(out, 1140, 252, "chart", scale_attributes(x, y), "A & B");
        svg.text(10, 20, "1 < 2", "start", "t");
    }
    EXPECT_NE(out.find("data-x-domain=\"1930 2021\""), std::string::npos) << out;
    EXPECT_NE(out.find("data-y-range=\"212 12\""), std::string::npos) << out;
    EXPECT_NE(out.find("<title>A &amp; B</title>"), std::string::npos) << out;
    EXPECT_NE(out.find(">1 &lt; 2</text>"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 7), "</svg>\n");
}

}  // namespace
}  // namespace rainex::report
