#include "driver/line_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/text_lines.h"

namespace rainex {
namespace {

TEST(Splitline, TakesTheFirstFieldAndMovesTheRestToTheFront) {
    std::string line = padded("   1950  1990 L", 30);
    std::string chip;
    splitline(line, chip);
    EXPECT_EQ(chip, padded("1950", 20));
    EXPECT_EQ(line, padded("  1990 L", 30));
    splitline(line, chip);
    splitline(line, chip);
    EXPECT_EQ(chip, padded("L", 20));
    EXPECT_EQ(line, std::string(30, ' '));
    splitline(line, chip);  // no field left: the chip is blank, the line as it was
    EXPECT_EQ(chip, std::string(20, ' '));
    EXPECT_EQ(line, std::string(30, ' '));
}

TEST(Splitline, ApostrophesQuoteBlanks) {
    struct Case {
        std::string line, chip, rest;
    } cases[] = {
        // the quote closes at the second apostrophe; the field runs on to the next blank
        {"'A B' C", "'A B'", " C     "},
        {"'A B'x C", "'A B'x", " C      "},
        // no closing apostrophe: the whole line is one field
        {"'A B C", "'A B C", "      "},
        // an apostrophe inside a field does not open a quote
        {"A'B C'", "A'B", " C'   "},
        {"  '' X", "''", " X    "},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        std::string chip;
        splitline(line, chip);
        EXPECT_EQ(chip, padded(c.chip, 20)) << c.line;
        EXPECT_EQ(line, c.rest) << c.line;
    }
}

TEST(Splitline, ALongFieldIsOneFieldCutTo20Characters) {
    std::string line = "ABCDEFGHIJKLMNOPQRSTUVWXY Z";
    std::string chip;
    splitline(line, chip);
    EXPECT_EQ(chip, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(line, padded(" Z", 27));
}

TEST(Countvarsonline, CountsFieldsAndReportsTheLastFieldsFirstCharacter) {
    struct Case {
        std::string line;
        int count;
        char chip;
    } cases[] = {
        {"   0012345   1950  1990     1234.    L   ", 5, 'L'},
        {"   0012345 1950 1990    1234.", 4, '1'},
        {"0012345 1950 1990 1234. Long-record", 5, 'L'},
        {"0012345 1950 1990 1234. lower", 5, 'l'},
        {"0012345 'Saint Helena' L", 3, 'L'},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", 1, 'A'},
        {"X\tY,Z", 1, 'X'},  // only blanks separate fields
    };
    for (const Case& c : cases) {
        std::string line = padded(c.line, 100);
        std::int32_t count = -1;
        char chip = '?';
        countvarsonline(line, count, chip);
        EXPECT_EQ(count, c.count) << c.line;
        EXPECT_EQ(chip, c.chip) << c.line;
        EXPECT_EQ(line, std::string(100, ' ')) << "the line is consumed";
    }
}

TEST(Countvarsonline, ABlankLineHasNoFieldAndKeepsTheChip) {
    std::string line(100, ' ');
    std::int32_t count = -1;
    char chip = 'Q';
    countvarsonline(line, count, chip);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(chip, 'Q');
}

}  // namespace
}  // namespace rainex
