#include "driver/patched_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "io/run_stop.h"
#include "tests/driver/scratch_dir.h"
#include "tests/support/labels.h"
#include "tests/support/text_lines.h"

namespace rainex {
namespace {

namespace fs = std::filesystem;

// One gauge, KLIP.TXT, over 1950-1951, with monthly statistics already formed.
std::unique_ptr<RunTables> klip() {
    auto t = std::make_unique<RunTables>();
    t->NG = 1;
    t->IYMIN = 51;
    t->IYMAX = 52;
    t->NYR = 2;
    t->NGAUGE(1) = padded("KLIP.TXT", 40);
    t->LABEL(1) = label_of("    KLIP");
    for (int m = 1; m <= 12; ++m) {
        t->IDATA(51, 1, m) = 10 * m;
        t->JCODE(51, 1, m) = ' ';
        t->IDATA(52, 1, m) = 5;
        t->JCODE(52, 1, m) = ' ';
        t->XM(1, m) = 10 * m;
        t->SD(1, m) = m == 3 ? 12345 : 0;
    }
    t->JCODE(51, 1, 3) = '@';
    t->JCODE(51, 1, 12) = '*';
    t->IDATA(52, 1, 6) = 12345;  // too wide for its four columns
    t->JCODE(52, 1, 6) = '+';
    return t;
}

TEST(AnnualFigures, TotalsYearCodesMeanAndDeviation) {
    auto t = klip();
    annual_figures(*t);
    EXPECT_EQ(t->ISUMA(51, 1), 780);
    EXPECT_EQ(t->ISUMA(52, 1), 55 + 12345);
    EXPECT_EQ(t->YCODE(51, 1), '*');
    EXPECT_EQ(t->YCODE(52, 1), '+');
    // (780 + 12400) / 2 = 6590; both totals lie 5810 from it.
    EXPECT_EQ(t->XM(1, 13), 6590);
    EXPECT_EQ(t->SD(1, 13), 5810);
    EXPECT_EQ(t->XSD(1), 2.0f * 5810.0f * 5810.0f);
}

TEST(AnnualFigures, YearCodeIsTheHighestOfBlankAtPlusStar) {
    struct Case {
        const char* codes;  // the twelve months' codes
        char year;
    } cases[] = {
        {"            ", ' '}, {"     Q  X  E", ' '}, {"   @        ", '@'}, {"Q@          ", '@'},
        {"  +    @    ", '+'}, {"@+Q         ", '+'}, {"@   *  +    ", '*'}, {"*          @", '*'},
    };
    for (const auto& c : cases) {
        auto t = klip();
        for (int m = 1; m <= 12; ++m) t->JCODE(51, 1, m) = c.codes[m - 1];
        annual_figures(*t);
        EXPECT_EQ(t->YCODE(51, 1), c.year) << "codes \"" << c.codes << "\"";
    }
}

TEST(AnnualFigures, MeanIsTruncatedAndTheSpreadTakenAboutIt) {
    struct Case {
        std::vector<std::int32_t> totals;
        std::int32_t mean, spread;
    } cases[] = {
        // 301 / 3 = 100.3 gives 100; deviations 0, 0, 1: 1 / 3, root 0.58. (A mean square
        // less the squared truncated mean, 30201 / 3 - 100^2 = 67, would say 8.)
        {{100, 100, 101}, 100, 0},
        // 200 / 3 = 66.7 gives 66; deviations 34, 34, -66: 6668 / 3 = 2222.7, root 47.1.
        {{100, 100, 0}, 66, 47},
        // Totals near 500000 over 100 years: a float mean square would lose the spread of 1.
        {[] {
             std::vector<std::int32_t> v(100, 500000);
             for (std::size_t k = 0; k < v.size(); k += 2) v[k] = 500002;
             return v;
         }(),
         500001, 1},
        // Constant totals: in float, 11 * 3014^2 / 11 comes out 1 below 3014^2; no spread.
        {std::vector<std::int32_t>(11, 3014), 3014, 0},
    };
    for (const auto& c : cases) {
        auto t = klip();
        t->NYR = static_cast<std::int32_t>(c.totals.size());
        t->IYMAX = t->IYMIN + t->NYR - 1;
        for (int y = t->IYMIN; y <= t->IYMAX; ++y) {
            for (int m = 1; m <= 12; ++m) t->IDATA(y, 1, m) = 0;
            t->IDATA(y, 1, 5) = c.totals[static_cast<std::size_t>(y - t->IYMIN)];
        }
        annual_figures(*t);
        EXPECT_EQ(t->XM(1, 13), c.mean) << c.totals.size() << " years from " << c.totals[0];
        EXPECT_EQ(t->SD(1, 13), c.spread) << c.totals.size() << " years from " << c.totals[0];
    }
}

TEST(PatchedFileName, StemOfTheOwnNameBeforeItsFirstPointCutToEightBesideTheDataFile) {
    const std::pair<const char*, const char*> cases[] = {
        {"ABCDEFGH.RAN", "ABCDEFGH.PAT"},
        {"KLIP.TXT", "KLIP.PAT"},
        {"AB.DAT", "AB.PAT"},
        {"ABCDEF.DAT", "ABCDEF.PAT"},
        {"GAUGEDATA9.DAT", "GAUGEDAT.PAT"},
        {"A.B.C", "A.PAT"},
        {"NODOT", "NODOT.PAT"},
        {"NODOTNAMELONG", "NODOTNAM.PAT"},
        // Beside a data file named with a folder, from the file's own name.
        {"./data/CARDIFF.RAN", "./data/CARDIFF.PAT"},
        {"/abs/path/GAUGEDATA9.DAT", "/abs/path/GAUGEDAT.PAT"},
        {"data.v2/CARDIFF", "data.v2/CARDIFF.PAT"},
        {"../up.one/KLIP.TXT", "../up.one/KLIP.PAT"},
        // Eight characters, not bytes: AÄÖÜÉXYZW.RAN
        {"A\xC3\x84\xC3\x96\xC3\x9C\xC3\x89XYZW.RAN", "A\xC3\x84\xC3\x96\xC3\x9C\xC3\x89XYZ.PAT"},
    };
    for (const auto& [data, pat] : cases) {
        EXPECT_EQ(patched_file_name(padded(data, 40)), pat) << data;
        EXPECT_EQ(patched_file_name(data), pat) << data;
    }
}

// The lines of a patched file, checked column by column against the file's layout.
TEST(PatchedFile, HeaderAndDataLinesStandInTheirColumns) {
    auto t = klip();
    t->IDATA(52, 1, 6) = 1234;  // every value fits the usual columns
    annual_figures(*t);
    RunSettings s;
    s.FTIME = padded("RUN OF 2024-05-01", 65);
    std::ostringstream out;
    write_patched_lines(out, *t, s, 1, padded("KLIP.PAT", 40));
    const auto lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], " OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX");
    EXPECT_EQ(lines[1], " THE CONTENTS OF THE FILE " + padded("KLIP.PAT", 40));
    EXPECT_EQ(lines[2], " AT DATE & TIME " + padded("RUN OF 2024-05-01", 65));
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], std::string(80, '-'));

    // Header record: label in 1-10, first year 11-15, last year 16-20, mean 21-28 with a point.
    // (780 + 1289) / 2 = 1034.5 gives 1034.
    EXPECT_EQ(lines[5], "      KLIP 1950 1951   1034.");

    // Data line, 82 characters: blank, label 2-9, year 10-14, blank, month m's value in
    // 16+5(m-1)..19+5(m-1) and its code in 20+5(m-1), total 76-81, year code 82.
    EXPECT_EQ(lines[6],
              "     KLIP 1950   10   20   30@  40   50   60   70   80   90  100  110  120*   780*");
    EXPECT_EQ(lines[7],
              "     KLIP 1951    5    5    5    5    5 1234+   5    5    5    5    5    5   1289+");

    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9],
              " AVERAGE        10   20   30   40   50   60   70   80   90  100  110  120   1034");
    EXPECT_EQ(lines[10], "");
    // Both totals lie about 254.5 from the mean.
    EXPECT_EQ(lines[11],
              " STD DEVN        0    012345    0    0    0    0    0    0    0    0    0    254");
}

