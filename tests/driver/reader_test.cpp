/*
 * Exercises the reading stage through read_inputs. read_with writes a gauge list into the scratch
 * folder and builds a RunContext whose console is a captured stream. It sets the list name,
 * diagnostic level and an optional period answer, then keeps any RunStop as a message instead of
 * letting it escape. Tests then inspect the RunTables it filled: seasons and their months, gauge
 * names and labels, year bounds and base, monthly values and codes, and the console and log text.
 * gauge_label and wide_layout are also checked on their own. ReadInputs tests each make a
 * ScratchDir so their files stay apart.
 */
#include "driver/reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "io/run_stop.h"
#include "scratch_dir.h"
#include "tests/support/text_lines.h"

namespace rainex {
namespace {

using testing::ScratchDir;

// The year index of a calendar year in the tables read.
int year(const RunTables& t, int calendar) { return calendar - t.IYBASE; }

// Each call gets a fresh RunTables, so cells never written keep their initial values, such as the
// code '@'.
struct Read {
    std::unique_ptr<RunTables> t = std::make_unique<RunTables>();
    std::string console;
    std::string stop;  // the message that ended the reading; empty when it went through
};

// Reads a gauge list written to GAUGES.LST in the scratch folder, as a run at level idiag would,
// after a period answer of no or of yes with the years first to last.
Read read_with(const std::string& list, int idiag = 0, int first = 0, int last = 0) {
    // The list must be on disk before gauge_list opens it below.
    ScratchDir::write("GAUGES.LST", list);
    Read r;
    std::ostringstream out;
    RunContext run(out);
    run.settings.FNAMES = padded("GAUGES.LST", 40);
    run.settings.IDIAG = idiag;
    // A first year of 0 stands for a no answer: ANS, IFYEAR and ILYEAR are then left at their
    // defaults.
    if (first != 0) {
        run.settings.ANS = 'Y';
        run.settings.IFYEAR = first;
        run.settings.ILYEAR = last;
    }
    // The printed log exists only from level 1 on; ReadsTheSeasonsAndBothRecordLayouts reads P.LOG
    // at level 1.
    if (idiag >= 1) run.printed.create("P.LOG");
    run.gauge_list.open("GAUGES.LST");
    // On a stop, the partly filled tables and the console text printed so far are kept for the
    // test to inspect.
    try {
        read_inputs(run, *r.t);
    } catch (const RunStop& stop) {
        r.stop = stop.what();
    }
    r.console = out.str();
    return r;
}

// The cases fix the label from the stem before the first dot. A stem of eight or more characters
// keeps its third to eighth, so ABCDEFGHIJ gives "  CDEFGH". A shorter stem is right-aligned whole
// in 8, so X123 gives four blanks then X123. No stem gives eight blanks.
TEST(GaugeLabel, ComesFromTheOwnNameBeforeItsFirstDot) {
    struct Case {
        const char* name;
        const char* label;
    } cases[] = {
        {"ABCDEFGH.DAT", "  CDEFGH"},
        {"ABCDEFGHIJ.DAT", "  CDEFGH"},
        {"ABCDEFG.DAT", " ABCDEFG"},
        {"X123.DAT", "    X123"},
        {"AB.X", "      AB"},
        {"A.B.C", "       A"},
        {"NODOT", "        "},
        {".HIDDEN", "        "},
        {"", "        "},
        // A name with a folder: the file's own name alone.
        {"./data/CARDIFF.RAN", " CARDIFF"},
        {"/abs/path/X123.DAT", "    X123"},
        {"data.v2/ABCDEFGHIJ.DAT", "  CDEFGH"},
        {"data.v2/NODOT", "        "},
        // Letters beyond ASCII count as one character each and are never cut; the label keeps
        // the whole characters that fit its 8 bytes.
        {"C\xC3\x84RDIFF.RAN", " C\xC3\x84RDIF"},                                    // CÄRDIFF
        {"A\xC3\x84\xC3\x96\xC3\x9C\xC3\x89XYZ.RAN", "  \xC3\x96\xC3\x9C\xC3\x89"},  // AÄÖÜÉXYZ
        {"\xC3\x84"
         "B.RAN",
         "     \xC3\x84"
         "B"},  // ÄB
    };
    for (const Case& c : cases) {
        // Names are passed padded to 40 characters, the width of a name in the list.
        EXPECT_EQ(view(gauge_label(padded(c.name, 40))), c.label) << c.name;
    }
}

// wide_layout also returns the header's field count through count, counting as countvarsonline
// does. An unclosed quote turns the rest of the line into one field, which is why a count of 1
// hides the marker.
TEST(LayoutMarker, ACapitalLStartingTheLastFieldMeansTheWideLayout) {
    struct Case {
        std::string header;
        bool wide;
        int count;
    } cases[] = {
        {"   0012345 1950 1990   1234.    L", true, 5},
        {"   0012345 1950 1990   1234.", false, 4},
        {"   0012345 1950 1990   1234. Long", true, 5},
        {"   0012345 1950 1990   1234. l", false, 5},
        {"   0012345 1950 1990   1234.L", false, 4},  // L joined to the value: last field "1234.L"
        // only the first 100 characters are looked at
        {padded("   0012345 1950 1990   1234.", 100) + " L", false, 4},
        {padded("   0012345 1950 1990   1234.", 99) + "L", true, 5},
        // A name opening a quote runs to the end of the line and hides the marker; a name that
        // closes its quote, or does not open one, leaves it.
        {"'S-HERTO  1950 1990    874.    L", false, 1},
        {"'S-HERT'  1950 1990    874.    L", true, 5},
        {"S-HERTO'  1950 1990    874.    L", true, 5},
    };
    for (const Case& c : cases) {
        // Starting count at -1 shows that every case overwrites it.
        std::int32_t count = -1;
        char chip = ' ';
        EXPECT_EQ(wide_layout(c.header, count, chip), c.wide) << c.header;
        EXPECT_EQ(count, c.count) << c.header;
    }
}

// The month counts 3, 1 and 2 run across two lines, and "2,3" shows a comma also separates the
// gauge and season counts. Season 3 takes 7 and 8; the 9 and 99 after them are never read.
TEST(ReadInputs, ReadsTheSeasonsAndBothRecordLayouts) {
    ScratchDir dir;
    ScratchDir::fixture("NARROW.DAT");
    ScratchDir::fixture("WIDE.DAT");
    // Columns past 40 of a name line are not part of the name.
    Read r = read_with(
        "2,3\n3 1\n2\n12 1 2\n6\n7 8 9 99\nNARROW.DAT\n" + padded("WIDE.DAT", 40) + "a remark\n",
        1);
    ASSERT_EQ(r.stop, "");
    const RunTables& t = *r.t;
    EXPECT_EQ(t.NG, 2);
    EXPECT_EQ(t.NSEAS, 3);
    EXPECT_EQ(t.MCZN(1), 3);
    EXPECT_EQ(t.MCZN(2), 1);
    EXPECT_EQ(t.MCZN(3), 2);
    EXPECT_EQ(t.LCZN(1, 1), 12);
    EXPECT_EQ(t.LCZN(1, 3), 2);
    EXPECT_EQ(t.LCZN(2, 1), 6);
    EXPECT_EQ(t.LCZN(3, 2), 8);
    EXPECT_EQ(t.LCZN(3, 3), 0);  // the rest of the line is not read
    EXPECT_EQ(t.NGAUGE(2), padded("WIDE.DAT", 40));
    EXPECT_EQ(view(t.LABEL(1)), "  NARROW");
    EXPECT_EQ(view(t.LABEL(2)), "    WIDE");
    // IYBASE lies one before the earliest year read, so year index 1 is 1950 and year(t, 1953) is
    // 4.
    EXPECT_EQ(t.IYMIN, 1950);
    EXPECT_EQ(t.IYMAX, 1953);
    EXPECT_EQ(t.IYBASE, 1949);  // the year index counts from the run period's first year
    // Each file prints its header's field count and the first character of its last field; the L
    // marks the wide file.
    EXPECT_EQ(r.console, " LCOUNT = 4 8\n LCOUNT = 5 L\n");
    // At level 1 the log lists each gauge's data file name after five blanks, padded to 40
    // columns.
    EXPECT_NE(ScratchDir::read("P.LOG").find("     " + padded("NARROW.DAT", 40) + "\n     " +
                                             t.NGAUGE(2) + "\n"),
              std::string::npos);

    // Narrow layout: 1950-1952 (the third record says 1960: its place makes it 1952).
    EXPECT_EQ(t.IDATA(year(t, 1950), 1, 1), 10);
    EXPECT_EQ(t.IDATA(year(t, 1950), 1, 4), 120);
    EXPECT_EQ(t.IDATA(year(t, 1951), 1, 2), 2);
    EXPECT_EQ(t.JCODE(year(t, 1951), 1, 2), '+');
    EXPECT_EQ(t.JCODE(year(t, 1951), 1, 4), '#');
    // A negative value is stored as read, with a blank code.
    EXPECT_EQ(t.IDATA(year(t, 1951), 1, 5), -9);
    EXPECT_EQ(t.JCODE(year(t, 1951), 1, 5), ' ');
    EXPECT_EQ(t.IDATA(year(t, 1952), 1, 12), 9);
    EXPECT_EQ(t.JCODE(year(t, 1952), 1, 12), '+');
    EXPECT_EQ(t.JCODE(year(t, 1953), 1, 1), '@');  // the line after the last year is never read
    // Wide layout: 1951-1953, values of five columns.
    EXPECT_EQ(t.IDATA(year(t, 1951), 2, 1), 12345);
    EXPECT_EQ(t.IDATA(year(t, 1952), 2, 12), 99999);
    EXPECT_EQ(t.JCODE(year(t, 1952), 2, 1), '@');
    EXPECT_EQ(t.IDATA(year(t, 1953), 2, 7), 27);
    EXPECT_EQ(t.JCODE(year(t, 1953), 2, 7), '*');
    EXPECT_EQ(t.JCODE(year(t, 1950), 2, 1), '@');
}

// A record shorter than its twelve months fills the missing months with 0 and a blank code.
// LATER.DAT starts in 1975, so it sets IYMAX, and gauge 2 keeps '@' for every year before it.
TEST(ReadInputs, ShortRecordsAndASpanOfOneYear) {
    ScratchDir dir;
    // A 39-character narrow record: months 6-12 read as 0 with a blank code.
    ScratchDir::write("SHORT.DAT",
                      "   0000001 1960 1960    100.\n"
                      "0000001  1960   10    0   35  120   99#\n"
                      "this line lies past the last year and is not read\n");
    ScratchDir::write("LATER.DAT", "   0000002 1975 1975      0.\n0000002  1975    1\n");
    Read r = read_with("2 1\n1\n1\nSHORT.DAT\nLATER.DAT\n");
    ASSERT_EQ(r.stop, "");
    const RunTables& t = *r.t;
    EXPECT_EQ(t.IDATA(year(t, 1960), 1, 5), 99);
    EXPECT_EQ(t.JCODE(year(t, 1960), 1, 5), '#');
    for (int m = 6; m <= 12; ++m) {
        EXPECT_EQ(t.IDATA(year(t, 1960), 1, m), 0);
        EXPECT_EQ(t.JCODE(year(t, 1960), 1, m), ' ');
    }
    EXPECT_EQ(t.JCODE(year(t, 1961), 1, 1), '@');
    EXPECT_EQ(t.IDATA(year(t, 1975), 2, 1), 1);
    // Indices 1 to 15 are 1960 to 1974, none of which LATER.DAT holds.
    for (int j = 1; j < year(t, 1975); ++j) EXPECT_EQ(t.JCODE(j, 2, 1), '@');
    EXPECT_EQ(t.IYMIN, 1960);
    EXPECT_EQ(t.IYMAX, 1975);
}

// Records of any years are read and checked; the tables hold the run period, counted from its
// first year, and the records outside it are left out.
TEST(ReadInputs, TheTablesHoldTheRunPeriodWhateverItsYears) {
    ScratchDir dir;
    ScratchDir::write(
        "OLD.DAT",
        "   0000001 1883 1885    100.\n"
        "0000001  1883    1    2    3    4    5    6    7    8    9   10   11   12\n"
        "0000001  1884   21   22   23   24   25   26   27   28   29   30   31   32\n"
        "0000001  1885   41   42   43   44   45   46   47   48   49   50   51   52M\n");
    ScratchDir::write(
        "LATE.DAT",
        "   0000002 2082 2082      0.\n"
        "0000002  2082   61   62   63   64   65   66   67   68   69   70   71   72\n");
    {
        Read r = read_with("2 1\n1\n1\nOLD.DAT\nLATE.DAT\n");
        ASSERT_EQ(r.stop, "");
        const RunTables& t = *r.t;
        EXPECT_EQ(t.IYBASE, 1882);
        EXPECT_EQ(t.IDATA(1, 1, 1), 1);
        EXPECT_EQ(t.IDATA(3, 1, 12), 52);
        EXPECT_EQ(t.JCODE(3, 1, 12), 'M');
        EXPECT_EQ(t.IDATA(200, 2, 12), 72);  // 2082, the 200th year
        EXPECT_EQ(t.JCODE(4, 1, 1), '@');
    }
    // A group wholly after 2100.
    ScratchDir::write(
        "FUTURE.DAT",
        "   0000003 2150 2151      0.\n"
        "0000003  2150    1    2    3    4    5    6    7    8    9   10   11   12\n"
        "0000003  2151   21   22   23   24   25   26   27   28   29   30   31   32\n");
    {
        Read r = read_with("1 1\n1\n1\nFUTURE.DAT\n");
        ASSERT_EQ(r.stop, "");
        EXPECT_EQ(r.t->IYMIN, 2150);
        EXPECT_EQ(r.t->IYBASE, 2149);
        EXPECT_EQ(r.t->IDATA(2, 1, 12), 32);
    }
    // A period answer of 1884 to 1890: 1883 is read and checked but not stored, nor is 2082.
    Read r = read_with("2 1\n1\n1\nOLD.DAT\nLATE.DAT\n", 0, 1884, 1890);
    ASSERT_EQ(r.stop, "");
    const RunTables& t = *r.t;
    EXPECT_EQ(t.IYBASE, 1883);
    EXPECT_EQ(t.IDATA(1, 1, 1), 21);
    EXPECT_EQ(t.IDATA(2, 1, 12), 52);
    for (int j = 3; j <= kMaxYears; ++j) {
        for (int g = 1; g <= 2; ++g) {
            EXPECT_EQ(t.IDATA(j, g, 1), 0);
            EXPECT_EQ(t.JCODE(j, g, 1), '@');
        }
    }
}

// B.DAT spans 1840-2050, 211 years, as does a period answer reaching outside the data. The message
// names the files, or the answer, that set each bound, and it suggests the 200 years ending at the
// last year, 2050 - 199 = 1851. The answer 1851-2050 passes with IYBASE 1850.
TEST(ReadInputs, ARunPeriodOfMoreThan200YearsStopsBeforeAnyValueIsStored) {
    ScratchDir dir;
    ScratchDir::write(
        "A.DAT", "   0000001 1850 1850      0.\n0000001  1850    1    2    3    4    5    6\n");
    // 211 records of blanks, read as 0 with a blank code.
    ScratchDir::write("B.DAT", "   0000002 1840 2050      0.\n" + std::string(211, '\n'));
    ScratchDir::write(
        "C.DAT", "   0000003 2050 2050      0.\n0000003  2050    1    2    3    4    5    6\n");
    const std::string list = "3 1\n1\n1\nA.DAT\nB.DAT\nC.DAT\n";
    struct Case {
        int first, last;  // the period answer; 0 for no
        std::string stop;
    } cases[] = {
        {0, 0,
         "The run period 1840 to 2050 holds 211 years, more than the 200 a run can patch (B.DAT "
         "starts in 1840; B.DAT and C.DAT end in 2050). Answer Y to PATCH ONLY A SPECIFIED PERIOD "
         "and give at most 200 years, such as 1851 to 2050; the run stops here."},
        {1800, 2050,
         "The run period 1840 to 2050 holds 211 years, more than the 200 a run can patch (B.DAT "
         "starts in 1840; B.DAT and C.DAT end in 2050). Answer Y to PATCH ONLY A SPECIFIED PERIOD "
         "and give at most 200 years, such as 1851 to 2050; the run stops here."},
        {1845, 2049,
         "The run period 1845 to 2049 holds 205 years, more than the 200 a run can patch (the "
         "first year to patch is 1845; the last year to patch is 2049). Answer Y to PATCH ONLY A "
         "SPECIFIED PERIOD and give at most 200 years, such as 1850 to 2049; the run stops here."},
        {1850, 2050,
         "The run period 1850 to 2050 holds 201 years, more than the 200 a run can patch (the "
         "first year to patch is 1850; B.DAT and C.DAT end in 2050). Answer Y to PATCH ONLY A "
         "SPECIFIED PERIOD "
         "and give at most 200 years, such as 1851 to 2050; the run stops here."},
        {1851, 2050, ""},
    };
    for (const Case& c : cases) {
        Read r = read_with(list, 0, c.first, c.last);
        EXPECT_EQ(r.stop, c.stop) << c.first;
        // Every file was read (its layout line shown) before the period was looked at.
        EXPECT_EQ(r.console, " LCOUNT = 4 0\n LCOUNT = 4 0\n LCOUNT = 4 0\n");
        if (c.stop.empty()) {
            EXPECT_EQ(r.t->IYBASE, 1850);
            // B.DAT's blank records store a blank code for 1851 at index 1; C.DAT's June 2050
            // lands at index 200.
            EXPECT_EQ(r.t->JCODE(1, 2, 1), ' ');
            EXPECT_EQ(r.t->IDATA(200, 3, 6), 6);
        } else {
            // A stop for the period leaves every cell of B.DAT's gauge at '@'.
            for (int j = 1; j <= kMaxYears; ++j) EXPECT_EQ(r.t->JCODE(j, 2, 1), '@') << j;
        }
    }
}

TEST(ReadInputs, AMissingDataFileShowsItsNameAndStops) {
    ScratchDir dir;
    ScratchDir::fixture("NARROW.DAT");
    Read r = read_with("2 1\n1\n1\nNARROW.DAT\nMISSING.DAT\n");
    EXPECT_EQ(r.stop, "CANNOT FIND THAT DATA FILE - TRY AGAIN");
    // The first file is read and shown before the missing one's padded name is printed.
    EXPECT_EQ(r.console, " LCOUNT = 4 8\n" + padded("MISSING.DAT", 40) + "\n");
}

TEST(ReadInputs, AFileEndingBeforeItsLastYearShowsItsHeaderAndStops) {
    ScratchDir dir;
    ScratchDir::write(
        "SHORTREC.DAT",
        "   0000003 1950 1953 1234.56\n"
        "0000003  1950   10    0   35  120   99    5    0    0   12   44   60    7\n"
        "0000003  1951   10    0   35  120   99    5    0    0   12   44   60    7\n");
    Read r = read_with("1 1\n1\n1\nSHORTREC.DAT\n");
    EXPECT_EQ(r.stop, " THE END OF A RAINFALL FILE WAS READ");
    // The header is echoed with the label taken from SHORTREC, which gives ORTREC, and with
    // 1234.56 shown as 1235.
    EXPECT_EQ(r.console, " LCOUNT = 4 1\n    ORTREC 1950 1953   1235.\n");
}

TEST(ReadInputs, FaultyInputStopsWithTheFileTheLineAndTheText) {
    const std::string good =
        "0000009  1950   10    0   35  120   99    5    0    0   12   44   60    7\n";
    struct Case {
        std::string list, data, message;
    } cases[] = {
        {"0 1\n1\n1\n", "", "GAUGES.LST, line 1: the number of gauges \"0\" is outside 1-10"},
        {"11 1\n1\n1\n", "", "GAUGES.LST, line 1: the number of gauges \"11\" is outside 1-10"},
        {"2 13\n", "", "GAUGES.LST, line 1: the number of seasons \"13\" is outside 1-12"},
        {"2\n0\n", "", "GAUGES.LST, line 2: the number of seasons \"0\" is outside 1-12"},
        {"1 2\n3 0\n", "",
         "GAUGES.LST, line 2: the number of months of season 2 \"0\" is outside 1-12"},
        {"1 2\n3\n13\n", "",
         "GAUGES.LST, line 3: the number of months of season 2 \"13\" is outside 1-12"},
        {"1 1\n3\n1 2 13\n", "", "GAUGES.LST, line 3: month 3 of season 1 \"13\" is outside 1-12"},
        {"1 1\n3\n1 2\n\n0\n", "", "GAUGES.LST, line 5: month 3 of season 1 \"0\" is outside 1-12"},
        {"1 1\n3\n1 two 3\n", "",
         "GAUGES.LST, line 3: \"two\" is not a whole number (reading the months of season 1)"},
        {"1 1\n3\n", "",
         "GAUGES.LST ended (after line 2) while the months of season 1 were being read"},
        {"", "",
         "GAUGES.LST ended (after line 0) while the numbers of gauges and seasons were "
         "being read"},
        {"2 1\n1\n1\nDATA.DAT\n", "   0000009 1950 1950\n" + good,
         "GAUGES.LST ended after line 4 where the data file name of gauge 2 of 2 was expected"},
        {"1 1\n1\n1\nDATA.DAT\n", "",
         "DATA.DAT, line 1: the data file is empty; a header line with its first and last year "
         "was expected"},
        {"1 1\n1\n1\nDATA.DAT\n", "   0000009  999 1950\n",
         "DATA.DAT, line 1: \"  999\" in columns 11-15 is not a four-digit year (the first year)"},
        {"1 1\n1\n1\nDATA.DAT\n", "   0000009 195010000\n",
         "DATA.DAT, line 1: \"10000\" in columns 16-20 is not a four-digit year (the last year)"},
        {"1 1\n1\n1\nDATA.DAT\n", "   0000009 1980 1975\n",
         "DATA.DAT, line 1: \" 1975\" in columns 16-20 is before the first year, 1980 (the last "
         "year)"},
        {"1 1\n1\n1\nDATA.DAT\n", "   0000009 19X0 1950\n",
         "DATA.DAT, line 1: \" 19X0\" in columns 11-15 is not a whole number (the first year)"},
        {"1 1\n1\n1\nDATA.DAT\n", "   0000009 1950 1950 abc\n",
         "DATA.DAT, line 1: \" abc\" in columns 21-28 is not a number (the header value)"},
        {"1 1\n1\n1\nDATA.DAT\n",
         "   0000009 1950 1951\n" + good +
             "0000009  1951   10    0   1a  120   99    5    0    0   12   44   60    7\n",
         "DATA.DAT, line 3: \"  1a\" in columns 25-28 is not a whole number (the value of month "
         "3)"},
        {"1 1\n1\n1\nDATA.DAT\n", "   0000009 1950 1950\n0000009  195O   10\n",
         "DATA.DAT, line 2: \" 195O\" in columns 9-13 is not a whole number (the year)"},
    };
    // Each case gets its own folder, and DATA.DAT is written even when empty so the empty-file
    // message can occur.
    for (const Case& c : cases) {
        ScratchDir dir;
        ScratchDir::write("DATA.DAT", c.data);
        Read r = read_with(c.list);
        EXPECT_EQ(r.stop, c.message) << c.list;
    }
}

// A folder named as a data file exists but cannot be opened, so the stop differs from the
// missing-file one.
TEST(ReadInputs, ADataFileThatCannotBeOpenedStops) {
    ScratchDir dir;
    std::filesystem::create_directory("FOLDER.DAT");
    Read r = read_with("1 1\n1\n1\nFOLDER.DAT\n", 1);
    EXPECT_EQ(r.stop, "ERROR OPENING THE INPUT FILE");
}

}  // namespace
}  // namespace rainex
