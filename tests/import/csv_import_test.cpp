/*
 * Exercises import_csv, which reads rainfall CSVs in four shapes and writes one data file per
 * station plus a GAUGES.LST gauge list. It also tests the helpers read_rainfall, data_file_name
 * and parse_seasons. Each test works in its own ScratchDir, writes its inputs under relative
 * names, builds settings with settings_for, and compares the report stream, the written files or
 * the RunStop message against exact text. Refusals go through expect_refused, which also checks
 * that nothing was written beside the inputs. The first test links import to the rest of the
 * program: run, fed scripted answers, must print the same for the imported list as for the
 * hand-written one.
 */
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

// kData comes from the RAINEX_TEST_DATA macro. kPennine climbs two levels from it to the
// hand-written station files that the first test compares the imports against.
const fs::path kData = RAINEX_TEST_DATA;
const fs::path kPennine = kData / ".." / ".." / "data" / "ukpennine";

// Reads a file outside the scratch directory, such as a hand-written data file, through
// ScratchDir::read, which takes a string path.
std::string read_file(const fs::path& p) { return ScratchDir::read(p.string()); }

// Lists the names in the current directory without descending, where every test writes through
// relative names. Comparing this set with the inputs proves that a refused import left no partial
// file behind.
std::set<std::string> files_here() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
    return names;
}

// Only the CSV list and the seasons are set; every other field keeps its ImportSettings default.
// The optional from parse_seasons is dereferenced without a check, so callers pass only texts it
// accepts, such as "quarters" or "months".
ImportSettings settings_for(std::vector<std::string> csv, std::string seasons = "quarters") {
    ImportSettings s;
    s.csv_files = std::move(csv);
    s.seasons = *parse_seasons(seasons);
    return s;
}

// The console and the patched files of a level-0 run over the whole span.
std::string run_here() {
    // The answers are fed to run's prompts in order, beginning with the gauge list name, so run
    // reads them from this stream instead of from a keyboard.
    std::istringstream answers("GAUGES.LST\nround trip\n0\nN\n");
    std::ostringstream console;
    const int status = run(answers, console);
    // The exit status is appended so that a run that fails differently still makes the two strings
    // differ.
    std::string all = console.str() + "status " + std::to_string(status) + "\n";
    // Only files ending in .PAT are appended. The std::set visits them in sorted order, so two
    // runs compare alike whatever the directory order.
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
        // This scope closes the hand run's ScratchDir before the import loop, so none of its files
        // can be seen by a shape.
        ScratchDir dir;
        for (const std::string& s : stations) fs::copy_file(kPennine / (s + ".RAN"), s + ".RAN");
        // The hand list gives 3 gauges and 4 seasons, then the size of each season, then each
        // season's months, then the .RAN files the run reads.
        ScratchDir::write("GAUGES.LST",
                          "3 4\n3 3 3 3\n12 1 2\n3 4 5\n6 7 8\n9 10 11\nSHEFFLD.RAN\n"
                          "WADDINGT.RAN\nRINGWAY.RAN\n");
        hand_run = run_here();
        // ASSERT rather than EXPECT: if the hand run failed, every shape would be compared against
        // a broken reference.
        ASSERT_NE(hand_run.find("There you go!"), std::string::npos) << hand_run;
    }
    // Each shape pairs its CSV files with the Read lines its report must begin with. For a year
    // table the station comes from the file stem, so SHEFFLD.csv gives the station SHEFFLD.
    const std::vector<std::pair<std::vector<std::string>, std::string>> shapes = {
        {{"pennine_long.csv"},
         " Read pennine_long.csv: a long table (station, year, month, value)\n"},
        {{"pennine_dates.csv"}, " Read pennine_dates.csv: a long table (station, date, value)\n"},
        {{"SHEFFLD.csv", "WADDINGT.csv", "RINGWAY.csv"},
         " Read SHEFFLD.csv: a year table of one station (year, jan ... dec), the station "
         "\"SHEFFLD\"\n"
         " Read WADDINGT.csv: a year table of one station (year, jan ... dec), the station "
         "\"WADDINGT\"\n"
         " Read RINGWAY.csv: a year table of one station (year, jan ... dec), the station "
         "\"RINGWAY\"\n"},
        {{"pennine_sheet.csv"},
         " Read pennine_sheet.csv: a sheet of 3 stations (a date column, then one column a "
         "station)\n"},
    };
    for (const auto& [shape, read] : shapes) {
        // A fresh directory for each shape keeps one shape's output from satisfying the next
        // shape's checks.
        ScratchDir dir;
        for (const std::string& f : shape) fs::copy_file(kData / f, f);
        std::ostringstream report;
        import_csv(settings_for(shape), report);
        // Every shape must give the same Wrote lines: the same spans, the same narrow layout and
        // the same missing-month counts.
        EXPECT_EQ(
            report.str(),
            read +
                " Wrote SHEFFLD.DAT: station SHEFFLD, 1883-2020, narrow layout, 1 month missing "
                "(code M)\n"
                " Wrote WADDINGT.DAT: station WADDINGT, 1947-2020, narrow layout, 0 months "
                "missing (code M)\n"
                " Wrote RINGWAY.DAT: station RINGWAY, 1961-2004, narrow layout, 2 months "
                "missing (code M)\n"
                " Wrote GAUGES.LST: 3 gauges, 4 seasons: 12 1 2 / 3 4 5 / 6 7 8 / 9 10 11\n")
            << shape[0];
        // Unlike the hand list, the imported list names .DAT files, each followed by its station
        // name. The header, season sizes and season months match the hand list line for line.
        EXPECT_EQ(ScratchDir::read("GAUGES.LST"),
                  "3 4\n3 3 3 3\n12 1 2\n3 4 5\n6 7 8\n9 10 11\n"
                  "SHEFFLD.DAT                             SHEFFLD\n"
                  "WADDINGT.DAT                            WADDINGT\n"
                  "RINGWAY.DAT                             RINGWAY\n");
        // Each imported data file must equal the hand-written .RAN file byte for byte.
        for (const std::string& s : stations)
            EXPECT_EQ(ScratchDir::read(s + ".DAT"), read_file(kPennine / (s + ".RAN")))
                << shape[0] << " " << s;
        // The run over the imported list must print the same console and .PAT files as the hand
        // run, even though the two lists name different files.
        EXPECT_EQ(run_here(), hand_run) << shape[0];
    }
}