// A month not estimated ("?") has no value: blanks and "?" in its columns, and its year has no
// total. The annual statistics are formed over the years with a total; a statistic formed over
// no year is shown the same way.
TEST(PatchedFile, AMonthNotEstimatedHasNoValueAndItsYearNoTotal) {
    auto t = klip();
    t->IDATA(52, 1, 6) = 1234;
    t->IDATA(52, 1, 4) = 0;
    t->JCODE(52, 1, 4) = '?';
    t->NOEST(52, 1, 4) = true;
    annual_figures(*t);
    EXPECT_EQ(t->YCODE(52, 1), '?');
    EXPECT_EQ(t->XM(1, 13), 780);  // 1950 alone
    EXPECT_EQ(t->SD(1, 13), 0);
    EXPECT_FALSE(t->NOSTAT(1, 13));
    EXPECT_FALSE(t->NOSTAT(1, 4));
    RunSettings s;
    std::ostringstream out;
    write_patched_lines(out, *t, s, 1, padded("KLIP.PAT", 40));
    auto lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[5], "      KLIP 1950 1951    780.");
    EXPECT_EQ(lines[7],
              "     KLIP 1951    5    5    5     ?   5 1234+   5    5    5    5    5    5       ?");
    EXPECT_EQ(lines[9],
              " AVERAGE        10   20   30   40   50   60   70   80   90  100  110  120    780");

    // April with a value in no year: its statistics, and the annual ones (no year has a
    // total), are not estimated either, in the header record too.
    t->JCODE(51, 1, 4) = '?';
    t->NOEST(51, 1, 4) = true;
    annual_figures(*t);
    EXPECT_TRUE(t->NOSTAT(1, 4));
    EXPECT_TRUE(t->NOSTAT(1, 13));
    out.str("");
    write_patched_lines(out, *t, s, 1, padded("KLIP.PAT", 40));
    lines = lines_of(out.str());
    EXPECT_EQ(lines[5], "      KLIP 1950 1951       ?");
    EXPECT_EQ(lines[6],
              "     KLIP 1950   10   20   30@    ?  50   60   70   80   90  100  110  120*      ?");
    EXPECT_EQ(lines[9],
              " AVERAGE        10   20   30    ?   50   60   70   80   90  100  110  120      ?");
    EXPECT_EQ(lines[11],
              " STD DEVN        0    012345    ?    0    0    0    0    0    0    0    0      ?");
    for (const auto& line : lines) EXPECT_EQ(line.find("0?"), std::string::npos) << line;
}

