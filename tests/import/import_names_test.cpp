// What an import gives the user to see: the names of the data files and the ids inside them,
// the line a fault is reported on however many blank lines come before it, and the edges of
// what a data file can hold (the narrow layout's largest value, a station's most years).
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../driver/scratch_dir.h"
#include "import/csv_import.h"
#include "io/run_stop.h"

namespace rainex {
namespace {

using testing::ScratchDir;

ImportSettings settings_for(std::vector<std::string> csv) {
    ImportSettings s;
    s.csv_files = std::move(csv);
    s.seasons = *parse_seasons("quarters");
    return s;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// A data file is named by the first 8 letters and digits of its station, upper case, and holds
// that same id at the head of every line; the report and the gauge list name it so.
TEST(ImportNames, AStationOfAnyLengthGivesAnEightLetterFileAndId) {
    struct Case {
        std::string station;
        std::string id;
    } cases[] = {
        {"Abcdefgh", "ABCDEFGH"},        // 8: as it stands
        {"Abcdefghi", "ABCDEFGH"},       // 9: cut
        {"Llanfairfechan", "LLANFAIR"},  // many: cut
        {"St Athan 2", "STATHAN2"},      // blanks are not letters
        {"Ab", "AB"},                    // short: as it stands
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ScratchDir::write("in.csv", "station,year,month,value\n\"" + c.station + "\",1990,1,5\n\"" +
                                        c.station + "\",1991,2,6\n");
        std::ostringstream report;
        import_csv(settings_for({"in.csv"}), report);
        const std::string file = c.id + ".DAT";
        const std::string text = ScratchDir::read(file);
        ASSERT_FALSE(text.empty()) << c.station << ": no " << file << "\n" << report.str();
        // The head and every year line start with the id, padded to the fields after it.
        EXPECT_EQ(first_line(text).substr(0, 15),
                  c.id + std::string(10 - c.id.size(), ' ') + " 1990")
            << c.station;
        EXPECT_EQ(text.substr(text.find('\n') + 1, 13),
                  c.id + std::string(8 - c.id.size(), ' ') + " 1990")
            << c.station;
        // The gauge list names the data file in columns 1-40 and the station from column 41.
        EXPECT_NE(ScratchDir::read("GAUGES.LST")
                      .find("\n" + file + std::string(40 - file.size(), ' ') + c.station + "\n"),
                  std::string::npos)
            << c.station;
        EXPECT_NE(report.str().find(" Wrote " + file + ": station " + c.station + ", 1990-1991"),
                  std::string::npos)
            << report.str();
    }
}

// A wide CSV names its station by the file: a long file name is cut the same way.
TEST(ImportNames, AWideFileOfALongNameGivesAnEightLetterFile) {
    ScratchDir dir;
    ScratchDir::write("Penrhyndeudraeth.csv",
                      "year,jan,feb,mar,apr,may,jun,jul,aug,sep,oct,nov,dec\n"
                      "1990,1,2,3,4,5,6,7,8,9,10,11,12\n");
    std::ostringstream report;
    import_csv(settings_for({"Penrhyndeudraeth.csv"}), report);
    EXPECT_EQ(ScratchDir::read("PENRHYND.DAT"),
              "PENRHYND   1990 1990     78.\n"
              "PENRHYND 1990    1    2    3    4    5    6    7    8    9   10   11   12 \n");
    EXPECT_EQ(ScratchDir::read("GAUGES.LST"),
              "1 4\n3 3 3 3\n12 1 2\n3 4 5\n6 7 8\n9 10 11\n"
              "PENRHYND.DAT                            Penrhyndeudraeth\n");
}

// The number of the line a fault is on, counted in the file as an editor counts it: blank lines
// (empty, blanks only, tabs only) and the lines of a quoted field over several lines count too.
TEST(ImportLines, AFaultAfterBlankLinesNamesItsOwnLine) {
    const std::string head = "station,year,month,value\n";
    struct Case {
        std::string text;
        int line;  // of the fault
    } cases[] = {
        {head + "A,1990,1,5\n\nA,1990,2,abc\n", 4},
        {head + "\n\n\nA,1990,13,5\n", 5},
        {"\n\n" + head + "A,1990,1,5\nA,90,1,5\n", 5},
        {head + "A,1990,1,5\n   \n\t\nA,1990,1,-3\n", 5},
        {head + "A,1990,1,5\r\n\r\nA,1990,2,abc\r\n", 4},
        {head + "\"A\nB\",1990,1,5\n\nA,1990,1,x\n", 5},
        {head + "\n\"A\nB\",1990,1,5,x\n", 3},             // a row over two lines: its first line
        {head + "\nA,1990,1,5\n\nA,1990,1,6\n", 5},        // given twice
        {head + "\n\nA,1990,1,5\n\n\nB,\"1990,1,5\n", 7},  // a quote left open
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ScratchDir::write("in.csv", c.text);
        std::ostringstream report;
        try {
            import_csv(settings_for({"in.csv"}), report);
            ADD_FAILURE() << "imported: " << c.text;
        } catch (const RunStop& stop) {
            const std::string message = stop.what();
            const std::string where = "in.csv, line " + std::to_string(c.line);
            EXPECT_EQ(message.substr(0, where.size()), where) << message;
            EXPECT_NE(std::string(",:").find(message[where.size()]), std::string::npos) << message;
            EXPECT_EQ(stop.status(), 1);
        }
        EXPECT_EQ(report.str().find(" Wrote "), std::string::npos);
    }
}

// A value given twice names the other line too, after blank lines as before them.
TEST(ImportLines, AValueGivenTwiceNamesTheLineOfTheFirst) {
    ScratchDir dir;
    ScratchDir::write("in.csv", "station,year,month,value\n\n\nA,1990,1,5\n\nA,1990,1,6\n");
    std::ostringstream report;
    try {
        import_csv(settings_for({"in.csv"}), report);
        ADD_FAILURE() << "imported";
    } catch (const RunStop& stop) {
        const std::string message = stop.what();
        EXPECT_EQ(message.substr(0, 14), "in.csv, line 6") << message;
        EXPECT_NE(message.find("line 4"), std::string::npos) << message;
    }
}

// The edges of a data file: four digits a month keep the narrow layout, five need the wide one;
// a station of 200 years is taken, one of 201 refused.
TEST(ImportEdges, TheLargestNarrowValueAndTheMostYears) {
    struct Case {
        std::string rows;
        const char* layout;  // null: refused
    } cases[] = {
        {"A,1990,1,9999\n", "narrow"},
        {"A,1990,1,9999.4\n", "narrow"},
        {"A,1990,1,9999.5\n", "wide"},
        {"A,1990,1,10000\n", "wide"},
        {"A,1801,1,5\nA,2000,1,5\n", "narrow"},  // 200 years
        {"A,1800,1,5\nA,2000,1,5\n", nullptr},   // 201 years
        {"A,1000,1,5\n", "narrow"},              // the earliest year of four digits
        {"A,0999,1,5\n", nullptr},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ScratchDir::write("in.csv", "station,year,month,value\n" + c.rows);
        std::ostringstream report;
        try {
            import_csv(settings_for({"in.csv"}), report);
            ASSERT_NE(c.layout, nullptr) << "imported: " << c.rows;
            EXPECT_NE(report.str().find(std::string(c.layout) + " layout"), std::string::npos)
                << c.rows << report.str();
            const std::string head = first_line(ScratchDir::read("A.DAT"));
            EXPECT_EQ(head.size() > 28, std::string(c.layout) == "wide") << head;
        } catch (const RunStop& stop) {
            EXPECT_EQ(c.layout, nullptr) << c.rows << stop.what();
        }
    }
}

}  // namespace
}  // namespace rainex