// Months the CSV leaves out, whole years left out, decimals, codes and values of five digits.
TEST(Import, GapsBecomeMissingRecordsAndLargeValuesTheWideLayout) {
    ScratchDir dir;
    // Dale Head runs from 1990 to 1993 because its last value falls in 1993. The years 1991 and
    // 1992 have no rows at all yet still appear, with every month M. A quoted name keeps its
    // comma.
    ScratchDir::write("gaps.csv",
                      "station,year,month,value,code\n"
                      "Dale Head,1990,3,12.5,\n"       // rounds up to 13
                      "Dale Head,1990,4,12.49,\n"      // rounds down to 12
                      "Dale Head,1990,5,,\n"           // no value: M
                      "Dale Head,1993,12,0.5,+\n"      // a code of the file kept
                      "\"Wet, Fell\",1990,1,10250,\n"  // five digits: the wide layout
                      "\"Wet, Fell\",1990,2,NA,E\n");  // no value with its own code
    std::ostringstream report;
    // "months" gives twelve one-month seasons, which the GAUGES.LST check below relies on.
    import_csv(settings_for({"gaps.csv"}, "months"), report);
    // The station id loses its space (Dale Head gives DALEHEAD). 0.5 rounds half up to 1 and keeps
    // the file's own code "+". Each narrow cell is a four-digit value followed by a code
    // character, which stays blank when there is none.
    EXPECT_EQ(ScratchDir::read("DALEHEAD.DAT"),
              "DALEHEAD   1990 1993      0.\n"
              "DALEHEAD 1990    0M   0M  13   12    0M   0M   0M   0M   0M   0M   0M   0M\n"
              "DALEHEAD 1991    0M   0M   0M   0M   0M   0M   0M   0M   0M   0M   0M   0M\n"
              "DALEHEAD 1992    0M   0M   0M   0M   0M   0M   0M   0M   0M   0M   0M   0M\n"
              "DALEHEAD 1993    0M   0M   0M   0M   0M   0M   0M   0M   0M   0M   0M   1+\n");
    // 10250 needs five digits, so this station's whole file takes the wide layout: five-digit
    // cells and an L at the end of the header line. NA with the code E keeps E instead of the
    // default M.
    EXPECT_EQ(ScratchDir::read("WETFELL.DAT"),
              "WETFELL    1990 1990      0.    L\n"
              "WETFELL  1990 10250     0E    0M    0M    0M    0M    0M    0M    0M    0M    0M"
              "    0M\n");
    // With twelve one-month seasons, the sizes line holds twelve 1s and each season line holds a
    // single month. Station names are written as read, quotes removed and comma kept.
    EXPECT_EQ(ScratchDir::read("GAUGES.LST"),
              "2 12\n1 1 1 1 1 1 1 1 1 1 1 1\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n"
              "DALEHEAD.DAT                            Dale Head\n"
              "WETFELL.DAT                             Wet, Fell\n");
    // 45 missing is 4 years × 12 = 48 months minus the 3 with values: March and April 1990, and
    // December 1993.
    EXPECT_NE(report.str().find("DALEHEAD.DAT: station Dale Head, 1990-1993, narrow layout, 45 "
                                "months missing (code M)"),
              std::string::npos)
        << report.str();
}

// One refused import: every file of case written (the first named in.csv), the message, and
// nothing written beside them.
struct Refused {
    std::string text;         // of in.csv
    std::string message;      // the message, without "; nothing was written."
    std::string before = {};  // when not empty, b.csv, read before in.csv
};

