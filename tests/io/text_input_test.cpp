#include "io/text_input.h"

#include <gtest/gtest.h>

#include <sstream>

#include "io/run_stop.h"

namespace rainex {
namespace {

TEST(FreeFormRead, ValuesRunOverLinesAndSurplusIsIgnored) {
    std::istringstream in("6 4\n3,3\n 3 3 99\n12 1 2\n\n");
    LineSource src(in, "GAUGES.LST");
    std::int32_t v[4] = {};
    read_ints(src, 2, v, "counts");
    EXPECT_EQ(v[0], 6);
    EXPECT_EQ(v[1], 4);
    read_ints(src, 4, v, "season lengths");
    EXPECT_EQ(v[2], 3);
    EXPECT_EQ(v[3], 3);
    EXPECT_EQ(src.line_number(), 3);
    read_ints(src, 0, v, "nothing");  // a read of no value still takes a line
    EXPECT_EQ(src.line_number(), 4);
}

TEST(FreeFormRead, FaultsNameTheFileLineAndText) {
    std::istringstream in("6 x4\n");
    LineSource src(in, "GAUGES.LST");
    std::int32_t v[2];
    try {
        read_ints(src, 2, v, "counts");
        FAIL();
    } catch (const RunStop& e) {
        EXPECT_STREQ(e.what(), "GAUGES.LST, line 1: \"x4\" is not a whole number (reading counts)");
    }
    std::istringstream empty("");
    LineSource src2(empty, "G");
    EXPECT_THROW(read_ints(src2, 1, v, "counts"), RunStop);
}

TEST(FixedFields, BlanksAreIgnoredAndShortRecordsArePadded) {
    std::string rec = "BRADFORD 1911   33   92  -25  1 2  ABC";
    std::int32_t v = -1;
    EXPECT_TRUE(read_int_field(field(rec, 15, 18), v));
    EXPECT_EQ(v, 33);
    EXPECT_TRUE(read_int_field(field(rec, 25, 28), v));
    EXPECT_EQ(v, -25);
    EXPECT_TRUE(read_int_field(field(rec, 30, 33), v));
    EXPECT_EQ(v, 12);
    EXPECT_TRUE(read_int_field(field(rec, 60, 63), v));
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(read_int_field(field(rec, 35, 38), v));
    EXPECT_EQ(char_at(rec, 19), ' ');
    EXPECT_EQ(char_at(rec, 200), ' ');
    float r = 0;
    EXPECT_TRUE(read_real_field("    874.", r));
    EXPECT_EQ(r, 874.0f);
    EXPECT_TRUE(read_real_field("     874", r));
    EXPECT_EQ(r, 874.0f);
    EXPECT_TRUE(read_real_field(" -1.5E2 ", r));
    EXPECT_EQ(r, -150.0f);
    EXPECT_TRUE(read_real_field(" -1.5E+2", r));
    EXPECT_EQ(r, -150.0f);
    // A second sign, even with blanks between (which the field ignores), is refused.
    for (const char* f : {"     --5", "     +-3", " - -12.5"}) {
        r = 7.0f;
        EXPECT_FALSE(read_real_field(f, r)) << f;
        EXPECT_EQ(r, 7.0f) << f;
    }
    EXPECT_FALSE(read_real_field("     inf", r));
    EXPECT_FALSE(read_real_field("   12a. ", r));
    // A sign stands only before the number or its exponent.
    EXPECT_TRUE(read_real_field(" -1.5E+2", r));
    EXPECT_EQ(r, -150.0f);
    for (const char* f : {"     --5", "    +-3", "  - -12.5", " 1.5E+-2", "   5-", "  1.5-E2"})
        EXPECT_FALSE(read_real_field(f, r)) << f;
}

TEST(LineSourceRead, LinesEndsAndVeryLongLines) {
    std::string text = "a\r\n\nlast";
    text.insert(0, std::string(LineSource::kMaxLineKept + 10, 'x') + "\n");
    std::istringstream in(text);
    LineSource src(in, "f");
    std::string line;
    ASSERT_TRUE(src.next(line));
    EXPECT_EQ(line.size(), LineSource::kMaxLineKept);  // the rest of the line is passed over
    ASSERT_TRUE(src.next(line));
    EXPECT_EQ(line, "a");  // a carriage return before the line end is dropped
    ASSERT_TRUE(src.next(line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(src.next(line));
    EXPECT_EQ(line, "last");  // a last line without a line end
    EXPECT_EQ(src.line_number(), 4);
    EXPECT_FALSE(src.next(line));
    EXPECT_FALSE(src.next(line));
}

TEST(ConsoleInput, EndOfInputStopsTheRun) {
    std::istringstream in("  \n 3 , 4\n");
    Console con(in);
    EXPECT_EQ(con.answer_int("the diagnostics level"), 3);
    EXPECT_THROW(con.answer_line("the label"), RunStop);
}

}  // namespace
}  // namespace rainex
