#include "plots/scatter.h"

#include <gtest/gtest.h>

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

// Points in a table of 40 rows by 3 columns: x, series 1, series 2.
struct Points {
    static constexpr int kRows = 40;
    float A[kRows * 3] = {};
    int N = 0;
    void add(float x, float y1, float y2) {
        A[N] = x;
        A[kRows + N] = y1;
        A[2 * kRows + N] = y2;
        ++N;
    }
    Table2<const float> table() const { return Table2<const float>(A, kRows, 3); }
};

struct Plot {
    std::string text;
    std::int32_t IFAULT = -777;
};

Plot plot(const Points& p, std::vector<std::int32_t> icy, int IX, int NL = 18, int NCH = 68,
          float ylo = 2.0f, float yhi = 1.0f, float xlo = 2.0f, float xhi = 1.0f, int N = -1,
          int NV = 3) {
    std::ostringstream out;
    Plot result;
    scatpl(p.table(), N < 0 ? p.N : N, NV,
           Table1<const std::int32_t>(icy.data(), static_cast<int>(icy.size())),
           static_cast<int>(icy.size()), IX, out, NL, NCH, ylo, yhi, xlo, xhi, result.IFAULT);
    result.text = out.str();
    return result;
}

// Two series against x, all three in 0..1, with cells hit twice, three times and ten times, and
// a cell that series 1 and series 2 share. The expected plot was laid out by hand: with both
// ranges 0..1 a column is worth 0.015 (column = x / 0.015 + 1.5, so x = 0.3 is column 21) and a
// row 0.06 (row index = y / 0.06 + 0.5, so y = 0.6 is row index 10, the row labelled 0.6).
Points crowded() {
    Points p;
    p.add(0.0f, 0.0f, 1.0f);                                // bottom left "*", top left "0"
    p.add(1.0f, 1.0f, 0.0f);                                // top right "*", bottom right "0"
    for (float y2 : {0.12f, 0.18f}) p.add(0.3f, 0.6f, y2);  // "2" at 0.6
    for (float y2 : {0.72f, 0.78f, 0.84f}) p.add(0.6f, 0.3f, y2);  // "3" at 0.3
    for (int n = 0; n < 10; ++n) p.add(0.9f, 0.9f, 0.48f);         // "9" twice
    p.add(0.45f, 0.42f, 0.42f);                                    // shared cell: "2"
    p.add(0.75f, 0.54f, 0.36f);
    return p;
}

TEST(Scatter, CompletePlotOfTwoSeries) {
    const Points p = crowded();
    std::ostringstream log;
    std::ostringstream printed;
    const std::int32_t icy[2] = {2, 3};
    splat(p.table(), p.N, 3, Table1<const std::int32_t>(icy, 2), 2, 1, log, printed);
    expect_same_lines(lines_of(log.str()), expected_lines("scatter_expected.txt"));
    EXPECT_EQ(printed.str(), "");

    const Plot direct = plot(p, {2, 3}, 1);
    EXPECT_EQ(direct.IFAULT, 0);  // all 38 points placed
    EXPECT_EQ(direct.text, log.str());

    // The console twin draws the same plot.
    std::ostringstream console;
    std::int32_t IFAULT = -777;
    scatsc(p.table(), p.N, 3, Table1<const std::int32_t>(icy, 2), 2, 1, 2.0f, 1.0f, 2.0f, 1.0f,
           IFAULT, console);
    EXPECT_EQ(IFAULT, 0);
    EXPECT_EQ(console.str(), log.str());
}

TEST(Scatter, CountsInACell) {
    struct Case {
        int hits;
        char shown;
    };
    for (const Case c :
         {Case{1, '*'}, Case{2, '2'}, Case{3, '3'}, Case{9, '9'}, Case{10, '9'}, Case{14, '9'}}) {
        Points p;
        p.add(0.0f, 0.0f, 0.0f);
        p.add(1.0f, 1.0f, 0.0f);
        for (int n = 0; n < c.hits; ++n) p.add(0.3f, 0.6f, 0.0f);
        const Plot got = plot(p, {2}, 1);
        ASSERT_EQ(got.IFAULT, 0);
        const auto lines = lines_of(got.text);
        ASSERT_EQ(lines.size(), 21u);
        // Row index 10 is line 8; buffer column 21 is line column 33.
        EXPECT_EQ(lines[7].substr(0, 12), "      0.6 -:");
        EXPECT_EQ(lines[7][32], c.shown) << c.hits << " hits";
    }
}