// in_name lets the year-table cases use a file whose stem becomes the station name that appears in
// the messages.
void expect_refused(const Refused& c, const std::string& in_name = "in.csv") {
    ScratchDir dir;
    ScratchDir::write(in_name, c.text);
    std::vector<std::string> csv = {in_name};
    // b.csv goes before in.csv in the list, so it is read first and a message about in.csv can
    // cite a line of b.csv.
    if (!c.before.empty()) {
        ScratchDir::write("b.csv", c.before);
        csv.insert(csv.begin(), "b.csv");
    }
    std::ostringstream report;
    // An import that returns normally is a test failure. Only a RunStop counts as a refusal.
    try {
        import_csv(settings_for(csv), report);
        ADD_FAILURE() << "imported: " << c.text;
    } catch (const RunStop& stop) {
        // Every refusal ends with this suffix. The cases leave it out of their message and it is
        // appended here.
        const std::string end = "; nothing was written.";
        const std::string message = stop.what();
        EXPECT_EQ(message, c.message + end) << c.text;
        // A refused import stops with status 1.
        EXPECT_EQ(stop.status(), 1);
    }
    // The directory must hold exactly the inputs: no data file, no GAUGES.LST and no temporary
    // file.
    EXPECT_EQ(files_here(), std::set<std::string>(csv.begin(), csv.end())) << c.message;
    // The report must also not claim any write, even one that was later undone.
    EXPECT_EQ(report.str().find(" Wrote "), std::string::npos) << report.str();
}

// The faults of a long CSV of years and months, each named by its file, line, column and text.
TEST(ImportFaults, LongByYearAndMonth) {
    const std::string head = "station,year,month,value\n";
    // eleven holds the header and then S1 to S11, one station per line, so station Sk sits on line
    // k+1.
    std::string eleven = head;
    for (int k = 1; k <= 11; ++k) eleven += "S" + std::to_string(k) + ",1990,1,5\n";
    const Refused cases[] = {
        {head + "A,1990,1,5\nA,1990,2,abc\n", "in.csv, line 3, column 4: \"abc\" is not a number"},
        {head + "A,1990,1,5\nA,1990,2,---\n", "in.csv, line 3, column 4: \"---\" is not a number"},
        {head + "A,1990,1,5\nA,1990,2,-\n", "in.csv, line 3, column 4: \"-\" is not a number"},
        {head + "A,1990,1,5\nA,1990,2,-NA\n", "in.csv, line 3, column 4: \"-NA\" is not a number"},
        {head + "A,1990,13,5\n", "in.csv, line 2, column 3: \"13\" is not a month 1-12"},
        {head + "A,90,1,5\n", "in.csv, line 2, column 2: \"90\" is not a four-digit year"},
        {head + "A,1990,1,5\nB,1990,1,5\nA,1990,1,6\n",
         "in.csv, line 4, column 4: \"6\": A 1990 month 1 is given twice (also on line 2)"},
        {head + "A,1990,1,-3\n",
         "in.csv, line 2, column 4: \"-3\" is a negative value; rainfall is 0 or more (leave the "
         "cell empty or write NA for a month with no value)"},
        {head + "A,1990,1,-1.5e1\n",
         "in.csv, line 2, column 4: \"-1.5e1\" is a negative value; rainfall is 0 or more (leave "
         "the cell empty or write NA for a month with no value)"},
        {head + "A,1990,1,100000\n",
         "in.csv, line 2, column 4: \"100000\" is beyond the 99999 a data file can hold"},
        {head + "A,1990,1,1e\n", "in.csv, line 2, column 4: \"1e\" is not a number"},
        {head + "A,1990,1,5,x\n",
         "in.csv, line 2: \"A,1990,1,5,x\": the line has 5 fields where the first line names 4"},
        {head + ",1990,1,5\n", "in.csv, line 2, column 1: the station is empty"},
        {"station,year,month,value,code\nA,1990,1,5,MM\n",
         "in.csv, line 2, column 5: \"MM\" is a code of more than one character"},
        {"station,year,month,date,value\nA,1990,1,1990-01,5\n",
         "in.csv, line 1: \"station,year,month,date,value\": a long CSV gives either year and "
         "month columns or a date column"},
        {"station,year,Year,month,value\n",
         "in.csv, line 1: \"station,year,Year,month,value\": the column \"Year\" is named twice"},
        {head, "in.csv, line 1: the file has no line of rainfall after its first line"},
        {head + "Old Hall,1800,1,5\nOld Hall,2000,12,5\nOld Hall,2000,1,5\n",
         "in.csv, line 3: station \"Old Hall\" runs from 1800 to 2000, 201 years; a station may "
         "have at most 200 years"},
        // Every fault of a row and of the file, in the order met, then the stations.
        {head + "A,199O,1,5\nA,1990,1,abc\nB,1990,14,x\nC,1990,1,NA\n",
         "in.csv, line 2, column 2: \"199O\" is not a four-digit year\n"
         "in.csv, line 3, column 4: \"abc\" is not a number\n"
         "in.csv, line 4, column 3: \"14\" is not a month 1-12\n"
         "in.csv, line 4, column 4: \"x\" is not a number\n"
         "in.csv, line 5, column 1: the station \"C\" has no value (every month empty or NA); "
         "leave it out or give its values\n"
         "5 faults"},
        {eleven + "S12,1990,1,5\nS11,1990,2,5\n",
         "in.csv, line 12, column 1: the station \"S11\" is the 11th; a gauge group has at most 10 "
         "stations: import them in groups of at most 10\n"
         "in.csv, line 13, column 1: the station \"S12\" is the 12th; a gauge group has at most 10 "
         "stations: import them in groups of at most 10\n"
         "2 faults"},
        // Ten stations in the other file, one more here.
        {head + "A,1990,1,5\n",
         "in.csv, line 2, column 1: the station \"A\" is the 11th; a gauge group has at most 10 "
         "stations: import them in groups of at most 10",
         eleven.substr(0, eleven.rfind("S11"))},
        // A value given twice in two files names both.
        {head + "B,1990,1,5\nA,1990,2,6\n",
         "in.csv, line 3, column 4: \"6\": A 1990 month 2 is given twice (also in b.csv, line 3)",
         head + "A,1990,1,5\nA,1990,2,5\n"},
        // A name of letters no data file name can take.
        {head + "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0,1990,1,5\n",
         "in.csv, line 2, column 1: the station "
         "\"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\" "
         "has no letter of the Latin alphabet or digit to name its data file (a data file is named "
         "in A-Z and 0-9, and letters of other scripts are not transliterated): give it a name "
         "with Latin letters"},
        {head + "---,1990,1,5\n",
         "in.csv, line 2, column 1: the station \"---\" has no letter or digit to name its data "
         "file"},
    };
    // expect_refused gives each case its own scratch directory.
    for (const Refused& c : cases) expect_refused(c);
}

