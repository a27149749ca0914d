#include "import/csv_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../driver/scratch_dir.h"
#include "driver/run.h"
#include "io/run_stop.h"

namespace rainex {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

const fs::path kData = RAINEX_TEST_DATA;
const fs::path kPennine = kData / ".." / ".." / "data" / "ukpennine";

std::string read_file(const fs::path& p) { return ScratchDir::read(p.string()); }

std::set<std::string> files_here() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
    return names;
}

ImportSettings settings_for(std::vector<std::string> csv, std::string seasons = "quarters") {
    ImportSettings s;
    s.csv_files = std::move(csv);
    s.seasons = *parse_seasons(seasons);
    return s;
}

// The console and the patched files of a level-0 run over the whole span.
std::string run_here() {
    std::istringstream answers("GAUGES.LST\nround trip\n0\nN\n");
    std::ostringstream console;
    const int status = run(answers, console);
    std::string all = console.str() + "status " + std::to_string(status) + "\n";
    for (const std::string& name : files_here())
        if (name.size() > 4 && name.substr(name.size() - 4) == ".PAT")
            all += "== " + name + "\n" + ScratchDir::read(name);
    return all;
}

// Every shape gives back the hand-written data files byte for byte, and the same run.
TEST(Import, EveryShapeGivesTheHandWrittenFilesAndTheSameRun) {
    const std::vector<std::string> stations = {"SHEFFLD", "WADDINGT", "RINGWAY"};
    std::string hand_run;
    {
        ScratchDir dir;
        for (const std::string& s : stations) fs::copy_file(kPennine / (s + ".RAN"), s + ".RAN");
        ScratchDir::write("GAUGES.LST",
                          "3 4\n3 3 3 3\n12 1 2\n3 4 5\n6 7 8\n9 10 11\nSHEFFLD.RAN\n"
                          "WADDINGT.RAN\nRINGWAY.RAN\n");
        hand_run = run_here();
        ASSERT_NE(hand_run.find("There you go!"), std::string::npos) << hand_run;
    }
    const std::vector<std::vector<std::string>> shapes = {
        {"pennine_long.csv"},
        {"pennine_dates.csv"},
        {"SHEFFLD.csv", "WADDINGT.csv", "RINGWAY.csv"},
    };
    for (const auto& shape : shapes) {
        ScratchDir dir;
        for (const std::string& f : shape) fs::copy_file(kData / f, f);
        std::ostringstream report;
        import_csv(settings_for(shape), report);
        EXPECT_EQ(report.str(),
                  " Wrote SHEFFLD.DAT: station SHEFFLD, 1883-2020, narrow layout, 1 month missing "
                  "(code M)\n"
                  " Wrote WADDINGT.DAT: station WADDINGT, 1947-2020, narrow layout, 0 months "
                  "missing (code M)\n"
                  " Wrote RINGWAY.DAT: station RINGWAY, 1961-2004, narrow layout, 2 months "
                  "missing (code M)\n"
                  " Wrote GAUGES.LST: 3 gauges, 4 seasons: 12 1 2 / 3 4 5 / 6 7 8 / 9 10 11\n")
            << shape[0];
        EXPECT_EQ(ScratchDir::read("GAUGES.LST"),
                  "3 4\n3 3 3 3\n12 1 2\n3 4 5\n6 7 8\n9 10 11\nSHEFFLD.DAT\nWADDINGT.DAT\n"
                  "RINGWAY.DAT\n");
        for (const std::string& s : stations)
            EXPECT_EQ(ScratchDir::read(s + ".DAT"), read_file(kPennine / (s + ".RAN")))
                << shape[0] << " " << s;
        EXPECT_EQ(run_here(), hand_run) << shape[0];
    }
}

