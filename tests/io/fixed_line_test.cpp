#include "io/fixed_line.h"

#include <gtest/gtest.h>

#include <sstream>

#include "io/free_form.h"

namespace rainex {
namespace {

struct RealCase {
    double v;
    int w, d;
    const char* out;
};

TEST(FixedLine, RealsAreRoundedAndRightJustified) {
    const RealCase cases[] = {
        {40.0, 8, 0, "     40."},     {723.4, 8, 0, "    723."},  {0.3, 4, 0, "  0."},
        {0.5, 4, 0, "  1."},          {1.5, 4, 0, "  2."},         {2.5, 4, 0, "  3."},
        {-2.5, 4, 0, " -3."},         {12.345, 8, 3, "  12.345"},  {-1.25, 9, 2, "    -1.25"},
        {-1.255f, 9, 2, "    -1.25"},  // the float just below -1.255 rounds down
        {0.125, 5, 2, " 0.13"},       {0.5, 4, 3, ".500"},         {-0.5, 5, 3, "-.500"},
        {-0.001, 5, 2, "-0.00"},      {99999.0, 5, 0, "*****"},    {9999.0, 5, 0, "9999."},
        {-999.0, 7, 0, "  -999."},    {1e12, 8, 3, "********"},    {12.85, 10, 0, "       13."},
        {1.0 / 0.0, 6, 0, "******"},  {0.0 / 0.0, 9, 2, "*********"}, {0.0, 8, 3, "   0.000"},
    };
    for (const auto& c : cases) {
        char buf[64] = {};
        format_real(c.v, c.w, c.d, buf);
        EXPECT_EQ(std::string(buf, static_cast<std::size_t>(c.w)), c.out)
            << "value " << c.v << " F" << c.w << "." << c.d;
    }
}

TEST(FixedLine, IntegersAndTextAreRightJustified) {
    FixedLine l;
    l.i(5, 3).i(-12, 4).i(123456, 5).text("AB", 4).text("ABCDEF", 3).text("  x  ").ch('#');
    EXPECT_EQ(l.view(), "  5 -12*****  ABABC  x  #");
}

TEST(FixedLine, LinesEndWithALineBreakAndEmptyLinesCount) {
    std::ostringstream out;
    out << FixedLine().text(" OUTPUT FOR SEASON ").i(3, 2).text(" COMPRISING MONTHS").i(12, 3).i(1, 3);
    empty_lines(out, 2);
    EXPECT_EQ(out.str(), " OUTPUT FOR SEASON  3 COMPRISING MONTHS 12  1\n\n\n");
}

TEST(FreeForm, OneBlankThenTheItems) {
    std::ostringstream out;
    free_line(out, "LCOUNT = ", 5, ' ', 'L');
    free_line(out);
    free_line(out, "IFAULT = ", -12);
    free_line(out, "? ");
    EXPECT_EQ(out.str(), " LCOUNT = 5 L\n\n IFAULT = -12\n ? \n");
}

}  // namespace
}  // namespace rainex