// The faults of a long CSV of dates.
TEST(ImportFaults, LongByDate) {
    const std::string head = "station,date,value\n";
    // Accepted date forms are 1961-01, 1961-01-01, 01/1961 and 1961/01. An impossible day such as
    // 1990-02-30 is refused, and a day date falls into its month, so 1990-01 and 1990-01-31
    // collide. A station with no value is reported at its first line. Header names match in any
    // case, as Station,Date,Value,Code shows, and a code made of non-ASCII bytes is refused.
    const Refused cases[] = {
        {head + "A,1990-1,5\n",
         "in.csv, line 2, column 2: \"1990-1\" is not a date such as 1961-01, 1961-01-01, "
         "01/1961 or 1961/01"},
        {head + "A,1990-02-30,5\n",
         "in.csv, line 2, column 2: \"1990-02-30\" is not a date such as 1961-01, 1961-01-01, "
         "01/1961 or 1961/01"},
        {head + "A,13/1990,5\n",
         "in.csv, line 2, column 2: \"13/1990\" is not a date such as 1961-01, 1961-01-01, "
         "01/1961 or 1961/01"},
        {head + "A,01/01/1990,5\n",
         "in.csv, line 2, column 2: \"01/01/1990\" is not a date such as 1961-01, 1961-01-01, "
         "01/1961 or 1961/01"},
        {head + "A,1990-01,5\nA,1990-01-31,6\n",
         "in.csv, line 3, column 3: \"6\": A 1990 month 1 is given twice (also on line 2)"},
        {head + "A,1990-01,5\nB,1990-01,NA\nB,1990-02,\n",
         "in.csv, line 3, column 1: the station \"B\" has no value (every month empty or NA); "
         "leave it out or give its values"},
        {"Station,Date,Value,Code\nA,1990-01,5,\xC3\xA9\n",
         "in.csv, line 2, column 4: the code is not a printable character (a code is one of ! "
         "to ~)"},
    };
    for (const Refused& c : cases) expect_refused(c);
}

// The faults of a year table, the file of one station.
TEST(ImportFaults, YearTable) {
    const std::string head = "year,jan,feb,mar,apr,may,jun,jul,aug,sep,oct,nov,dec\n";
    const Refused cases[] = {
        {head + "1990,1,2,3,4,5,6,7,8,9,10,11,12\n1990,1,2,3,4,5,6,7,8,9,10,11,12\n",
         "Ash Gill.csv, line 3, column 1: \"1990\": the year is given twice (also on line 2)"},
        {head + "1990,1,2,3,4,5,6,7,8,9,10,11,---\n199,1,2,3,4,5,6,7,8,9,10,11,12\n",
         "Ash Gill.csv, line 2, column 13: \"---\" is not a number\n"
         "Ash Gill.csv, line 3, column 1: \"199\" is not a four-digit year\n"
         "2 faults"},
        {head + "1990,,,,,,,,,,,,\n1991,NA,,,,,,,,,,,NA\n",
         "Ash Gill.csv, line 2: the station \"Ash Gill\" has no value (every month empty or NA); "
         "leave it out "
         "or give its values"},
        {"year,jan,feb,mar,apr,may,jun,jul,aug,sep,oct,nov,dec,code\n",
         "Ash Gill.csv, line 1: \"year,jan,feb,mar,apr,may,jun,jul,aug,sep,oct,nov,dec,code\": a "
         "year "
         "table has no station, value, date or code column"},
        {"site,when,mm\nA,1990-01,5\n",
         "Ash Gill.csv, line 1: \"site,when,mm\": the first line must name the columns: "
         "station,year,month,value (and an optional code), or station,date,value, or "
         "year,jan,feb,...,dec for the file of one station, or date followed by one column a "
         "station (a sheet: date,STATION A,STATION B,...)"},
        {"",
         "Ash Gill.csv: the file holds no line; the first line must name the columns: "
         "station,year,month,value (and an optional code), or station,date,value, or "
         "year,jan,feb,...,dec for the file of one station, or date followed by one column a "
         "station (a sheet: date,STATION A,STATION B,...)"},
    };
    // The file name supplies the station, so these messages name "Ash Gill.csv" and the station
    // "Ash Gill".
    for (const Refused& c : cases) expect_refused(c, "Ash Gill.csv");
}

