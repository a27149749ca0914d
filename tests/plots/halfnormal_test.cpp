#include "plots/halfnormal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/text_lines.h"

namespace rainex {
namespace {

std::vector<std::string> expected_lines(const std::string& name) {
    return file_lines(std::string(RAINEX_TEST_DATA) + "/" + name);
}

struct Plot {
    std::string text;
    std::int32_t IFAULT = -777;
};

Plot log_plot(const std::vector<float>& obs, int NW = 66, int NH = 18, int N = -1) {
    std::ostringstream out;
    char IOUT[200];
    Plot p;
    hnplot(out, NW, NH, Table1<const float>(obs.data(), static_cast<int>(obs.size())),
           N < 0 ? static_cast<int>(obs.size()) : N, IOUT, p.IFAULT);
    p.text = out.str();
    return p;
}

struct Outputs {
    std::ostringstream console, printed, plotted;
};

void run_hanplt(Outputs& run, const std::vector<float>& obs, int level, int N = -1) {
    Sinks sinks{run.console, run.printed, run.plotted};
    hanplt(sinks, Table1<const float>(obs.data(), static_cast<int>(obs.size())),
           N < 0 ? static_cast<int>(obs.size()) : N, level);
}

// Seven values; with 18 rows of 0.2 (top 3.6) they fall on rows 1, 3 (two), 9, 14 and 17, and
// the smallest on the bottom axis row. Their columns, from the largest down, are those of the
// normal deviates of 1 - (k - 0.5) / 14 at 66 / 3.719 columns a unit: 33, 23, 17, 13, 9, 6, 3.
// The expected plot was laid out by hand from these positions.
const std::vector<float> kSeven = {0.1f, 0.5f, 1.1f, 2.0f, 3.25f, 3.3f, 3.6f};

TEST(HalfNormal, CompletePlot) {
    const Plot p = log_plot(kSeven);
    EXPECT_EQ(p.IFAULT, 0);
    expect_same_lines(lines_of(p.text), expected_lines("halfnormal_expected.txt"));
}

TEST(HalfNormal, LevelFourDrawsOnTheConsoleWithPlus) {
    Outputs run;
    run_hanplt(run, kSeven, 4);
    std::string log = run.plotted.str();
    EXPECT_EQ(log, log_plot(kSeven).text);
    EXPECT_EQ(run.printed.str(), "");
    std::replace(log.begin(), log.end(), '*', '+');
    EXPECT_EQ(run.console.str(), log);

    char IOUT[200];
    std::int32_t IFAULT = -777;
    std::ostringstream console;
    sknplt(console, Table1<const float>(kSeven.data(), 7), 7, IOUT, IFAULT);
    EXPECT_EQ(IFAULT, 0);
    EXPECT_EQ(console.str(), log);

    for (int level : {2, 3}) {
        Outputs quiet;
        run_hanplt(quiet, kSeven, level);
        EXPECT_EQ(quiet.console.str(), "");
        EXPECT_EQ(quiet.plotted.str(), log_plot(kSeven).text);
    }
}

TEST(HalfNormal, BadArgumentsWriteNothing) {
    std::vector<float> many(2401);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<float>(i);
    struct Case {
        std::vector<float> obs;
        int NW, NH, N;
        std::int32_t code;
    };
    const Case cases[] = {
        {{1.0f}, 66, 18, -1, 1},
        {many, 66, 18, -1, 1},
        {kSeven, 66, 18, 8, 1},  // more values than the vector holds
        {kSeven, 39, 18, -1, 1},
        {kSeven, 201, 18, -1, 1},
        {kSeven, 66, 14, -1, 1},
        {{1.0f, 2.0f, 1.5f, 3.0f}, 66, 18, -1, 2},
        {{1.0f, NAN, 3.0f}, 66, 18, -1, 2},
        {{-0.5f, 2.0f}, 66, 18, -1, 3},
        {{0.0f, 1000000.0f}, 66, 18, -1, 3},
        {{1.0f, 2.0f, 1.5f, -3.0f}, 66, 18, -1, 2},  // order is checked before sign
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "N " << c.obs.size() << " NW " << c.NW << " NH " << c.NH);
        const Plot p = log_plot(c.obs, c.NW, c.NH, c.N);
        EXPECT_EQ(p.IFAULT, c.code);
        EXPECT_EQ(p.text, "");
    }
    // The largest value accepted.
    EXPECT_EQ(log_plot({0.0f, 999999.0f}).IFAULT, 0);
    EXPECT_EQ(lines_of(log_plot({0.0f, 999999.0f}).text)[0].substr(0, 13), " 999999.0000.");
}

TEST(HalfNormal, FaultLinesOfTheDriver) {
    const std::vector<float> one = {1.0f};
    Outputs below;
    run_hanplt(below, one, 2);
    EXPECT_EQ(below.console.str(), " IFAULT = 1\n");
    EXPECT_EQ(below.printed.str(), "");
    EXPECT_EQ(below.plotted.str(), "");

    Outputs four;
    run_hanplt(four, {3.0f, 2.0f}, 4);
    EXPECT_EQ(four.console.str(), " IFAULT = 2\n");
    EXPECT_EQ(four.printed.str(), " IFAULT = 2\n");
    EXPECT_EQ(four.plotted.str(), "");
}

TEST(HalfNormal, AllValuesZero) {
    const Plot p = log_plot(std::vector<float>(5, 0.0f));
    EXPECT_EQ(p.IFAULT, 0);
    const auto lines = lines_of(p.text);
    ASSERT_EQ(lines.size(), 21u);
    // Every value on row 1 (the level there is 0), at the columns of the deviates of 0.95,
    // 0.85, 0.75, 0.65 and 0.55: 30, 19, 13, 8 and 3.
    std::string row1 = "      0.0000." + std::string(66, ' ');
    for (int k : {30, 19, 13, 8, 3}) row1[12 + static_cast<std::size_t>(k)] = '*';
    EXPECT_EQ(lines[0], row1);
    for (int r = 2; r <= 18; ++r) {
        EXPECT_EQ(lines[static_cast<std::size_t>(r - 1)],
                  r == 10 ? "      0.0000." : "            .")
            << "row " << r;
    }
    EXPECT_EQ(lines[18], "      0.0000" + std::string(66, '.'));
}

TEST(HalfNormal, RowsBelowTheLastValueAreStillWritten) {
    // Values close together at the top all fall on row 1.
    const Plot p = log_plot({9.9995f, 9.9996f, 9.9998f, 10.0f});
    EXPECT_EQ(p.IFAULT, 0);
    const auto lines = lines_of(p.text);
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0].size(), 13u + 66u);
    EXPECT_EQ(lines[9], "      5.0000.");
    for (int r : {2, 3, 9, 11, 18})
        EXPECT_EQ(lines[static_cast<std::size_t>(r - 1)], "            .");
    EXPECT_EQ(lines[18], "      0.0000" + std::string(66, '.'));
}