// Months the CSV leaves out, whole years left out, decimals, codes and values of five digits.
TEST(Import, GapsBecomeMissingRecordsAndLargeValuesTheWideLayout) {
    ScratchDir dir;
    ScratchDir::write("gaps.csv",
                      "station,year,month,value,code\n"
                      "Dale Head,1990,3,12.5,\n"       // rounds up to 13
                      "Dale Head,1990,4,12.49,\n"      // rounds down to 12
                      "Dale Head,1990,5,,\n"           // no value: M
                      "Dale Head,1993,12,0.5,+\n"      // a code of the file kept
                      "\"Wet, Fell\",1990,1,10250,\n"  // five digits: the wide layout
                      "\"Wet, Fell\",1990,2,NA,E\n");  // no value with its own code
    std::ostringstream report;
    import_csv(settings_for({"gaps.csv"}, "months"), report);
    EXPECT_EQ(ScratchDir::read("DALEHEAD.DAT"),
              "DALEHEAD   1990 1993      0.\n"
              "DALEHEAD 1990    0M   0M  13   12    0M   0M   0M   0M   0M   0M   0M   0M\n"
              "DALEHEAD 1991    0M   0M   0M   0M   0M   0M   0M   0M   0M   0M   0M   0M\n"
              "DALEHEAD 1992    0M   0M   0M   0M   0M   0M   0M   0M   0M   0M   0M   0M\n"
              "DALEHEAD 1993    0M   0M   0M   0M   0M   0M   0M   0M   0M   0M   0M   1+\n");
    EXPECT_EQ(ScratchDir::read("WETFELL.DAT"),
              "WETFELL    1990 1990      0.    L\n"
              "WETFELL  1990 10250     0E    0M    0M    0M    0M    0M    0M    0M    0M    0M"
              "    0M\n");
    EXPECT_EQ(ScratchDir::read("GAUGES.LST"),
              "2 12\n1 1 1 1 1 1 1 1 1 1 1 1\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n"
              "DALEHEAD.DAT\nWETFELL.DAT\n");
    EXPECT_NE(report.str().find("DALEHEAD.DAT: station Dale Head, 1990-1993, narrow layout, 45 "
                                "months missing (code M)"),
              std::string::npos)
        << report.str();
}