// The faults of a sheet: a date column, then one column a station.
TEST(ImportFaults, Sheet) {
    const std::string head = "date,Ash Gill,Beck Foot\n";
    const Refused cases[] = {
        {head + "1990-01,5,---\n1990-02,-,7\n",
         "in.csv, line 2, column 3: \"---\" is not a number\n"
         "in.csv, line 3, column 2: \"-\" is not a number\n"
         "2 faults"},
        {head + "1990-01,5,6\n1990-01-15,7,8\n",
         "in.csv, line 3, column 1: \"1990-01-15\": the month 1990-01 is given twice (also on line "
         "2); a sheet holds one row a month (sum daily values to months first)"},
        {head + "01/1990,5,6\n1990/01,7,8\n",
         "in.csv, line 3, column 1: \"1990/01\": the month 1990-01 is given twice (also on line "
         "2); a sheet holds one row a month (sum daily values to months first)"},
        {head + "Jan 1990,5,6\n1990-02,x,8\n",
         "in.csv, line 2, column 1: \"Jan 1990\" is not a date such as 1961-01, 1961-01-01, "
         "01/1961 or 1961/01\n"
         "in.csv, line 3, column 2: \"x\" is not a number\n"
         "2 faults"},
        {head + "1990-01,5,NA\n1990-02,,\n",
         "in.csv, line 1, column 3: the station \"Beck Foot\" has no value (every month empty or "
         "NA); leave it out or give its values"},
        {"date,Ash Gill,,Ash Gill,\n1990-01,5,6,7,\n1990-02,5,8,7,\n",
         "in.csv, line 1, column 4: the station \"Ash Gill\" names two columns (also column 2)\n"
         "in.csv, line 2, column 3: \"6\": the column has no station name in the first line\n"
         "2 faults"},
        {head + "1990-01,5\n",
         "in.csv, line 2: \"1990-01,5\": the line has 2 fields where the first line names 3"},
        {"date,A,B,C,D,E,F,G,H,I,J,K,L\n1990-01,1,2,3,4,5,6,7,8,9,10,11,12\n",
         "in.csv, line 1, column 12: the station \"K\" is the 11th; a gauge group has at most 10 "
         "stations: import them in groups of at most 10\n"
         "in.csv, line 1, column 13: the station \"L\" is the 12th; a gauge group has at most 10 "
         "stations: import them in groups of at most 10\n"
         "2 faults"},
        // A station of the sheet given also by another file.
        {head + "1990-01,5,6\n",
         "in.csv, line 2, column 2: \"5\": Ash Gill 1990 month 1 is given twice (also in b.csv, "
         "line 2)",
         "station,date,value\nAsh Gill,1990-01,4\n"},
    };
    // Each case runs in its own directory; the cases with a before text also read b.csv first.
    for (const Refused& c : cases) expect_refused(c);
}

// Lines that are not CSV are faults among the others; the reading goes on after them.
TEST(ImportFaults, CsvLines) {
    const std::string head = "station,year,month,value\n";
    const Refused cases[] = {
        {head + "A,1990,1,5\n\"B,1990,1,5\n",
         "in.csv, line 3: a quoted field is not closed before the end of the file"},
        {head + "A,19\"9\"0,1,5\nA,1990,2,x\n",
         "in.csv, line 2: \"A,19\"9\"0,1,5\" is not a well-formed CSV line (error parsing data "
         "while strict checking enabled)\n"
         "in.csv, line 3, column 4: \"x\" is not a number\n"
         "2 faults"},
        // A first line that is not CSV: no later line is taken for the header.
        {"sta\"tion\",year,month,value\nA,1990,1,5\n",
         "in.csv, line 1: \"sta\"tion\",year,month,value\" is not a well-formed CSV line (error "
         "parsing data while strict checking enabled)"},
        // Bare carriage returns, alone or mixed with other line ends, count one line each.
        {"station,year,month,value\rA,1990,1,5\r\rA,1990,2,abc\r",
         "in.csv, line 4, column 4: \"abc\" is not a number"},
        {"station,year,month,value\r\nA,1990,1,5\r\n\rA,1990,2,5\n\n\r\nA,1990,3,abc\r",
         "in.csv, line 7, column 4: \"abc\" is not a number"},
        {head + "A,1990,1,5\r\"B\rC\",1990,1,5\rA,1990,1,7\r",
         "in.csv, line 5, column 4: \"7\": A 1990 month 1 is given twice (also on line 2)"},
    };
    for (const Refused& c : cases) expect_refused(c);
    // A file that cannot be read is a fault beside the others.
    ScratchDir dir;
    ScratchDir::write("in.csv", head + "A,1990,1,x\n");
    try {
        std::ostringstream report;
        // gone.csv does not exist. Its fault carries the system's error text, and in.csv is still
        // read and adds a second fault.
        import_csv(settings_for({"gone.csv", "in.csv"}), report);
        ADD_FAILURE() << "imported";
    } catch (const RunStop& stop) {
        EXPECT_EQ(std::string(stop.what()),
                  "gone.csv cannot be read (No such file or directory)\n"
                  "in.csv, line 2, column 4: \"x\" is not a number\n"
                  "2 faults; nothing was written.");
    }
}