TEST(Scatter, SeriesSymbolsAndSharedCells) {
    // Series 1 to 5 at their own places show "*0+X/"; any two series in one cell show "2".
    float A[40 * 6] = {};
    const float xs[] = {0.0f, 1.0f, 0.15f, 0.3f, 0.45f};
    for (int i = 0; i < 5; ++i) {
        A[i] = xs[i];
        for (int k = 1; k <= 5; ++k) A[40 * k + i] = k - 1 == i ? 0.6f : (i == 0 ? 0.0f : 1.0f);
    }
    A[5] = 0.75f;  // a sixth point: series 2 and 4 share its cell, the rest at the corners
    for (int k = 1; k <= 5; ++k) A[40 * k + 5] = (k == 2 || k == 4) ? 0.3f : 1.0f;
    std::ostringstream out;
    std::int32_t IFAULT = -777;
    const std::int32_t icy[5] = {2, 3, 4, 5, 6};
    scatpl(Table2<const float>(A, 40, 6), 6, 6, Table1<const std::int32_t>(icy, 5), 5, 1, out, 18,
           68, 2.0f, 1.0f, 2.0f, 1.0f, IFAULT);
    EXPECT_EQ(IFAULT, 0);
    const auto lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 21u);
    const std::string& row06 = lines[7];
    // Buffer column K is line column 12 + K.
    EXPECT_EQ(row06[11 + 1], '*');   // x = 0: column 1
    EXPECT_EQ(row06[11 + 68], '0');  // x = 1: column 68
    EXPECT_EQ(row06[11 + 11], '+');
    EXPECT_EQ(row06[11 + 21], 'X');
    EXPECT_EQ(row06[11 + 31], '/');
    EXPECT_EQ(lines[12].substr(0, 12), "      0.3 -:");
    EXPECT_EQ(lines[12][11 + 51], '2');
}

TEST(Scatter, DegenerateHorizontalRangeIsWidenedToZero) {
    Points p;
    for (float y : {-1.0f, 0.5f, 2.0f}) p.add(2.0f, y, 0.0f);
    const Plot got = plot(p, {2}, 1);
    EXPECT_EQ(got.IFAULT, 0);
    const auto lines = lines_of(got.text);
    ASSERT_EQ(lines.size(), 21u);
    // 0..2 by 0.3 a tick: x = 2 is column 2 / 0.03 + 1.5 = 68, the last.
    EXPECT_EQ(lines[20],
              "           0.0       0.3       0.6       0.9       1.2       1.5"
              "       1.8  ");
    for (int row = 0; row < 18; ++row) {
        const std::string& line = lines[static_cast<std::size_t>(row)];
        ASSERT_EQ(line.size(), 80u);
        EXPECT_EQ(line.substr(12, 67), std::string(67, ' '));
    }
}

TEST(Scatter, PowerAndOffsetLines) {
    // Vertical data 1234500..1234515 need seven digits: labels (v - 1234500) / 1E5 + 2.345 with an
    // offset of 10 and a power 5. Horizontal data in the tens of millions: a power 7.
    Points p;
    p.add(12345678.0f, 1234500.0f, 0.0f);
    p.add(98765432.0f, 1234515.0f, 0.0f);
    const Plot got = plot(p, {2}, 1);
    EXPECT_EQ(got.IFAULT, 0);
    const auto lines = lines_of(got.text);
    ASSERT_EQ(lines.size(), 2u + 21u + 1u);
    EXPECT_EQ(lines[0], " TIMES 10**  5");
    EXPECT_EQ(lines[1], " OFFSET       10.");
    EXPECT_EQ(lines[2 + 2].substr(0, 12), "  2.34515 -:");
    EXPECT_EQ(lines[2 + 17].substr(0, 12), "  2.34500 -:");
    EXPECT_EQ(lines[2 + 20],
              "           0.0       1.5       3.0       4.5       6.0       7.5"
              "       9.0  ");
    EXPECT_EQ(lines[2 + 21], "               TIMES 10**  7");
}

TEST(Scatter, SizesAreClamped) {
    const Points p = crowded();
    struct Case {
        int NL, NCH;
        std::size_t rows, width;
    };
    for (const Case c :
         {Case{3, 5, 6, 11}, Case{46, 122, 45, 121}, Case{6, 11, 6, 11}, Case{45, 121, 45, 121}}) {
        const Plot got = plot(p, {2, 3}, 1, c.NL, c.NCH);
        EXPECT_LE(got.IFAULT, 0);
        const auto lines = lines_of(got.text);
        ASSERT_EQ(lines.size(), c.rows + 3);
        EXPECT_EQ(lines[c.rows], std::string(11, ' ') + ":" + std::string(c.width, '.'));
        for (std::size_t r = 0; r < c.rows; ++r) EXPECT_EQ(lines[r].size(), 12 + c.width);
        // A tick every 10 columns.
        EXPECT_EQ(lines[c.rows + 1].size(), 3 + 10 * ((c.width - 1) / 10 + 1));
    }
}