TEST(Import, BadCsvIsOneMessageNamingTheFileTheLineAndTheTextAndWritesNothing) {
    const std::string head = "station,year,month,value\n";
    std::string eleven = head;
    for (int k = 1; k <= 11; ++k) eleven += "S" + std::to_string(k) + ",1990,1,5\n";
    struct Case {
        std::string text;         // of in.csv
        std::string message;      // the message, without "; nothing was written."
        std::string before = {};  // when not empty, b.csv, read before in.csv
    } cases[] = {
        {head + "A,1990,1,5\nA,1990,2,abc\n",
         "in.csv, line 3: \"A,1990,2,abc\": the value \"abc\" is not a number"},
        {head + "A,1990,13,5\n",
         "in.csv, line 2: \"A,1990,13,5\": the month \"13\" is not a month 1-12"},
        {head + "A,90,1,5\n",
         "in.csv, line 2: \"A,90,1,5\": the year \"90\" is not a four-digit year"},
        {head + "A,1990,1,5\nB,1990,1,5\nA,1990,1,6\n",
         "in.csv, line 4: \"A,1990,1,6\": A 1990 month 1 is given twice (also on line 2)"},
        {head + "A,1990,1,-3\n",
         "in.csv, line 2: \"A,1990,1,-3\": a negative value; rainfall is 0 or more (leave the cell "
         "empty or write NA for a month with no value)"},
        {head + "A,1990,1,100000\n",
         "in.csv, line 2: \"A,1990,1,100000\": the value \"100000\" is beyond the 99999 a data "
         "file "
         "can hold"},
        {head + "A,1990,1,5,x\n",
         "in.csv, line 2: \"A,1990,1,5,x\": the line has 5 fields where the first line names 4"},
        {head + ",1990,1,5\n", "in.csv, line 2: \",1990,1,5\": the station is empty"},
        {"station,year,month,value,code\nA,1990,1,5,MM\n",
         "in.csv, line 2: \"A,1990,1,5,MM\": the code \"MM\" is more than one character"},
        {"station,date,value\nA,1990-1,5\n",
         "in.csv, line 2: \"A,1990-1,5\": the date \"1990-1\" is not a month such as 1961-01 or "
         "1961-01-01"},
        {"station,date,value\nA,1990-02-32,5\n",
         "in.csv, line 2: \"A,1990-02-32,5\": the date \"1990-02-32\" is not a month such as "
         "1961-01 or 1961-01-01"},
        {"site,when,mm\nA,1990-01,5\n",
         "in.csv, line 1: \"site,when,mm\": the first line must name the columns: "
         "station,year,month,value (and an optional code), or station,date,value, or "
         "year,jan,feb,...,dec for the file of one station"},
        {"station,year,month,date,value\nA,1990,1,1990-01,5\n",
         "in.csv, line 1: \"station,year,month,date,value\": a long CSV gives either year and "
         "month columns or a date column"},
        {"station,year,Year,month,value\n",
         "in.csv, line 1: \"station,year,Year,month,value\": the column \"Year\" is named twice"},
        {head, "in.csv, line 1: the file has no line of rainfall after its first line"},
        {"",
         "in.csv: the file holds no line; the first line must name the columns: "
         "station,year,month,value (and an optional code), or station,date,value, or "
         "year,jan,feb,...,dec for the file of one station"},
        {head + "A,1990,1,5\n\"B,1990,1,5\n",
         "in.csv, line 3: a quoted field is not closed before the end of the file"},
        {head + "A,19\"9\"0,1,5\n",
         "in.csv, line 2: \"A,19\"9\"0,1,5\" is not a well-formed CSV line (error parsing data "
         "while strict checking enabled)"},
        {head + "Old Hall,1800,1,5\nOld Hall,2000,12,5\nOld Hall,2000,1,5\n",
         "in.csv, line 3: station \"Old Hall\" runs from 1800 to 2000, 201 years; a station may "
         "have at most 200 years"},
        {eleven + "S12,1990,1,5\n",
         "in.csv, line 12: \"S11,1990,1,5\": the station \"S11\" is the 11th; a gauge group has "
         "at most 10 stations: import them in groups of at most 10"},
        // Ten stations in the other file, one more here.
        {head + "A,1990,1,5\n",
         "in.csv, line 2: \"A,1990,1,5\": the station \"A\" is the 11th; a "
         "gauge group has at most 10 stations: import them in groups of "
         "at most 10",
         eleven.substr(0, eleven.rfind("S11"))},
        // A value given twice in two files names both.
        {head + "B,1990,1,5\nA,1990,2,6\n",
         "in.csv, line 3: \"A,1990,2,6\": A 1990 month 2 is given twice (also in b.csv, "
         "line 3)",
         head + "A,1990,1,5\nA,1990,2,5\n"},
        // Bare carriage returns, alone or mixed with other line ends, count one line each.
        {"station,year,month,value\rA,1990,1,5\r\rA,1990,2,abc\r",
         "in.csv, line 4: \"A,1990,2,abc\": the value \"abc\" is not a number"},
        {"station,year,month,value\r\nA,1990,1,5\r\n\rA,1990,2,5\n\n\r\nA,1990,3,abc\r",
         "in.csv, line 7: \"A,1990,3,abc\": the value \"abc\" is not a number"},
        {head + "A,1990,1,5\r\"B\rC\",1990,1,5\rA,1990,1,x\r",
         "in.csv, line 5: \"A,1990,1,x\": A 1990 month 1 is given twice (also on line 2)"},
        {head + "A,1990,1,1e\n",
         "in.csv, line 2: \"A,1990,1,1e\": the value \"1e\" is not a number"},
        {head + "A,1990,1,1e5\n",
         "in.csv, line 2: \"A,1990,1,1e5\": the value \"1e5\" is beyond the 99999 a data file can "
         "hold"},
        // A name of letters no data file name can take.
        {head + "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0,1990,1,5\n",
         "in.csv, line 2: the station \"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\" has no "
         "letter of the Latin alphabet or digit to name its data file (a data file is named in "
         "A-Z and 0-9, and letters of other scripts are not transliterated): give it a name with "
         "Latin letters"},
        // Names that are not UTF-8 are read as Latin-1 in messages.
        {head + "\xC5l,1990,1,5\nAL,1990,1,5\n",
         "The stations \"\xC3\x85l\" and \"AL\" would both be written to AL.DAT (a data file is "
         "named by the first 8 letters and digits of its station); rename one of them"},
        {head + "Ash Gill,1990,1,5\nASHGILL,1990,1,5\n",
         "The stations \"Ash Gill\" and \"ASHGILL\" would both be written to ASHGILL.DAT (a data "
         "file is named by the first 8 letters and digits of its station); rename one of them"},
        {head + "---,1990,1,5\n",
         "in.csv, line 2: the station \"---\" has no letter or digit to name its data file"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ScratchDir::write("in.csv", c.text);
        std::vector<std::string> csv = {"in.csv"};
        if (!c.before.empty()) {
            ScratchDir::write("b.csv", c.before);
            csv.insert(csv.begin(), "b.csv");
        }
        std::ostringstream report;
        try {
            import_csv(settings_for(csv), report);
            ADD_FAILURE() << "imported: " << c.text;
        } catch (const RunStop& stop) {
            EXPECT_EQ(std::string(stop.what()), c.message + "; nothing was written.");
            EXPECT_EQ(stop.status(), 1);
        }
        EXPECT_EQ(files_here(), std::set<std::string>(csv.begin(), csv.end())) << c.message;
        EXPECT_EQ(report.str(), "");
    }
}

TEST(Import, NeverReplacesAnInputAndReplacesOtherFilesOnlyWhenAsked) {
    ScratchDir dir;
    ScratchDir::write("A.csv",
                      "year,jan,feb,mar,apr,may,jun,jul,aug,sep,oct,nov,dec\n"
                      "1990,1,2,3,4,5,6,7,8,9,10,11,12\n");
    ScratchDir::write("A.DAT", "kept\n");
    std::ostringstream report;
    ImportSettings s = settings_for({"A.csv"});
    EXPECT_THROW(
        {
            try {
                import_csv(s, report);
            } catch (const RunStop& stop) {
                EXPECT_EQ(std::string(stop.what()),
                          "A.DAT already exists (give --replace to replace it); nothing was "
                          "written.");
                throw;
            }
        },
        RunStop);
    EXPECT_EQ(ScratchDir::read("A.DAT"), "kept\n");
    EXPECT_FALSE(fs::exists("GAUGES.LST"));

    s.replace = true;
    s.gauge_list = "A.csv";
    EXPECT_THROW(import_csv(s, report), RunStop);
    EXPECT_EQ(ScratchDir::read("A.DAT"), "kept\n");

    fs::create_directory("FOLDER");
    s.gauge_list = "FOLDER";
    EXPECT_THROW(import_csv(s, report), RunStop);
    EXPECT_EQ(ScratchDir::read("A.DAT"), "kept\n");

    s.gauge_list = "GAUGES.LST";
    import_csv(s, report);
    EXPECT_EQ(ScratchDir::read("A.DAT"),
              "A          1990 1990     78.\n"
              "A        1990    1    2    3    4    5    6    7    8    9   10   11   12 \n");
    EXPECT_EQ(files_here(), (std::set<std::string>{"A.csv", "A.DAT", "FOLDER", "GAUGES.LST"}));
}

// Value cells: decimals round half up; an exponent moves the point.
TEST(Import, ValuesAreReadAsNumbersWithOrWithoutAnExponent) {
    struct Case {
        const char* cell;
        bool decimal_comma;
        int mm;  // -1: refused, -2: no value
    } cases[] = {
        {"12", false, 12},         {"12.5", false, 13},
        {"12.49", false, 12},      {"+3", false, 3},
        {"1e-05", false, 0},       {"1.2E+02", false, 120},
        {"1.25e1", false, 13},     {"5E0", false, 5},
        {"0.000049e5", false, 5},  {"9.99994e4", false, 99999},
        {"9.99995e4", false, -1},  {"99999.5", false, -1},
        {"1e99999999", false, -1}, {"1e-99999999", false, 0},
        {"0e9", false, 0},         {"1,5e1", true, 15},
        {"1,5e1", false, -1},      {"1e", false, -1},
        {"e5", false, -1},         {"1e+", false, -1},
        {"1.5e1.0", false, -1},    {"1e5e5", false, -1},
        {"-1e2", false, -1},       {"inf", false, -1},
        {"NA", false, -2},         {"", false, -2},
        {".5", false, 1},
    };
    for (const Case& c : cases) {
        std::int32_t mm = -7;
        bool missing = false;
        std::string why;
        const bool ok = read_rainfall(c.cell, c.decimal_comma, mm, missing, why);
        const int got = !ok ? -1 : missing ? -2 : mm;
        EXPECT_EQ(got, c.mm) << c.cell << " " << why;
    }
}

// Letters with marks lose them in the data file name; other scripts give no letter.
TEST(Import, DataFileNamesTransliterateLatinLetters) {
    struct Case {
        const char* station;
        const char* file;
    } cases[] = {
        {"\xC3\x85l", "AL.DAT"},
        {"\xC5l", "AL.DAT"},  // Latin-1
        {"Llanfair Pwllgwyngyll", "LLANFAIR.DAT"},
        {"\xC3\x86r\xC3\xB8sk\xC3\xB8"
         "bing",
         "AEROSKOB.DAT"},
        {"Stra\xC3\x9F"
         "e",
         "STRASSE.DAT"},
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "LODZ.DAT"},
        {"Z\xC3\xBCrich-Flughafen", "ZURICHFL.DAT"},
        {"ABCDEFG\xC3\x86", "ABCDEFGA.DAT"},
        {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", ""},
        {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", ""},
        {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 2", "2.DAT"},
        {"\xC3\x97\xC3\xB7", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(data_file_name(c.station), c.file) << c.station;
}

// A file with bare carriage returns is one line to a reader of LF lines, and lines of any length
// are read whole: every month of a file far past 64 kB, and a value behind 100 kB of notes.
TEST(Import, LongLinesAndBareCarriageReturnFilesAreReadWhole) {
    ScratchDir dir;
    std::string text = "station,year,month,value,notes\r";
    for (int y = 1801; y <= 2000; ++y)
        for (int m = 1; m <= 12; ++m)
            text += "Long Mead," + std::to_string(y) + "," + std::to_string(m) + "," +
                    std::to_string(y % 100 + m) + ",note\r";
    text += "Far Cote,1990,1,7," + std::string(100000, 'x') + "\r";
    ASSERT_GT(text.size(), 65536u * 2);
    ScratchDir::write("mac.csv", text);
    std::ostringstream report;
    import_csv(settings_for({"mac.csv"}), report);
    const std::string mead = ScratchDir::read("LONGMEAD.DAT");
    EXPECT_EQ(mead.substr(0, 20), "LONGMEAD   1801 2000");
    EXPECT_NE(mead.find("\nLONGMEAD 2000    1    2    3"), std::string::npos);
    EXPECT_NE(mead.find("\nLONGMEAD 1999  100  101  102  103  104"), std::string::npos);
    EXPECT_NE(report.str().find("LONGMEAD.DAT: station Long Mead, 1801-2000, narrow layout, 0 "
                                "months missing"),
              std::string::npos)
        << report.str();
    EXPECT_EQ(ScratchDir::read("FARCOTE.DAT").substr(0, 27), "FARCOTE    1990 1990      0");
    EXPECT_NE(ScratchDir::read("FARCOTE.DAT").find("FARCOTE  1990    7 "), std::string::npos);
}

// A name written in Latin-1 keeps its letters, read as Latin-1, and the report says so.
TEST(Import, ANameThatIsNotUtf8IsReadAsLatin1) {
    ScratchDir dir;
    ScratchDir::write("in.csv",
                      "station,year,month,value\n\xC5lborg \xD8st,1990,1,5\n"
                      "\xC3\x85rhus,1990,1,6\n");
    std::ostringstream report;
    import_csv(settings_for({"in.csv"}), report);
    EXPECT_NE(report.str().find(" Wrote ALBORGOS.DAT: station \xC3\x85lborg \xC3\x98st (not UTF-8 "
                                "in the CSV: read as Latin-1), 1990-1990"),
              std::string::npos)
        << report.str();
    EXPECT_NE(report.str().find(" Wrote ARHUS.DAT: station \xC3\x85rhus, 1990-1990"),
              std::string::npos)
        << report.str();
}

TEST(Import, SeasonsByNameOrWrittenOut) {
    struct Case {
        const char* text;
        SeasonTable seasons;  // empty: refused
    } cases[] = {
        {"quarters", {{12, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}}},
        {"year", {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}},
        {"10 11 12 1 2 3/4,5,6,7,8,9", {{10, 11, 12, 1, 2, 3}, {4, 5, 6, 7, 8, 9}}},
        {"6", {{6}}},
        {"", {}},
        {"13", {}},
        {"0", {}},
        {"1 2//3", {}},
        {"1 2 x", {}},
        {"1 2 3 4 5 6 7 8 9 10 11 12 1", {}},
        {"1/2/3/4/5/6/7/8/9/10/11/12/1", {}},
    };
    for (const Case& c : cases) {
        const auto got = parse_seasons(c.text);
        if (c.seasons.empty())
            EXPECT_FALSE(got.has_value()) << c.text;
        else
            EXPECT_EQ(got.value_or(SeasonTable{}), c.seasons) << c.text;
    }
    EXPECT_EQ(parse_seasons("months")->size(), 12u);
}

}  // namespace
}  // namespace rainex