// Fifty faults are shown and the rest counted, however many files they are in.
TEST(ImportFaults, FiftyShownAndTheRestCounted) {
    // The first 30 rows go to a.csv and the rest to b.csv, so the first 50 shown faults always
    // cross from one file to the next.
    for (const int n : {50, 51, 120}) {
        ScratchDir dir;
        std::string a = "station,year,month,value\n";
        std::string b = a;
        for (int k = 0; k < n; ++k)
            (k < 30 ? a : b) += "A," + std::to_string(1900 + k) + ",1,n" + std::to_string(k) + "\n";
        ScratchDir::write("a.csv", a);
        ScratchDir::write("b.csv", b);
        try {
            std::ostringstream report;
            import_csv(settings_for({"a.csv", "b.csv"}), report);
            ADD_FAILURE() << "imported";
        } catch (const RunStop& stop) {
            const std::string message = stop.what();
            std::vector<std::string> lines;
            std::istringstream in(message);
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            // 50 shown lines plus the total line give 51. Beyond 50 faults, an "and N more" line
            // is added, giving 52.
            ASSERT_EQ(lines.size(), n > 50 ? 52u : 51u) << message;
            EXPECT_EQ(lines[0], "a.csv, line 2, column 4: \"n0\" is not a number");
            EXPECT_EQ(lines[29], "a.csv, line 31, column 4: \"n29\" is not a number");
            EXPECT_EQ(lines[30], "b.csv, line 2, column 4: \"n30\" is not a number");
            EXPECT_EQ(lines[49], "b.csv, line 21, column 4: \"n49\" is not a number");
            if (n > 50) {
                // Exactly one hidden fault, as when n is 51, uses the singular.
                EXPECT_EQ(lines[50], "and " + std::to_string(n - 50) +
                                         (n == 51 ? " more fault" : " more faults"));
            }
            // The total counts every fault, not just the 50 shown, so 120 gives "120 faults".
            EXPECT_EQ(lines.back(), std::to_string(n) + " faults; nothing was written.");
        }
        EXPECT_EQ(files_here(), (std::set<std::string>{"a.csv", "b.csv"}));
    }
}

// Two stations whose names give the same data file are numbered apart, and the report says so.
TEST(ImportNamesApart, StemsSharedAfterCuttingAreNumbered) {
    ScratchDir dir;
    // Llanfair Pwllgwyngyll is cut to eight characters, LLANFAIR. Llanfair Caereinion cuts to the
    // same stem and needs a number. LLANFAI2 is already the stem of a station named exactly that,
    // even though it comes later in the sheet, so the number skips to 3. The numbering therefore
    // sees every station's stem, not only those of earlier columns. ASHGILL collides with Ash Gill
    // and gets 2.
    ScratchDir::write("in.csv",
                      "date,Llanfair Pwllgwyngyll,Llanfair Caereinion,LLANFAI2,Ash Gill,ASHGILL\n"
                      "1990-01,1,2,3,4,5\n");
    std::ostringstream report;
    import_csv(settings_for({"in.csv"}), report);
    // Only numbered stations name the station whose file they would have taken. Each has one value
    // in 1990, so 11 months are missing.
    EXPECT_EQ(report.str(),
              " Read in.csv: a sheet of 5 stations (a date column, then one column a station)\n"
              " Wrote LLANFAIR.DAT: station Llanfair Pwllgwyngyll, 1990-1990, narrow layout, 11 "
              "months missing (code M)\n"
              " Wrote LLANFAI3.DAT: station Llanfair Caereinion (numbered: LLANFAIR.DAT is the "
              "station Llanfair Pwllgwyngyll), 1990-1990, narrow layout, 11 months missing (code "
              "M)\n"
              " Wrote LLANFAI2.DAT: station LLANFAI2, 1990-1990, narrow layout, 11 months missing "
              "(code M)\n"
              " Wrote ASHGILL.DAT: station Ash Gill, 1990-1990, narrow layout, 11 months missing "
              "(code M)\n"
              " Wrote ASHGILL2.DAT: station ASHGILL (numbered: ASHGILL.DAT is the station Ash "
              "Gill), 1990-1990, narrow layout, 11 months missing (code M)\n"
              " Wrote GAUGES.LST: 5 gauges, 4 seasons: 12 1 2 / 3 4 5 / 6 7 8 / 9 10 11\n");
    EXPECT_EQ(ScratchDir::read("GAUGES.LST"),
              "5 4\n3 3 3 3\n12 1 2\n3 4 5\n6 7 8\n9 10 11\n"
              "LLANFAIR.DAT                            Llanfair Pwllgwyngyll\n"
              "LLANFAI3.DAT                            Llanfair Caereinion\n"
              "LLANFAI2.DAT                            LLANFAI2\n"
              "ASHGILL.DAT                             Ash Gill\n"
              "ASHGILL2.DAT                            ASHGILL\n");
    // The numbered stem is also the station id written inside the file.
    EXPECT_EQ(ScratchDir::read("LLANFAI3.DAT").substr(0, 9), "LLANFAI3 ");
}