// A month read with the code "?" that a season estimated holds its value and keeps its code, as
// any other code: the year has its total and its code, and the statistics count it.
TEST(PatchedFile, AnEstimatedMonthReadWithTheCodeQuestionMarkKeepsValueAndCode) {
    auto t = klip();
    t->IDATA(52, 1, 6) = 1234;
    t->IDATA(52, 1, 4) = 7;
    t->JCODE(52, 1, 4) = '?';
    annual_figures(*t);
    EXPECT_EQ(t->ISUMA(52, 1), 5 * 10 + 1234 + 7);
    EXPECT_EQ(t->YCODE(52, 1), '+');
    EXPECT_FALSE(t->NOSTAT(1, 13));
    RunSettings s;
    std::ostringstream out;
    write_patched_lines(out, *t, s, 1, padded("KLIP.PAT", 40));
    const auto lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[7],
              "     KLIP 1951    5    5    5    7?   5 1234+   5    5    5    5    5    5   1291+");
}

// A record with a value too wide for the usual 4 columns (kept in the wide layout) is written
// with every month one column wider, so that no value is lost to a run of "*".
TEST(PatchedFile, AValueBeyondFourColumnsWidensTheRecordInsteadOfLosingIt) {
    auto t = klip();  // June 1951 holds 12345
    annual_figures(*t);
    RunSettings s;
    std::ostringstream out;
    write_patched_lines(out, *t, s, 1, padded("KLIP.PAT", 40));
    const auto lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[5], "      KLIP 1950 1951   6590.");
    // Blank, label 2-9, year 10-14, blank, month m in 16+6(m-1)..20+6(m-1) with its code in
    // 21+6(m-1), total 88-94, year code 95.
    EXPECT_EQ(lines[7],
              "     KLIP 1951     5     5     5     5     5 12345+    5     5     5     5     5"
              "     5   12400+");
    ASSERT_EQ(lines[6].size(), 95u);
    EXPECT_EQ(lines[6].substr(15 + 6 * 2, 6), "   30@");
    EXPECT_EQ(lines[6].substr(87, 8), "    780*");
    EXPECT_EQ(
        lines[9],
        " AVERAGE         10    20    30    40    50    60    70    80    90   100   110   120"
        "    6590");
    EXPECT_EQ(
        lines[11],
        " STD DEVN         0     0 12345     0     0     0     0     0     0     0     0     0"
        "    5810");
}

// Each test works in a scratch folder of its own, so the patched files land there.
class PatchedFilesRun : public ::testing::Test {
protected:
    static std::string read(const std::string& name) { return testing::ScratchDir::read(name); }
    // Two gauges: KLIP.TXT and a second gauge of the given data file name.
    static std::unique_ptr<RunTables> two_gauges(const char* second) {
        auto t = klip();
        t->NG = 2;
        t->NGAUGE(2) = padded(second, 40);
        t->LABEL(2) = label_of("  UGEDAT");
        return t;
    }
    testing::ScratchDir scratch_;
};