TEST(HalfNormal, ScaleRows) {
    struct Case {
        int NW;
        std::vector<int> ticks;
    };
    // Ticks at z / 3.719 of the width for 50, 60, 70, 80, 90, 95, 98, 99 and 99.9 per cent.
    const Case cases[] = {{66, {1, 5, 10, 16, 24, 30, 37, 42, 56}},
                          {40, {1, 4, 7, 10, 15, 19, 23, 26, 34}},
                          {200, {1, 15, 29, 46, 70, 89, 111, 126, 167}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.NW);
        std::vector<float> obs = {0.5f, 1.0f, 2.0f};
        const Plot p = log_plot(obs, c.NW, 18);
        ASSERT_EQ(p.IFAULT, 0);
        const auto lines = lines_of(p.text);
        ASSERT_EQ(lines.size(), 21u);
        std::string tick_row(12 + static_cast<std::size_t>(c.NW), ' ');
        std::string label_row = tick_row;
        const char* labels[] = {"50", "60", "70", "80", "90", "95", "98", "99", "99.9"};
        for (std::size_t t = 0; t < 9; ++t) {
            const std::size_t col = 11 + static_cast<std::size_t>(c.ticks[t]);  // column 12 + k
            tick_row[col] = '.';
            label_row.replace(col, std::string(labels[t]).size(), labels[t]);
        }
        EXPECT_EQ(lines[19], tick_row);
        EXPECT_EQ(lines[20], label_row);
    }
}

TEST(HalfNormal, EverySeasonSizeIsDrawn) {
    // A full season matrix: 2400 values 0.00, 0.01, ..., 23.99. The largest alone is on row 1;
    // its plotting position 1 - 0.25/2400 has the deviate 3.705, column 67 of a 66-wide plot,
    // and it is drawn in the last column. The next, at 1 - 0.75/2400 (deviate 3.42), stands
    // inside, in column 62: the rightmost point of row 2.
    std::vector<float> obs(2400);
    for (std::size_t i = 0; i < obs.size(); ++i) obs[i] = static_cast<float>(i) / 100.0f;
    Outputs run;
    run_hanplt(run, obs, 4);
    EXPECT_EQ(run.console.str().find("IFAULT"), std::string::npos);
    EXPECT_EQ(run.printed.str(), "");
    const auto lines = lines_of(run.plotted.str());
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0], "     23.9900." + std::string(65, ' ') + "*");
    EXPECT_EQ(lines[1].rfind('*'), 12u + 62u);
    for (const std::string& line : lines) EXPECT_LE(line.size(), 12u + 1u + 66u);
    std::string console = run.plotted.str();
    std::replace(console.begin(), console.end(), '*', '+');
    EXPECT_EQ(run.console.str(), console);

    // Just past the old limit, the same holds.
    obs.resize(1251);
    const Plot p = log_plot(obs);
    EXPECT_EQ(p.IFAULT, 0);
    EXPECT_EQ(lines_of(p.text).size(), 21u);
}

TEST(HalfNormal, SmallestValuesOnTheBottomRowOneColumnLeft) {
    // 0.01 is below 0.999 of a row step (10 / 18), so it goes on the bottom axis row.
    const Plot p = log_plot({0.01f, 10.0f});
    ASSERT_EQ(p.IFAULT, 0);
    const auto lines = lines_of(p.text);
    // Positions 0.875 and 0.625: deviates 1.1503 and 0.3186, columns 21 and 7.
    EXPECT_EQ(lines[0].find('*'), 12u + 21u);
    EXPECT_EQ(lines[18].find('*'), 11u + 7u);
}

}  // namespace
}  // namespace rainex