// Blank columns after a sheet's last station and empty rows, as a spreadsheet may export them,
// are not read.
TEST(Import, ASheetsBlankColumnsAreLeftAlone) {
    ScratchDir dir;
    // The header holds blank columns after the last station, and there are rows of commas only,
    // including a shorter one. None of these is a fault or a station. Date is matched in any case,
    // and 1990/02 is read as February 1990.
    ScratchDir::write("in.csv", "Date,Ash Gill,,\n1990-01,5,,\n,,,\n1990/02,6.5,,\n,,,\n,,\n");
    std::ostringstream report;
    import_csv(settings_for({"in.csv"}), report);
    EXPECT_EQ(report.str().substr(0, report.str().find('\n')),
              " Read in.csv: a sheet of 1 station (a date column, then one column a station)");
    // 6.5 rounds half up to 7. The months from March on have no row and are written as M.
    EXPECT_EQ(ScratchDir::read("ASHGILL.DAT"),
              "ASHGILL    1990 1990      0.\n"
              "ASHGILL  1990    5    7    0M   0M   0M   0M   0M   0M   0M   0M   0M   0M\n");
}

// A record spans the years observed: padding before and after is left out, a year inside with
// no value stays, its months missing.
TEST(Import, ARecordSpansTheYearsObserved) {
    ScratchDir dir;
    std::string sheet = "date,Ash Gill,Beck Foot\n";
    for (int y = 1950; y <= 1955; ++y)
        for (int m = 1; m <= 12; ++m) {
            // Ash Gill has values only in December 1951 and January 1953; every other month of
            // 1950 to 1955 has an empty cell.
            const std::string a = (y == 1951 && m == 12) || (y == 1953 && m == 1) ? "4.5" : "";
            // Beck Foot has 7 for all of 1950 and for December 1955, and NA everywhere else.
            const std::string b = y == 1950 || (y == 1955 && m == 12) ? "7" : "NA";
            sheet += std::to_string(y) + "-" + (m < 10 ? "0" : "") + std::to_string(m) + "," + a +
                     "," + b + "\n";
        }
    ScratchDir::write("in.csv", sheet);
    std::ostringstream report;
    import_csv(settings_for({"in.csv"}), report);
    // Ash Gill's record covers only 1951 to 1953, though the sheet has rows from 1950 to 1955.
    // 1952 has no value but lies inside the span, so it stays with every month M. 4.5 rounds to 5.
    EXPECT_EQ(ScratchDir::read("ASHGILL.DAT"),
              "ASHGILL    1951 1953      0.\n"
              "ASHGILL  1951    0M   0M   0M   0M   0M   0M   0M   0M   0M   0M   0M   5 \n"
              "ASHGILL  1952    0M   0M   0M   0M   0M   0M   0M   0M   0M   0M   0M   0M\n"
              "ASHGILL  1953    5    0M   0M   0M   0M   0M   0M   0M   0M   0M   0M   0M\n");
    // Beck Foot keeps 1950 to 1955 because it has values in both end years.
    EXPECT_EQ(ScratchDir::read("BECKFOOT.DAT").substr(0, 28), "BECKFOOT   1950 1955     84.");
    // 3 years × 12 = 36 months, minus the 2 with values, gives 34 missing.
    EXPECT_NE(report.str().find(" Wrote ASHGILL.DAT: station Ash Gill, 1951-1953, narrow layout, "
                                "34 months missing (code M)"),
              std::string::npos)
        << report.str();
}

TEST(Import, NeverReplacesAnInputAndReplacesOtherFilesOnlyWhenAsked) {
    ScratchDir dir;
    ScratchDir::write("A.csv",
                      "year,jan,feb,mar,apr,may,jun,jul,aug,sep,oct,nov,dec\n"
                      "1990,1,2,3,4,5,6,7,8,9,10,11,12\n");
    // A.DAT already exists and is the data file this import would write.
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
                // Rethrown so EXPECT_THROW sees the RunStop after its message has been checked.
                throw;
            }
        },
        RunStop);
    // The refusal comes before any write: A.DAT keeps its text and no GAUGES.LST appears.
    EXPECT_EQ(ScratchDir::read("A.DAT"), "kept\n");
    EXPECT_FALSE(fs::exists("GAUGES.LST"));

    s.replace = true;
    // With replace on, the gauge list would overwrite the input A.csv. That is refused, and A.DAT
    // is still untouched, so this check also runs before writing.
    s.gauge_list = "A.csv";
    EXPECT_THROW(import_csv(s, report), RunStop);
    EXPECT_EQ(ScratchDir::read("A.DAT"), "kept\n");

    fs::create_directory("FOLDER");
    // A directory as the gauge list is refused too, again before A.DAT is touched.
    s.gauge_list = "FOLDER";
    EXPECT_THROW(import_csv(s, report), RunStop);
    EXPECT_EQ(ScratchDir::read("A.DAT"), "kept\n");

    s.gauge_list = "GAUGES.LST";
    // With replace on and a free list name, the import replaces A.DAT. The station A comes from
    // the file stem A.csv.
    import_csv(s, report);
    EXPECT_EQ(ScratchDir::read("A.DAT"),
              "A          1990 1990     78.\n"
              "A        1990    1    2    3    4    5    6    7    8    9   10   11   12 \n");
    // Nothing is written beside A.DAT and GAUGES.LST.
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
    // Worked values: 9.99994e4 is 99999.4, which rounds to 99999, while 9.99995e4 and 99999.5
    // round to 100000 and are refused. 0.000049e5 is 4.9, which gives 5. A huge exponent is
    // refused, but a tiny one gives 0. "1,5e1" is 15 only when decimal_comma is set. The sign of a
    // negative exponent is allowed, but a negative value and inf are refused. NA and an empty cell
    // mean no value.
    for (const Case& c : cases) {
        // -7 is a value no case expects, so an output read_rainfall never wrote would still show
        // up as a mismatch.
        std::int32_t mm = -7;
        bool missing = false;
        std::string why;
        const bool ok = read_rainfall(c.cell, c.decimal_comma, mm, missing, why);
        // The three outcomes fold into one int: -1 refused, -2 no value, otherwise the rounded
        // millimetres.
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
    // Names are cut to eight characters after dropping spaces, so Llanfair Pwllgwyngyll gives
    // LLANFAIR. A name with no usable Latin letter or digit gives an empty string, and one whose
    // only usable character is a digit gives that digit alone. The one-byte case, read as Latin-1
    // as its comment says, gives the same file as its two-byte form.
    for (const Case& c : cases) EXPECT_EQ(data_file_name(c.station), c.file) << c.station;
}

