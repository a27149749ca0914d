/*
 * Tests the fixed-width output: format_real and format_int right-justify a number in a field of
 * given width and fill it with stars when it does not fit; FixedLine chains integer, text and
 * character fields into one line; empty_lines and free_line write blank lines and free-form items.
 * Reals are checked against listed cases and against reference_real, which rounds the exact
 * decimal expansion with halves away from zero. reference_field then cuts that to each width.
 * Random floats come from a fixed-seed generator, so every run checks the same values.
 */
#include "io/fixed_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "io/free_form.h"

namespace rainex {
namespace {

// One case: value v in a field w wide with d decimals, and the exact w characters expected.
struct RealCase {
    double v;
    int w, d;
    const char* out;
};

TEST(FixedLine, RealsAreRoundedAndRightJustified) {
    // 0.5, 1.5 and 2.5 round away from zero to 1., 2. and 3., not to even; ".500" shows the zero
    // before the point dropped so the number fits 4; infinity and NaN give stars.
    const RealCase cases[] = {
        {40.0, 8, 0, "     40."},
        {723.4, 8, 0, "    723."},
        {0.3, 4, 0, "  0."},
        {0.5, 4, 0, "  1."},
        {1.5, 4, 0, "  2."},
        {2.5, 4, 0, "  3."},
        {-2.5, 4, 0, " -3."},
        {12.345, 8, 3, "  12.345"},
        {-1.25, 9, 2, "    -1.25"},
        {-1.255f, 9, 2, "    -1.25"},  // the float just below -1.255 rounds down
        {0.125, 5, 2, " 0.13"},
        {0.5, 4, 3, ".500"},
        {-0.5, 5, 3, "-.500"},
        {-0.001, 5, 2, "-0.00"},
        {99999.0, 5, 0, "*****"},
        {9999.0, 5, 0, "9999."},
        {-999.0, 7, 0, "  -999."},
        {1e12, 8, 3, "********"},
        {12.85, 10, 0, "       13."},
        {1.0 / 0.0, 6, 0, "******"},
        {0.0 / 0.0, 9, 2, "*********"},
        {0.0, 8, 3, "   0.000"},
    };
    for (const auto& c : cases) {
        char buf[64] = {};
        format_real(c.v, c.w, c.d, buf);
        // Only the first w characters are compared, so nothing past the field is checked.
        EXPECT_EQ(std::string(buf, static_cast<std::size_t>(c.w)), c.out)
            << "value " << c.v << " F" << c.w << "." << c.d;
    }
}

// The layout's rounding worked out from the exact decimal expansion of the value (every value
// here has fewer than 80 decimals), halves away from zero, laid out 40 wide.
std::string reference_real(double v, int d) {
    char exact[160];
    // The value is at most about 1e14, so its 15 whole digits, the point and 80 decimals fit the
    // 160 bytes.
    std::snprintf(exact, sizeof exact, "%.80f", std::fabs(v));
    std::string digits;
    std::size_t point = 0;
    for (const char* p = exact; *p; ++p) {
        if (*p == '.') {
            // point counts the digits before the decimal point, so digits holds whole and fraction
            // digits run together.
            point = digits.size();
        } else {
            digits += *p;
        }
    }
    std::string kept = digits.substr(0, point + static_cast<std::size_t>(d));
    // The expansion is exact, so a 5 here followed by zeros is a true half and goes up. The sign
    // is added afterwards, so this is away from zero. Example: 2.5 with d=0 gives digits "25…",
    // point 1, kept "2", next '5', result "3".
    if (digits[point + static_cast<std::size_t>(d)] >= '5') {  // half or more: up
        int k = static_cast<int>(kept.size()) - 1;
        // Trailing 9s carry. Example: 9.96 with d=1 gives kept "99" and next '6'. Both digits
        // become 0, k falls below 0, so "100" with point 2 reads "10.0".
        while (k >= 0 && kept[static_cast<std::size_t>(k)] == '9')
            kept[static_cast<std::size_t>(k--)] = '0';
        if (k < 0) {
            kept.insert(kept.begin(), '1');
            ++point;
        } else {
            ++kept[static_cast<std::size_t>(k)];
        }
    }
    std::string whole = kept.substr(0, point);
    while (whole.size() > 1 && whole[0] == '0') whole.erase(0, 1);
    // The minus comes from v itself: -0.0 gets none, while -0.001 at d=2 reads "-0.00" as the
    // table expects.
    std::string text = (v < 0 ? "-" : "") + whole + "." + kept.substr(point);
    return std::string(40 - text.size(), ' ') + text;
}

TEST(FixedLine, RealsOfEveryScaleRoundAsTheirExactValue) {
    // Floats of every magnitude from 1e-6 to 1e14, their neighbours, and exact halves at each
    // number of decimals (the fast way serves up to 4 decimals, the general way beyond).
    std::vector<double> values = {0.0,      -0.0,   0.5,     1.5,      2.5,  0.125,
                                  0.375,    1.0625, 2.00005, 999999.5, 1e14, 123456789012.25,
                                  0.000005, 0.00015};
    // The exponent runs from -20 to 46. The 23 bits of state>>9 over 2^23 give a mantissa in [1,
    // 2), so each f is an exact float. Odd n are negative.
    std::uint32_t state = 12345;
    for (int n = 0; n < 20000; ++n) {
        state = state * 1664525u + 1013904223u;
        const int exponent = static_cast<int>(state % 67u) - 20;  // 2^-20 .. 2^46
        state = state * 1664525u + 1013904223u;
        const float mantissa = 1.0f + static_cast<float>(state >> 9) / 8388608.0f;
        const float f = std::ldexp(mantissa, exponent) * ((n & 1) != 0 ? -1.0f : 1.0f);
        values.push_back(f);
        // The float next toward zero checks values just below a rounding edge.
        values.push_back(std::nextafter(f, 0.0f));
        // A value with a 5 just past a few decimals, exact in binary.
        values.push_back(std::ldexp(std::floor(std::ldexp(static_cast<double>(f), 4)) + 0.5, -4));
    }
    for (double v : values) {
        for (int d = 0; d <= 6; ++d) {
            char buf[64] = {};
            format_real(v, 40, d, buf);
            ASSERT_EQ(std::string(buf, 40), reference_real(v, d)) << "value " << v << " d " << d;
        }
    }
}

// A field of any width from the 40-wide reference: the zero before the point goes when the
// number would not fit with it, and a number that does not fit is stars.
std::string reference_field(double v, int w, int d) {
    std::string text = reference_real(v, d);
    text.erase(0, text.find_first_not_of(' '));
    // zero is where the leading digit stands, after a minus if any.
    const std::size_t zero = text[0] == '-' ? 1 : 0;
    // The zero goes only for decimals and only when too wide. Example: -0.5 with w=5 and d=3 gives
    // "-0.500" (6 characters), cut to "-.500".
    if (d > 0 && static_cast<int>(text.size()) > w && text.compare(zero, 2, "0.") == 0)
        text.erase(zero, 1);
    if (static_cast<int>(text.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
}

TEST(FixedLine, FieldsOfEveryWidthKeepTheLayoutRules) {
    // 5e-324, the smallest double, rounds to zero at every d.
    std::vector<double> values = {0.0,     -0.0,   0.004,    -0.004,    0.005,      -0.5,
                                  0.99996, 9.9996, -9.99996, 123.4567,  99999.5,    -12345.678,
                                  1e14,    5e-324, 0.09999,  -0.000049, 1234567.891};
    std::uint32_t state = 777;
    for (int n = 0; n < 3000; ++n) {
        state = state * 1664525u + 1013904223u;
        const int exponent = static_cast<int>(state % 40u) - 16;  // 2^-16 .. 2^23
        state = state * 1664525u + 1013904223u;
        const float mantissa = 1.0f + static_cast<float>(state >> 9) / 8388608.0f;
        values.push_back(std::ldexp(mantissa, exponent) * ((n & 1) != 0 ? -1.0f : 1.0f));
    }
    for (double v : values) {
        for (int d = 0; d <= 6; ++d) {
            for (int w = 1; w <= 14; ++w) {
                char buf[64] = {};
                format_real(v, w, d, buf);
                ASSERT_EQ(std::string(buf, static_cast<std::size_t>(w)), reference_field(v, w, d))
                    << "value " << v << " F" << w << "." << d;
            }
        }
    }
    // INT64_MIN has 20 characters, so every integer fits at w=21 and narrower widths show stars.
    const std::int64_t integers[] = {0,
                                     7,
                                     -7,
                                     42,
                                     -100,
                                     99999,
                                     100000,
                                     -99999,
                                     123456789,
                                     -2147483648LL,
                                     INT64_MAX,
                                     INT64_MIN,
                                     1000000000000000000LL};
    for (std::int64_t v : integers) {
        const std::string text = std::to_string(v);
        for (int w = 1; w <= 21; ++w) {
            char buf[64] = {};
            format_int(v, w, buf);
            const std::string want =
                static_cast<int>(text.size()) > w
                    ? std::string(static_cast<std::size_t>(w), '*')
                    : std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
            ASSERT_EQ(std::string(buf, static_cast<std::size_t>(w)), want) << v << " I" << w;
        }
    }
}

TEST(FixedLine, IntegersAndTextAreRightJustified) {
    FixedLine l;
    // 123456 overflows 5 places as stars; "AB" is right-justified in 4; "ABCDEF" keeps its first
    // 3; text without a width goes as it stands.
    l.i(5, 3).i(-12, 4).i(123456, 5).text("AB", 4).text("ABCDEF", 3).text("  x  ").ch('#');
    EXPECT_EQ(l.view(), "  5 -12*****  ABABC  x  #");
}

TEST(FixedLine, LinesEndWithALineBreakAndEmptyLinesCount) {
    std::ostringstream out;
    out << FixedLine()
               .text(" OUTPUT FOR SEASON ")
               .i(3, 2)
               .text(" COMPRISING MONTHS")
               .i(12, 3)
               .i(1, 3);
    // The line ends with its own break, then 2 empty lines: three newlines in all.
    empty_lines(out, 2);
    EXPECT_EQ(out.str(), " OUTPUT FOR SEASON  3 COMPRISING MONTHS 12  1\n\n\n");
}

TEST(FreeForm, OneBlankThenTheItems) {
    std::ostringstream out;
    // One blank starts the line and the items follow with no space between, so spacing comes from
    // the items; with no items the line is empty.
    free_line(out, "LCOUNT = ", 5, ' ', 'L');
    free_line(out);
    free_line(out, "IFAULT = ", -12);
    free_line(out, "? ");
    EXPECT_EQ(out.str(), " LCOUNT = 5 L\n\n IFAULT = -12\n ? \n");
}

}  // namespace
}  // namespace rainex