TEST(Scatter, PointsOffAGivenFrameAreLeftOutAndCounted) {
    Points p;
    p.add(0.5f, 0.5f, 0.0f);
    p.add(5.0f, 0.5f, 0.0f);   // right of the frame
    p.add(0.5f, -3.0f, 0.0f);  // below it
    p.add(-1.0E30f, 1.0E30f, 0.0f);
    p.add(NAN, 0.5f, 0.0f);
    p.add(0.5f, INFINITY, 0.0f);
    const Plot got = plot(p, {2}, 1, 18, 68, 0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(got.IFAULT, 1 - 6);
    const auto lines = lines_of(got.text);
    ASSERT_EQ(lines.size(), 21u);
    int marks = 0;
    for (std::size_t r = 0; r < 18; ++r) {
        for (char ch : lines[r].substr(12)) marks += ch != ' ';
    }
    EXPECT_EQ(marks, 1);

    // The engine's driver does not report points off the frame (here an x that is no number;
    // the range comes from the others).
    Points q;
    q.add(0.5f, 0.5f, 0.0f);
    q.add(0.7f, 0.2f, 0.0f);
    q.add(NAN, 0.5f, 0.0f);
    EXPECT_EQ(plot(q, {2}, 1).IFAULT, -1);
    std::ostringstream log;
    std::ostringstream printed;
    const std::int32_t icy[1] = {2};
    splat(q.table(), q.N, 3, Table1<const std::int32_t>(icy, 1), 1, 1, log, printed);
    EXPECT_EQ(printed.str(), "");
    EXPECT_EQ(lines_of(log.str()).size(), 21u);
}

TEST(Scatter, BadArgumentsWriteNothing) {
    const Points p = crowded();
    struct Case {
        int N, NV, IX;
        std::vector<std::int32_t> icy;
        std::int32_t code;
    };
    const Case cases[] = {
        {0, 3, 1, {2}, 1},
        {41, 3, 1, {2}, 1},  // more points than rows in the table
        {19, 1, 1, {2}, 2},
        {19, 4, 1, {2}, 2},  // more columns than the table has
        {19, 3, 4, {2}, 4},
        {19, 3, 1, {2, 2, 2, 2, 2, 2}, 8},
        {19, 3, 0, {2, 2, 2, 2, 2, 2}, 12},
        {0, 1, 0, {}, 15},
        {19, 3, 1, {2, 0}, 16},
        {19, 3, 1, {2, 3, 4}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "N " << c.N << " NV " << c.NV << " IX " << c.IX << " NCY " << c.icy.size());
        const Plot got = plot(p, c.icy, c.IX, 18, 68, 2.0f, 1.0f, 2.0f, 1.0f, c.N, c.NV);
        EXPECT_EQ(got.IFAULT, c.code);
        EXPECT_EQ(got.text, "");

        std::ostringstream log;
        std::ostringstream printed;
        splat(p.table(), c.N, c.NV,
              Table1<const std::int32_t>(c.icy.data(), static_cast<int>(c.icy.size())),
              static_cast<int>(c.icy.size()), c.IX, log, printed);
        EXPECT_EQ(log.str(), "");
        EXPECT_EQ(printed.str(), " IFAULT =" + std::to_string(c.code) + "\n");
    }
}

TEST(Scatter, AxisFailures) {
    // A range that cannot be scaled: nothing is written, and the code names the axis.
    struct Case {
        const char* what;
        float x1, y1, x2, y2;
        std::int32_t code;
    } cases[] = {
        {"vertical", 0.0f, 1.0f, 1.0f, INFINITY, 64},
        {"horizontal", NAN, 1.0f, 1.0f, 2.0f, 32},
    };
    for (const Case& c : cases) {
        Points p;
        p.add(c.x1, c.y1, 0.0f);
        p.add(c.x2, c.y2, 0.0f);
        const Plot got = plot(p, {2}, 1);
        EXPECT_EQ(got.IFAULT, c.code) << c.what;
        EXPECT_EQ(got.text, "") << c.what;
    }
}

}  // namespace
}  // namespace rainex