// A file with bare carriage returns is one line to a reader of LF lines, and lines of any length
// are read whole: every month of a file far past 64 kB, and a value behind 100 kB of notes.
TEST(Import, LongLinesAndBareCarriageReturnFilesAreReadWhole) {
    ScratchDir dir;
    // Every line ends in a bare CR, so to a reader of LF lines the whole file would be one line.
    std::string text = "station,year,month,value,notes\r";
    for (int y = 1801; y <= 2000; ++y)
        for (int m = 1; m <= 12; ++m)
            text += "Long Mead," + std::to_string(y) + "," + std::to_string(m) + "," +
                    std::to_string(y % 100 + m) + ",note\r";
    // The last row carries a note of 100000 characters before its line end, so its value must be
    // read past that long field.
    text += "Far Cote,1990,1,7," + std::string(100000, 'x') + "\r";
    // The file must exceed 128 kB, so a fixed line buffer of 64 kB could not hold it.
    ASSERT_GT(text.size(), 65536u * 2);
    ScratchDir::write("mac.csv", text);
    std::ostringstream report;
    import_csv(settings_for({"mac.csv"}), report);
    const std::string mead = ScratchDir::read("LONGMEAD.DAT");
    // 1801 through 2000 is 200 years, the most a station may have, so this case lies on the limit.
    EXPECT_EQ(mead.substr(0, 20), "LONGMEAD   1801 2000");
    // Values are y % 100 + m, so January 2000 gives 1 and January 1999 gives 100, the first value
    // to need three digits.
    EXPECT_NE(mead.find("\nLONGMEAD 2000    1    2    3"), std::string::npos);
    EXPECT_NE(mead.find("\nLONGMEAD 1999  100  101  102  103  104"), std::string::npos);
    EXPECT_NE(report.str().find("LONGMEAD.DAT: station Long Mead, 1801-2000, narrow layout, 0 "
                                "months missing"),
              std::string::npos)
        << report.str();
    // Far Cote's value of 7 is read from behind the long note.
    EXPECT_EQ(ScratchDir::read("FARCOTE.DAT").substr(0, 27), "FARCOTE    1990 1990      0");
    EXPECT_NE(ScratchDir::read("FARCOTE.DAT").find("FARCOTE  1990    7 "), std::string::npos);
}

// A name written in Latin-1 keeps its letters, read as Latin-1, and the report says so.
TEST(Import, ANameThatIsNotUtf8IsReadAsLatin1) {
    ScratchDir dir;
    // The first name is not valid UTF-8, so it is read as Latin-1. The second is valid UTF-8.
    ScratchDir::write("in.csv",
                      "station,year,month,value\n\xC5lborg \xD8st,1990,1,5\n"
                      "\xC3\x85rhus,1990,1,6\n");
    std::ostringstream report;
    import_csv(settings_for({"in.csv"}), report);
    // The report shows the Latin-1 name re-encoded as UTF-8 with a note; the decision is made per
    // name, so the UTF-8 name below has none.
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
    // A slash separates seasons; a space or a comma separates months within one. Refused inputs
    // include an empty text, months outside 1-12, an empty season between two slashes, a
    // non-number, and thirteen months repeating month 1, whether in one season or split into
    // thirteen.
    for (const Case& c : cases) {
        const auto got = parse_seasons(c.text);
        if (c.seasons.empty())
            EXPECT_FALSE(got.has_value()) << c.text;
        else
            EXPECT_EQ(got.value_or(SeasonTable{}), c.seasons) << c.text;
    }
    // "months" is checked only by its size, twelve seasons.
    EXPECT_EQ(parse_seasons("months")->size(), 12u);
}

}  // namespace
}  // namespace rainex
