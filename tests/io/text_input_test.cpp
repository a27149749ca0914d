#include "io/text_input.h"

#include <gtest/gtest.h>

#include <sstream>

#include "io/fixed_line.h"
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
    const std::string rec = "BRADFORD 1911   33   92  -25  1 2  ABC";
    struct IntCase {
        int first, last;
        bool ok;
        std::int32_t value;
    } ints[] = {
        {15, 18, true, 33}, {25, 28, true, -25},
        {30, 33, true, 12},  // blanks inside the field are ignored
        {60, 63, true, 0},   // beyond the record: read as blanks, and all blank reads as 0
        {35, 38, false, 0},  // letters
    };
    for (const IntCase& c : ints) {
        std::int32_t v = -1;
        EXPECT_EQ(read_int_field(field(rec, c.first, c.last), v), c.ok) << c.first;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.first;
        }
    }
    EXPECT_EQ(char_at(rec, 19), ' ');
    EXPECT_EQ(char_at(rec, 200), ' ');

    struct RealCase {
        const char* text;
        bool ok;
        float value;  // what the field reads as; a refused field leaves the value as it was
    } reals[] = {
        {"    874.", true, 874.0f},
        {"     874", true, 874.0f},
        {" -1.5E2 ", true, -150.0f},
        {" -1.5E+2", true, -150.0f},
        // A sign stands only before the number or its exponent, and only once, even with
        // blanks between (which the field ignores).
        {"     --5", false, 7.0f},
        {"     +-3", false, 7.0f},
        {" - -12.5", false, 7.0f},
        {" 1.5E+-2", false, 7.0f},
        {"   5-", false, 7.0f},
        {"  1.5-E2", false, 7.0f},
        {"     inf", false, 7.0f},
        {"   12a. ", false, 7.0f},
    };
    for (const RealCase& c : reals) {
        float r = 7.0f;
        EXPECT_EQ(read_real_field(c.text, r), c.ok) << c.text;
        EXPECT_EQ(r, c.value) << c.text;
    }
}

// Text in UTF-8 is cut between characters and padded by characters; ASCII as before.
TEST(CharacterText, CutAndPaddedByCharactersNeverInsideOne) {
    struct Case {
        std::string text;
        std::size_t width;
        std::string fixed;  // fixed_text
        std::string right;  // FixedLine().text(text, width)
    } cases[] = {
        {"KLIP", 6, "KLIP  ", "  KLIP"},
        {"ABCDEFGH", 5, "ABCDE", "ABCDE"},
        {"A\xC3\x84\xC3\x96", 6, "A\xC3\x84\xC3\x96   ", "   A\xC3\x84\xC3\x96"},  // AÄÖ
        {"A\xC3\x84\xC3\x96", 2, "A\xC3\x84", "A\xC3\x84"},  // cut after Ä, not inside Ö
        {"\xE2\x82\xAC"
         "1",
         1, "\xE2\x82\xAC", "\xE2\x82\xAC"},  // the euro sign whole
        {"\xC3X", 3, "\xC3X ", " \xC3X"},     // a byte that begins no character counts as one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixed_text(c.text, c.width), c.fixed) << c.text;
        EXPECT_EQ(std::string(FixedLine().text(c.text, static_cast<int>(c.width)).view()), c.right)
            << c.text;
    }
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
    EXPECT_EQ(con.answer_int("the diagnostics level"), 3);  // an empty line waits for the next
    // The input ends before a line, before a number, and on empty lines before a number.
    const char* inputs[] = {"", "", "\n  \n"};
    for (int k = 0; k < 3; ++k) {
        std::istringstream rest(inputs[k]);
        Console ended(rest);
        try {
            if (k == 0) {
                ended.answer_line("the run label");
            } else {
                ended.answer_int("the run label");
            }
            ADD_FAILURE() << "no stop, case " << k;
        } catch (const RunStop& e) {
            EXPECT_STREQ(e.what(),
                         "The console input ended while waiting for the run label; the run "
                         "stops here.");
        }
    }
}

}  // namespace
}  // namespace rainex
