// A catalogue of bad inputs, each run through the real program: the input, the last console
// line the run must end with and its status. After every row no patched file exists (none is
// left under its temporary name either) and every file that was there before is unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data_files.h"
#include "run_folder.h"
#include "tests/support/lcg.h"

namespace rainex::reliability {
namespace {

namespace fs = std::filesystem;

const std::string kList = "2 2\n3 3\n12 1 2\n6 7 8\nA.DAT\nB.DAT\n";
// Together the two data files span 1950 to 1961, the years the "period outside the records" row
// expects the program to quote.
const std::string kA = observed_data_file("A", 1950, 1959, 1);
const std::string kB = observed_data_file("B", 1952, 1961, 2);

// Data file B with the text put in columns first.. of its record line n (line 1 is the header).
std::string b_with(int n, int first, const std::string& text) {
    // Splits kB at each newline; characters after a final newline, if any, are not kept, so the
    // rebuilt text always ends in a newline.
    std::vector<std::string> lines;
    std::string line;
    for (char c : kB) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    std::string& target = lines[static_cast<std::size_t>(n - 1)];
    // Columns are 1-based, so column first is offset first - 1. A line too short to take the text
    // is padded with spaces first; with first 75 and a 10,000-character text, the record grows
    // past its usual end instead of replace failing.
    if (target.size() < static_cast<std::size_t>(first - 1 + text.size()))
        target.resize(static_cast<std::size_t>(first - 1) + text.size(), ' ');
    // Exactly text.size() characters are overwritten, so "  1a" at column 25 covers columns 25-28,
    // the span the expected message quotes.
    target.replace(static_cast<std::size_t>(first - 1), text.size(), text);
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// Returns the text up to and including its n-th newline, so first_lines(kB, 1) is the header line
// alone. With fewer than n newlines, find reaches npos and the whole text comes back; n = 0 gives
// the empty string.
std::string first_lines(const std::string& text, int n) {
    std::size_t at = 0;
    for (int k = 0; k < n && at != std::string::npos; ++k) {
        at = text.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? text : text.substr(0, at);
}

// Puts a carriage return before every newline, so "2 2\n" becomes "2 2\r\n"; text with no newline
// comes back unchanged.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// 3000 bytes of every value, from the tests' one generator.
std::string binary_bytes() {
    // The fixed seed gives the same 3000 bytes on every run, which keeps the quoted text in the
    // binary-file messages stable. Each byte is bits 16-23 of one generator value.
    std::string bytes;
    Lcg g(12345u);
    for (int k = 0; k < 3000; ++k) bytes += static_cast<char>((g.next() >> 16) & 0xff);
    return bytes;
}

// A message as the program quotes unprintable bytes ("?"), written with "~" in their place.
std::string unprintable(std::string text) {
    // Only '~' changes; every other character of the expected message is kept as written.
    for (char& c : text)
        if (c == '~') c = '?';
    return text;
}

// The ending the program puts on a message that stops the run; ended() and many rows append it to
// their expected last line.
const char* const kEnded = "; the run stops here.";

struct Row {
    // Passed to SCOPED_TRACE, so a failure names the row it came from.
    const char* what;
    // Applied after standard(), so a row replaces the standard inputs or adds files beside them.
    std::function<void(const RunFolder&)> files;  // changes to the standard inputs
    // The console input fed to the program, one answer per line.
    std::string answers;
    // The exit status the run must end with: 1 for rows the program refuses, 0 for rows that must
    // still run through.
    int status;
    std::string last;       // the last console line
    std::string also = {};  // a line the console must also hold, when not empty
};

// Writes the three inputs each row starts from. The test calls this before row.files, so a row's
// own writes win.
void standard(const RunFolder& f) {
    f.write("G.LST", kList);
    f.write("A.DAT", kA);
    f.write("B.DAT", kB);
}

// For example, ended("the run label") gives "The console input ended while waiting for the run
// label; the run stops here."
std::string ended(const std::string& question) {
    return "The console input ended while waiting for " + question + kEnded;
}

// Answers in the order the rows show the questions coming: gauge list, run label, diagnostics
// level, then "N" to the period question. Level 0 asks for no log.
const std::string kRun0 = "G.LST\ncatalogue\n0\nN\n";
// Level 3 asks for both logs, P.LOG and Q.LOG, before the period question.
const std::string kRun3 = "G.LST\ncatalogue\n3\nP.LOG\nQ.LOG\nN\n";

std::vector<Row> rows() {
    // Captures the text by value, so the returned change still holds it after rows() returns and
    // the test applies it later.
    auto list = [](const std::string& text) {
        return [text](const RunFolder& f) { f.write("G.LST", text); };
    };
    // Same as list, for data file B.
    auto data_b = [](const std::string& text) {
        return [text](const RunFolder& f) { f.write("B.DAT", text); };
    };
    // Keeps the standard inputs; the row differs only in its answers.
    auto none = [](const RunFolder&) {};
    // Used as a data file name, a record, a run label and a gauge list name. Only the record and
    // the label rows are expected to run to the end.
    const std::string long_line(10000, 'x');
    return {
        // Numbers that are not numbers.
        {"letters in a value", data_b(b_with(3, 25, "  1a")), kRun0, 1,
         "B.DAT, line 3: \"  1a\" in columns 25-28 is not a whole number (the value of month 3)"},
        {"letters in a year field", data_b(b_with(2, 9, "19x2 ")), kRun0, 1,
         "B.DAT, line 2: \"19x2 \" in columns 9-13 is not a whole number (the year)"},
        {"letters in the first year", data_b(b_with(1, 11, " 19S2")), kRun0, 1,
         "B.DAT, line 1: \" 19S2\" in columns 11-15 is not a whole number (the first year)"},
        {"letters in the header value", data_b(b_with(1, 21, "   6x2. ")), kRun0, 1,
         "B.DAT, line 1: \"   6x2. \" in columns 21-28 is not a number (the header value)"},
        {"letters in a count", list("two 2\n3 3\n12 1 2\n6 7 8\nA.DAT\nB.DAT\n"), kRun0, 1,
         "G.LST, line 1: \"two\" is not a whole number (reading the numbers of gauges and "
         "seasons)"},
        {"a sign alone in a month list", list("2 2\n3 3\n12 - 2\n6 7 8\nA.DAT\nB.DAT\n"), kRun0, 1,
         "G.LST, line 3: \"-\" is not a whole number (reading the months of season 1)"},
        {"a count beyond 32 bits", list("99999999999 2\n"), kRun0, 1,
         "G.LST, line 1: \"99999999999\" is not a whole number (reading the numbers of gauges "
         "and seasons)"},
        // Files that are empty, short or cut off.
        {"an empty data file", data_b(""), kRun0, 1,
         "B.DAT, line 1: the data file is empty; a header line with its first and last year was "
         "expected"},
        {"a header only", data_b(first_lines(kB, 1)), kRun0, 1,
         " THE END OF A RAINFALL FILE WAS READ", "         B 1952 1961    612."},
        {"a short file", data_b(first_lines(kB, 6)), kRun0, 1,
         " THE END OF A RAINFALL FILE WAS READ"},
        {"an empty gauge list", list(""), kRun0, 1,
         "G.LST ended (after line 0) while the numbers of gauges and seasons were being read"},
        {"a gauge list that ends in the season table", list("2 2\n3 3\n12 1 2\n"), kRun0, 1,
         "G.LST ended (after line 3) while the months of season 2 were being read"},
        {"a gauge list that ends early", list("3 2\n3 3\n12 1 2\n6 7 8\nA.DAT\nB.DAT\n"), kRun0, 1,
         "G.LST ended after line 6 where the data file name of gauge 3 of 3 was expected"},
        {"a data file that does not exist", list("2 2\n3 3\n12 1 2\n6 7 8\nA.DAT\nNOSUCH.DAT\n"),
         kRun0, 1, "CANNOT FIND THAT DATA FILE - TRY AGAIN", "NOSUCH.DAT" + std::string(30, ' ')},
        {"a blank data file line", list("2 2\n3 3\n12 1 2\n6 7 8\nA.DAT\n   \nB.DAT\n"), kRun0, 1,
         "CANNOT FIND THAT DATA FILE - TRY AGAIN",
         "G.LST, line 6: the data file name of gauge 2 is blank"},
        // Counts, months and years outside the tables.
        {"11 gauges", list("11 2\n"), kRun0, 1,
         "G.LST, line 1: the number of gauges \"11\" is outside 1-10"},
        {"no gauge", list("0 2\n"), kRun0, 1,
         "G.LST, line 1: the number of gauges \"0\" is outside 1-10"},
        {"13 seasons", list("2 13\n"), kRun0, 1,
         "G.LST, line 1: the number of seasons \"13\" is outside 1-12"},
        {"a negative number of seasons", list("2 -1\n"), kRun0, 1,
         "G.LST, line 1: the number of seasons \"-1\" is outside 1-12"},
        {"a season of 13 months", list("2 2\n3 13\n"), kRun0, 1,
         "G.LST, line 2: the number of months of season 2 \"13\" is outside 1-12"},
        {"a season of no month", list("2 2\n0 3\n"), kRun0, 1,
         "G.LST, line 2: the number of months of season 1 \"0\" is outside 1-12"},
        {"month 13", list("2 2\n3 3\n12 1 2\n6 13 8\nA.DAT\nB.DAT\n"), kRun0, 1,
         "G.LST, line 4: month 2 of season 2 \"13\" is outside 1-12"},
        {"month 0", list("2 2\n3 3\n0 1 2\n6 7 8\nA.DAT\nB.DAT\n"), kRun0, 1,
         "G.LST, line 3: month 1 of season 1 \"0\" is outside 1-12"},
        {"a first year of three digits", data_b(b_with(1, 11, "  952")), kRun0, 1,
         "B.DAT, line 1: \"  952\" in columns 11-15 is not a four-digit year (the first year)"},
        {"a last year of five digits", data_b(b_with(1, 16, "19610")), kRun0, 1,
         "B.DAT, line 1: \"19610\" in columns 16-20 is not a four-digit year (the last year)"},
        {"a last year before the first", data_b(b_with(1, 16, " 1951")), kRun0, 1,
         "B.DAT, line 1: \" 1951\" in columns 16-20 is before the first year, 1952 (the last "
         "year)"},
        {"a period with no year", none, "G.LST\ncatalogue\n0\ny\n1990\n1980\n", 1,
         std::string("The first year to patch, 1990, is after the last year to patch, 1980: "
                     "there is no year to patch") +
             kEnded},
        {"a period outside the records", none, "G.LST\ncatalogue\n0\ny\n2000\n2010\n", 1,
         std::string("The period to patch, 2000 to 2010, lies outside the years of the rainfall "
                     "files, 1950 to 1961: there is no year to patch") +
             kEnded},
        // Answers that end early, at each question.
        {"no answer at all", none, "", 1, ended("the name of the gauge list file")},
        {"answers end at the label", none, "G.LST\n", 1, ended("the run label")},
        {"answers end at the level", none, "G.LST\nlabel\n", 1, ended("the diagnostics level")},
        {"answers end at the printed log", none, "G.LST\nlabel\n1\n", 1,
         ended("the name of the printed-output log")},
        {"answers end at the plotted log", none, "G.LST\nlabel\n2\nP.LOG\n", 1,
         ended("the name of the plotted-output log")},
        {"answers end at the period", none, "G.LST\nlabel\n0\n", 1,
         ended("the answer to PATCH ONLY A SPECIFIED PERIOD")},
        {"answers end at the first year", none, "G.LST\nlabel\n0\nY\n", 1,
         ended("the first year to patch")},
        {"answers end at the last year", none, "G.LST\nlabel\n0\nY\n1950\n", 1,
         ended("the last year to patch")},
        {"answers end after a missing gauge list", none, "NOSUCH.LST\n", 1,
         ended("the name of the gauge list file"),
         " THAT FILE DOES NOT EXIST - TRY AGAIN OR ENTER ^C"},
        {"a level of -1", none, "G.LST\nlabel\n-1\n", 1, ended("the diagnostics level"),
         " THE LEVEL MUST BE 0, 1, 2, 3 OR 4 - TRY AGAIN"},
        {"a level of 7", none, "G.LST\nlabel\n7\n", 1, ended("the diagnostics level"),
         " THE LEVEL MUST BE 0, 1, 2, 3 OR 4 - TRY AGAIN"},
        {"a level in words", none, "G.LST\nlabel\nthree\n", 1,
         "Console input, line 3: \"three\" is not a whole number (the diagnostics level)"},
        // Binary files, long lines and CRLF line ends.
        {"a binary data file", data_b(binary_bytes()), kRun0, 1,
         unprintable("B.DAT, line 1: \"3i~~~\" in columns 11-15 is not a whole number (the first "
                     "year)")},
        {"a binary gauge list", list(binary_bytes()), kRun0, 1,
         unprintable("G.LST, line 1: \"9<~~~~~`~~3i~~~~~~~~a~B~~]~~~I~~q~~W~~`5z~~.~G~u~~~px~W~~~`i"
                     "...\" is not a whole number (reading the numbers of gauges and seasons)")},
        {"a data file name of 10,000 characters",
         list("2 2\n3 3\n12 1 2\n6 7 8\nA.DAT\n" + long_line + "\n"), kRun0, 1,
         "CANNOT FIND THAT DATA FILE - TRY AGAIN", std::string(40, 'x')},
        {"a record of 10,000 characters", data_b(b_with(4, 75, long_line)), kRun3, 0,
         "There you go!"},
        {"a run label of 10,000 characters", none, "G.LST\n" + long_line + "\n3\nP.LOG\nQ.LOG\nN\n",
         0, "There you go!"},
        {"a gauge list name of 10,000 characters", none, long_line + "\n", 1,
         ended("the name of the gauge list file"),
         " THAT FILE DOES NOT EXIST - TRY AGAIN OR ENTER ^C"},
        {"CRLF line ends everywhere",
         [](const RunFolder& f) {
             // Every input and every answer ends its lines in "\r\n", and the run must still
             // finish.
             f.write("G.LST", crlf(kList));
             f.write("A.DAT", crlf(kA));
             f.write("B.DAT", crlf(kB));
         },
         crlf(kRun3), 0, "There you go!"},
        // Files that are not plain files.
        {"a data file that is a folder",
         [](const RunFolder& f) {
             // C.DAT is named as gauge 2's data file but made a folder, so opening it as a data
             // file fails.
             f.write("G.LST", "2 2\n3 3\n12 1 2\n6 7 8\nA.DAT\nC.DAT\n");
             fs::create_directory(f / "C.DAT");
         },
         kRun0, 1, "ERROR OPENING THE INPUT FILE"},
        {"a data file that is a pipe",
         [](const RunFolder& f) {
             // PIPE.DAT is a named pipe rather than a plain file; the run must end with the same
             // line as for a folder.
             f.write("G.LST", "2 2\n3 3\n12 1 2\n6 7 8\nA.DAT\nPIPE.DAT\n");
             ::mkfifo((f / "PIPE.DAT").c_str(), 0600);
         },
         kRun0, 1, "ERROR OPENING THE INPUT FILE"},
        {"a gauge list that is a pipe",
         [](const RunFolder& f) { ::mkfifo((f / "PIPE.LST").c_str(), 0600); }, "PIPE.LST\n", 1,
         std::string("The gauge list file \"PIPE.LST\" exists but cannot be opened for reading "
                     "(it is not a plain file)") +
             kEnded},
        // Logs that would replace an input of the run are asked for again.
        {"a log that is the gauge list", none, "G.LST\nlabel\n1\n./G.LST\n", 1,
         ended("the name of the printed-output log"),
         " THAT FILE IS THE FILE-NAMES FILE - TRY AGAIN"},
        {"a log that is a data file by another spelling", none, "G.LST\nlabel\n1\nsub/../B.DAT\n",
         1, ended("the name of the printed-output log"),
         " THAT FILE IS THE DATA FILE OF GAUGE 2 (B.DAT) - TRY AGAIN"},
        {"a log that is a data file through a link",
         [](const RunFolder& f) { fs::create_symlink("A.DAT", f / "LINK.LOG"); },
         "G.LST\nlabel\n1\nLINK.LOG\n", 1, ended("the name of the printed-output log"),
         " THAT FILE IS THE DATA FILE OF GAUGE 1 (A.DAT) - TRY AGAIN"},
        {"a plotted log that is the printed log", none, "G.LST\nlabel\n2\nP.LOG\n./P.LOG\n", 1,
         ended("the name of the plotted-output log"),
         " THAT FILE IS THE PRINTED OUTPUT LOG - TRY AGAIN"},
        {"a log that a patched file would replace", none, "G.LST\nlabel\n1\nA.PAT\n", 1,
         ended("the name of the printed-output log"),
         " THE PATCHED FILE A.PAT WILL BE WRITTEN THERE - TRY AGAIN"},
        // Patched files that would replace an input, or each other, stop the run.
        {"two gauges patched into one file",
         [](const RunFolder& f) {
             // A.DAT and A.RAN differ only after the ".", so both would be patched into A.PAT, as
             // the expected message says.
             f.write("G.LST", "2 2\n3 3\n12 1 2\n6 7 8\nA.DAT\nA.RAN\n");
             // A.RAN holds B's records, so it is a readable data file and only the name clash can
             // stop the run.
             f.write("A.RAN", kB);
         },
         kRun0, 1,
         std::string("The data files \"A.DAT\" and \"A.RAN\" would both be patched into "
                     "\"A.PAT\": rename one of them so that their first 8 characters before the "
                     "\".\" differ") +
             kEnded},
        {"two data files of one folder, by two spellings, patched into one file",
         [](const RunFolder& f) {
             fs::create_directory(f / "data");
             // "./data" and "data" spell one folder two ways, and the clash must still be found.
             f.write("G.LST", "2 2\n3 3\n12 1 2\n6 7 8\n./data/A.DAT\ndata/A.RAN\n");
             f.write("data/A.DAT", kA);
             f.write("data/A.RAN", kB);
         },
         kRun0, 1,
         std::string("The data files \"./data/A.DAT\" and \"data/A.RAN\" would both be patched "
                     "into \"./data/A.PAT\": rename one of them so that their first 8 characters "
                     "before the \".\" differ") +
             kEnded},
        {"a patched file that is a data file",
         [](const RunFolder& f) {
             // Gauge 2's data file is named A.PAT, the name A.DAT's patched file would take.
             f.write("G.LST", "2 2\n3 3\n12 1 2\n6 7 8\nA.DAT\nA.PAT\n");
             f.write("A.PAT", kB);
         },
         kRun0, 1,
         std::string("The patched file \"A.PAT\" of \"A.DAT\" would replace the data file "
                     "\"A.PAT\": rename that data file") +
             kEnded},
        {"a patched file that is the gauge list",
         [](const RunFolder& f) { f.write("B.PAT", kList); }, "B.PAT\ncatalogue\n0\nN\n", 1,
         std::string("The patched file \"B.PAT\" of \"B.DAT\" would replace the gauge list file "
                     "\"B.PAT\": rename that data file") +
             kEnded},
        // Files that cannot be made or written.
        {"a log in a folder that does not exist", none, "G.LST\nlabel\n1\nnodir/P.LOG\n", 1,
         std::string("The printed-output log \"nodir/P.LOG\" cannot be created (No such file or "
                     "directory)") +
             kEnded},
        {"a printed log on a full disk", none, "G.LST\nlabel\n1\n/dev/full\nN\n", 1,
         std::string("The printed-output log \"/dev/full\" cannot be written (No space left on "
                     "device)") +
             kEnded},
        {"a plotted log on a full disk", none, "G.LST\nlabel\n2\nP.LOG\n/dev/full\nN\n", 1,
         std::string("The plotted-output log \"/dev/full\" cannot be written (No space left on "
                     "device)") +
             kEnded},
        // Something a file cannot replace in a patched file's place stops the run before the
        // seasons, naming it; the earlier patched files stay as they were.
        {"a folder in the place of a patched file",
         [](const RunFolder& f) {
             // This file exists before the run, so the test requires it unchanged after the run
             // stops at B.PAT. Its text lacks the patched-file heading, so the final check does
             // not flag it.
             f.write("A.PAT", "an earlier patched file\n");
             fs::create_directory(f / "B.PAT");
         },
         kRun0, 1,
         std::string("The patched file \"B.PAT\" of \"B.DAT\" would replace the folder \"B.PAT\": "
                     "move or rename that folder") +
             kEnded},
        {"a named pipe in the place of a patched file",
         [](const RunFolder& f) { ::mkfifo((f / "A.PAT").c_str(), 0600); }, kRun0, 1,
         std::string("The patched file \"A.PAT\" of \"A.DAT\" would replace the named pipe "
                     "\"A.PAT\": move or rename that named pipe") +
             kEnded},
    };
}

bool is_patched_file(const std::string& text) {
    // Recognises a patched file by the heading at its start; after a refused run no file may begin
    // with it.
    return text.starts_with(" OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX");
}

TEST(Catalogue, EveryBadInputEndsWithItsMessageAndLeavesTheInputsAsTheyWere) {
    // Counts the rows run; the total is printed at the end.
    int tried = 0;
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.what);
        // A RunFolder is made inside the loop, one per row, and standard() then writes the inputs
        // into it.
        RunFolder folder;
        standard(folder);
        row.files(folder);
        // Taken after the row's own changes, so files a row adds, such as an earlier A.PAT, must
        // also be left as they were.
        const auto before = folder.files();
        // Runs the program with row.answers as its console input.
        const Outcome o = folder.run_binary(row.answers);
        ++tried;

        // The whole console is printed on a mismatch, since the status alone rarely shows why.
        EXPECT_EQ(o.status, row.status) << o.console;
        // Only the final console line is compared; earlier lines are checked through row.also.
        EXPECT_EQ(last_line(o.console), row.last);
        if (!row.also.empty()) {
            // Searched with a newline on each side, so also must match a whole line, not part of
            // one, and a line that opens the console cannot match.
            EXPECT_NE(o.console.find("\n" + row.also + "\n"), std::string::npos) << o.console;
        }
        // Every input is unchanged, and no file holds patched values.
        const auto after = folder.files();
        // Each file present before the run must still exist and hold the same bytes.
        for (const auto& [name, text] : before) {
            ASSERT_TRUE(after.count(name)) << name << " is gone";
            EXPECT_TRUE(after.at(name) == text) << name << " was changed";
        }
        // Each file after the run is checked, new ones included: none may carry the patched-file
        // heading, and a ".tmp" name is allowed only if it was there before.
        for (const auto& [name, text] : after) {
            EXPECT_FALSE(is_patched_file(text)) << "patched file " << name;
            EXPECT_FALSE(name.ends_with(".tmp") && !before.count(name)) << name << " left";
        }
    }
    // Printed so a log shows how many rows were run.
    std::printf("bad inputs tried: %d\n", tried);
}

}  // namespace
}  // namespace rainex::reliability
