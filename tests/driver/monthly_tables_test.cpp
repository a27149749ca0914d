/*
 * Checks the text that month_table and outlier_totals write to a stream from a RunTables. Each
 * test fills a fresh RunTables with a gauge count, year indices, labels, monthly values, codes and
 * statistics, calls the writer, and compares the printed lines exactly. The expected lines fix the
 * layout: a year field, then per gauge a value right-aligned in 7 columns followed by its
 * one-character code, and statistics right-aligned in 8. In the expected rows, year index 51
 * prints as 1950 and index 101 as 2000.
 */
#include "driver/monthly_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/labels.h"
#include "tests/support/text_lines.h"

namespace rainex {
namespace {

// Right-aligns v in a field of w characters, so callers keep w at least as wide as the number;
// right(30, 8) gives six blanks then "30".
std::string right(int v, std::size_t w) {
    const std::string s = std::to_string(v);
    return std::string(w - s.size(), ' ') + s;
}

TEST(MonthTable, LaysOutValuesCodesAndStatisticsOfTheMonth) {
    auto t = std::make_unique<RunTables>();
    t->NG = 2;
    t->IYMIN = 51;  // 1950
    t->IYMAX = 52;  // 1951
    t->NYR = 2;
    t->LABEL(1) = label_of("    AB12");
    t->LABEL(2) = label_of("  CDEFGH");
    t->IDATA(51, 1, 3) = 12;
    t->JCODE(51, 1, 3) = ' ';
    t->IDATA(52, 1, 3) = 0;  // JCODE stays "@"
    t->IDATA(51, 2, 3) = 1234;
    t->JCODE(51, 2, 3) = '*';
    t->IDATA(52, 2, 3) = 5;
    t->JCODE(52, 2, 3) = 'Q';
    t->XM(1, 3) = 6;
    t->XM(2, 3) = 619;
    t->SD(1, 3) = 6;
    t->SD(2, 3) = 614;
    std::ostringstream out;
    month_table(out, *t, 3);

    // Three blank lines and the indented title open the table. Each gauge then takes 8 columns: "
    // 1950" is followed by "     12" and its blank code, then "   1234" and "*". The statistics
    // rows use the same 8 columns with no code, as "       6".
    const std::vector<std::string> expected = {
        "",
        "",
        "",
        std::string(58, ' ') + " OUTPUT FOR MONTH  3",
        "",
        "",
        " The PATCHED data for month :  3",
        "",
        " YEAR     AB12  CDEFGH",
        //   year|value  c|value  c
        " 1950     12    1234*",
        " 1951      0@      5Q",
        "",
        " AVE       6     619",
        "",
        " SDV       6     614",
        "",
    };
    EXPECT_EQ(lines_of(out.str()), expected);
}

// With NOEST set, a row shows seven blanks where the value would be, then the code. With NOSTAT
// set, the AVE and SDV columns show blanks and "?". SDV of gauge 1 prints 0 because SD was never
// set.
TEST(MonthTable, AMonthNotEstimatedShowsBlanksAndItsCode) {
    auto t = std::make_unique<RunTables>();
    t->NG = 2;
    t->IYMIN = 51;
    t->IYMAX = 52;
    t->NYR = 2;
    t->LABEL(1) = label_of("    AB12");
    t->LABEL(2) = label_of("  CDEFGH");
    for (int y = 51; y <= 52; ++y) {
        t->IDATA(y, 1, 3) = 7;
        t->JCODE(y, 1, 3) = ' ';
        t->JCODE(y, 2, 3) = '?';
        t->NOEST(y, 2, 3) = true;
    }
    t->XM(1, 3) = 7;
    t->NOSTAT(2, 3) = true;
    std::ostringstream out;
    month_table(out, *t, 3);
    const auto lines = lines_of(out.str());
    // Sixteen lines in all: indices 9 and 10 are the two year rows, 12 is AVE and 14 is SDV.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[9], " 1950      7        ?");
    EXPECT_EQ(lines[10], " 1951      7        ?");
    EXPECT_EQ(lines[12], " AVE       7       ?");
    EXPECT_EQ(lines[14], " SDV       0       ?");

    // A month read with the code "?" and estimated is shown with its value and its code.
    t->NOEST(52, 2, 3) = false;
    t->IDATA(52, 2, 3) = 12;
    out.str("");
    month_table(out, *t, 3);
    EXPECT_EQ(lines_of(out.str())[10], " 1951      7      12?");
}

// Nine gauges fill a line and an empty line follows; a tenth goes on a continuation line that
// begins with 5 blanks.
TEST(MonthTable, NineAndTenGaugesEndTheLineAfterTheNinth) {
    // 8 gauges fit on one line, 9 fill it exactly, and 10 need a continuation line.
    for (int NG : {8, 9, 10}) {
        auto t = std::make_unique<RunTables>();
        t->NG = NG;
        t->IYMIN = t->IYMAX = 101;  // 2000
        t->NYR = 1;
        for (int g = 1; g <= NG; ++g) {
            t->LABEL(g) = label_of("   GAUGE");
            // The label's last character becomes g % 10, so gauge 10 ends in '0'.
            t->LABEL(g)[7] = static_cast<char>('0' + g % 10);
            t->IDATA(101, g, 7) = g;
            t->XM(g, 7) = 10 * g;
            t->SD(g, 7) = 100 * g;
        }
        std::ostringstream out;
        month_table(out, *t, 7);
        const auto lines = lines_of(out.str());

        std::vector<std::string> body;  // the lines from the heading to the SDV line
        std::string heading = " YEAR ", row = " 2000", ave = " AVE", sdv = " SDV";
        // Continuation lines start with five blanks, the width of " 2000".
        std::string heading2 = "     ", row2 = "     ", ave2 = "     ", sdv2 = "     ";
        for (int g = 1; g <= NG; ++g) {
            const std::string digit(1, static_cast<char>('0' + g % 10));
            (g <= 9 ? heading : heading2) += "   GAUG" + digit;
            (g <= 9 ? row : row2) += right(g, 7) + "@";
            (g <= 9 ? ave : ave2) += right(10 * g, 8);
            (g <= 9 ? sdv : sdv2) += right(100 * g, 8);
        }
        // After each filled line, 9 gauges add an empty line, 10 gauges add the continuation line,
        // and 8 gauges add nothing.
        auto add = [&](const std::string& first, const std::string& second) {
            body.push_back(first);
            if (NG == 9) body.push_back("");
            if (NG == 10) body.push_back(second);
        };
        add(heading, heading2);
        add(row, row2);
        body.push_back("");
        add(ave, ave2);
        body.push_back("");
        add(sdv, sdv2);

        // Eight lines come before the heading, then the body, then one trailing blank line.
        ASSERT_EQ(lines.size(), 8 + body.size() + 1) << NG << " gauges";
        for (std::size_t n = 0; n < body.size(); ++n)
            EXPECT_EQ(lines[8 + n], body[n]) << NG << " gauges, line " << 9 + n;
        EXPECT_EQ(lines.back(), "");
    }
}

// Each gauge takes 8 columns on both lines: the label, then its count right-aligned in 5 columns
// and followed by 3 blanks.
TEST(OutlierTotals, CountsStandInFiveColumnsUnderTheirLabels) {
    auto t = std::make_unique<RunTables>();
    t->NG = 3;
    t->LABEL(1) = label_of("    AB12");
    t->LABEL(2) = label_of("  CDEFGH");
    t->LABEL(3) = label_of("       X");
    t->JCOUNT(1) = 3;
    t->JCOUNT(2) = 0;
    t->JCOUNT(3) = 12;
    std::ostringstream out;
    outlier_totals(out, *t);
    EXPECT_EQ(out.str(),
              " The total number of outliers found in the prescreening\n"
              "    AB12  CDEFGH       X\n"
              "    3       0      12   \n");
}

// Unlike month_table, ten gauges stay on one 80-column line. The unset labels print as blanks, and
// gauge 10's count of 1000 fills the last 8 columns.
TEST(OutlierTotals, TenGaugesShareOneLine) {
    auto t = std::make_unique<RunTables>();
    t->NG = 10;
    for (int g = 1; g <= 10; ++g) t->JCOUNT(g) = 100 * g;
    std::ostringstream out;
    outlier_totals(out, *t);
    const auto lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], std::string(80, ' '));
    EXPECT_EQ(lines[2].size(), 80u);
    EXPECT_EQ(lines[2].substr(72), " 1000   ");
}

}  // namespace
}  // namespace rainex