TEST_F(PatchedFilesRun, WritesOneFilePerGaugeAndEndsThereYouGo) {
    auto t = two_gauges("GAUGEDATA9.DAT");
    std::ofstream("KLIP.PAT") << "an older patched file\n";
    RunSettings s;
    s.IDIAG = 2;
    std::ostringstream console;
    patched_files(*t, s, console);
    EXPECT_EQ(console.str(), " Computation done - writing PATCHED values to " +
                                 padded("KLIP.PAT", 40) + "\n" +
                                 " Computation done - writing PATCHED values to " +
                                 padded("GAUGEDAT.PAT", 40) + "\nThere you go!\n");
    for (int g = 1; g <= 2; ++g) {
        const std::string name = g == 1 ? "KLIP.PAT" : "GAUGEDAT.PAT";
        std::ostringstream expected;
        write_patched_lines(expected, *t, s, g, padded(name, 40));
        EXPECT_EQ(read(name), expected.str()) << name;
    }
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(".")) files.push_back(e.path().filename().string());
    EXPECT_EQ(files.size(), 2u) << "no temporary file is left behind";
}

TEST_F(PatchedFilesRun, LevelsThreeAndFourWriteNoFile) {
    for (int level : {3, 4}) {
        auto t = klip();
        RunSettings s;
        s.IDIAG = level;
        std::ostringstream console;
        patched_files(*t, s, console);
        EXPECT_EQ(console.str(), "There you go!\n");
        EXPECT_FALSE(fs::exists("KLIP.PAT"));
        EXPECT_EQ(t->XM(1, 13), 0);
    }
}

TEST_F(PatchedFilesRun, AFileThatCannotBeWrittenEndsTheRunAndLeavesEveryFileAsItWas) {
    struct Case {
        const char* second;      // the second gauge's data file
        bool folder_in_the_way;  // a folder where its patched file would go
        const char* message;
    } cases[] = {
        {"nodir/AB.DAT", false,
         "The patched file \"nodir/AB.PAT\" of \"nodir/AB.DAT\" cannot be made in the folder "
         "\"nodir\" (No such file or directory); the run stops here."},
        {"AB.DAT", true,
         "The patched file \"AB.PAT\" of \"AB.DAT\" would replace the folder \"AB.PAT\": move "
         "or rename that folder; the run stops here."},
    };
    for (const Case& c : cases) {
        auto t = two_gauges(c.second);
        std::ofstream("KLIP.PAT") << "an older patched file\n";
        if (c.folder_in_the_way) fs::create_directory("AB.PAT");
        RunSettings s;
        std::ostringstream console;
        try {
            patched_files(*t, s, console);
            ADD_FAILURE() << "no stop for " << c.second;
        } catch (const RunStop& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // All or nothing: the first gauge's older file is as it was, and no temporary is left.
        EXPECT_EQ(read("KLIP.PAT"), "an older patched file\n") << c.second;
        EXPECT_EQ(console.str().find("There you go!"), std::string::npos);
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(".")) {
            files.push_back(e.path().filename().string());
        }
        EXPECT_EQ(files.size(), c.folder_in_the_way ? 2u : 1u) << c.second;
        fs::remove_all("AB.PAT");
    }
}

TEST_F(PatchedFilesRun, SharedOrDataFileNamesAreRefusedBeforeAnyFileIsWritten) {
    struct Case {
        const char* first;
        const char* second;
    } clashes[] = {
        {"KLIPSPRINKLE.TXT", "KLIPSPRINGER.DAT"},  // both KLIPSPRI.PAT
        {"KLIP.TXT", "KLIP.RAN"},                  // both KLIP.PAT
        {"KLIP.TXT", "KLIP.PAT"},                  // KLIP.PAT would replace a data file
    };
    // The run checks the names once, before any season is worked.
    for (const auto& [first, second] : clashes) {
        auto t = two_gauges(second);
        t->NGAUGE(1) = padded(first, 40);
        try {
            check_patched_file_names(*t);
            ADD_FAILURE() << "no stop for " << second;
        } catch (const RunStop& e) {
            EXPECT_NE(std::string(e.what()).find(second), std::string::npos) << e.what();
        }
        EXPECT_TRUE(fs::is_empty(".")) << second;
    }
}

}  // namespace
}  // namespace rainex
