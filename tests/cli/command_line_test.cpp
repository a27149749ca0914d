// The command line: help and version, and the usage errors that end with one line saying what
// is wrong, a line pointing to the help and status 2, before anything is run.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_options.h"
#include "tests/support/command_line_call.h"
#include "tests/support/scratch_folder.h"

namespace rainex::cli {
namespace {

using Result = CommandResult;

// Every test here goes through this one call: the args are the words after the program name, and
// the Result holds the exit status and the output and error text that the checks read.
Result parse(const std::vector<std::string>& args) { return call_rainex(args); }

// Each help page, whether top level or one command's, must name its own options and also list all
// four exit statuses.
TEST(CommandLine, HelpNamesEveryOptionAndTheExitStatuses) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> shown;
    } cases[] = {
        {{"--help"}, {"run", "batch", "--version"}},
        {{"run", "--help"},
         {"GAUGES.LST", "--level", "--label", "--printed", "--plotted", "--period", "--out",
          "--extend", "--min-neighbours"}},
        {{"batch", "--help"},
         {"LIST", "--jobs", "--level", "--label", "--period", "--extend", "--min-neighbours"}},
        {{"validate", "--help"}, {"--extend", "--min-neighbours"}},
    };
    for (const Case& c : cases) {
        const Result r = parse(c.args);
        // Only the first argument labels a failure, as in "run ...". The missing word itself is
        // printed after the failing check.
        SCOPED_TRACE(c.args.front() + " ...");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        for (const std::string& word : c.shown)
            EXPECT_NE(r.out.find(word), std::string::npos) << word;
        // These are prefixes of the status lines, matched with find. Each line must therefore open
        // with two spaces, the digit and two spaces before its words, and may run on after them.
        for (const char* status : {"  0  done", "  1  the run stopped", "  2  a usage error",
                                   "  3  done, but some months"})
            EXPECT_NE(r.out.find(status), std::string::npos) << status;
    }
    // batch takes no file options of a single group.
    EXPECT_EQ(parse({"batch", "--help"}).out.find("--printed"), std::string::npos);
}

TEST(CommandLine, VersionIsOneLine) {
    const Result r = parse({"--version"});
    EXPECT_EQ(r.status, 0);
    // rfind at position 0 is a prefix test, so the line must begin "rainex ".
    EXPECT_EQ(r.out.rfind("rainex ", 0), 0u);
    // A single newline, found at the last position, proves one line. For "rainex X\n" the size is
    // 9 and the newline is at 8.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
}

TEST(CommandLine, UsageErrorsSayWhatIsWrongInOneLineWithStatus2) {
    struct Case {
        std::vector<std::string> args;
        std::string command;  // the command the hint names
        std::string said;     // found in the first line
    } cases[] = {
        {{"frob"}, "rainex", "frob"},
        {{"--frob"}, "rainex", "--frob"},
        {{"--level", "1"}, "rainex", "--level"},
        {{"run"}, "rainex run", "GAUGES.LST is required"},
        {{"run", "A.LST", "B.LST"}, "rainex run", "B.LST"},
        {{"run", "G.LST", "--frob"}, "rainex run", "--frob"},
        {{"run", "G.LST", "--level"}, "rainex run", "--level"},
        {{"run", "G.LST", "--level", "5"}, "rainex run", "--level"},
        {{"run", "G.LST", "--level", "-1"}, "rainex run", "--level"},
        {{"run", "G.LST", "--level", "two"}, "rainex run", "--level"},
        {{"run", "G.LST", "--period"}, "rainex run", "--period"},
        {{"run", "G.LST", "--period", "1990"}, "rainex run", "two years joined by \"-\""},
        {{"run", "G.LST", "--period", "1990-19x5"}, "rainex run", "two years joined by \"-\""},
        {{"run", "G.LST", "--period", "1990-"}, "rainex run", "two years joined by \"-\""},
        {{"run", "G.LST", "--period", "1995-1990"},
         "rainex run",
         "the first year 1995 is after the last year 1990"},
        {{"run", "G.LST", "--label", "two\nlines"}, "rainex run", "one line"},
        {{"run", "G.LST", "--printed"}, "rainex run", "--printed"},
        {{"batch"}, "rainex batch", "LIST is required"},
        {{"batch", "g", "--jobs", "0"}, "rainex batch", "--jobs"},
        {{"batch", "g", "--jobs", "many"}, "rainex batch", "--jobs"},
        {{"batch", "g", "--out", "x"}, "rainex batch", "--out"},
        {{"validate", "G.LST", "--period", "1990"}, "rainex validate", "two years joined by \"-\""},
        {{"run", "G.LST", "--extend", "some"}, "rainex run", "--extend"},
        {{"run", "G.LST", "--extend"}, "rainex run", "--extend"},
        {{"run", "G.LST", "--min-neighbours", "11"}, "rainex run", "from 0 to 10, not \"11\""},
        {{"run", "G.LST", "--min-neighbours", "-1"}, "rainex run", "--min-neighbours"},
        {{"batch", "g", "--extend", "outside"}, "rainex batch", "--extend"},
        {{"batch", "g", "--min-neighbours", "two"}, "rainex batch", "--min-neighbours"},
        {{"validate", "G.LST", "--extend", "ALL"}, "rainex validate", "--extend"},
        {{"validate", "G.LST", "--min-neighbours", "1.5"}, "rainex validate", "--min-neighbours"},
    };
    // Each usage error must leave out empty and put exactly two lines in err: a first line naming
    // the command and the fault, then the exact hint line.
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const Result r = parse(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const auto end = r.err.find('\n');
        // This is an ASSERT rather than an EXPECT, so that substr below never runs on err without
        // a newline.
        ASSERT_NE(end, std::string::npos);
        const std::string first = r.err.substr(0, end);
        // For {"run"}, the first line must begin "rainex run: " and hold "GAUGES.LST is required".
        EXPECT_EQ(first.rfind(c.command + ": ", 0), 0u) << first;
        EXPECT_NE(first.find(c.said), std::string::npos) << first;
        EXPECT_EQ(r.err.substr(end + 1), "Run '" + c.command + " --help' for the usage.\n");
    }
}

// Two items of a batch that would write one console file and one set of logs (one group named
// twice, or two gauge lists whose names agree up to their first ".") are refused before any
// group is run.
TEST(CommandLine, BatchRefusesGroupsThatWouldWriteTheSameFiles) {
    // The folder wales exists with an empty GAUGES.LST, so g names a real group folder, while
    // A.LST and B.LST are never written.
    const testing::ScratchFolder folder;
    std::filesystem::create_directories(folder / "wales");
    folder.write("wales/GAUGES.LST", "");
    const std::string g = (folder / "wales").string();
    // Each case must fail: a folder and the GAUGES.LST inside it, one list spelt through "../" and
    // "./", A.LST and A.OLD.LST (both cut at the first "." to A), and one list repeated with
    // another item between.
    struct Case {
        std::vector<std::string> items;
        std::string said;
    } cases[] = {
        {{g, g + "/GAUGES.LST"}, g + "/GAUGES.LST"},
        {{g + "/GAUGES.LST", g + "/../wales/./GAUGES.LST"}, "would write the same files"},
        {{g + "/A.LST", g + "/A.OLD.LST"}, g + "/A-CONSOLE.LOG"},
        {{g + "/B.LST", "x", g + "/B.LST"}, g + "/B.LST"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"batch"};
        args.insert(args.end(), c.items.begin(), c.items.end());
        // The last item is the repeated or clashing one in each case, so it labels the failure.
        SCOPED_TRACE(c.items.back());
        const Result r = parse(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("rainex batch: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    // Different gauge lists in one folder are different groups: they are run (and fail here).
    const Result r = parse({"batch", g + "/A.LST", g + "/B.LST", "--jobs", "1"});
    // Neither list exists, so both groups are run and stop, giving status 1 rather than the usage
    // status 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" 2 groups, 2 failed"), std::string::npos) << r.out;
}

TEST(RunOptions, DefaultLogsSitBesideTheGaugeList) {
    // The file name is cut at its first "." and "-" plus the log kind plus ".LOG" is added.
    // "group.list.txt" gives "group-PRINTED.LOG", and a "." in the folder, as in "a.b/LIST", is
    // left alone.
    EXPECT_EQ(default_log("pen2/GAUGES.LST", "PRINTED"), "pen2/GAUGES-PRINTED.LOG");
    EXPECT_EQ(default_log("GAUGES.LST", "PLOTTED"), "GAUGES-PLOTTED.LOG");
    EXPECT_EQ(default_log("/data/wales/group.list.txt", "PRINTED"),
              "/data/wales/group-PRINTED.LOG");
    EXPECT_EQ(default_log("a.b/LIST", "PLOTTED"), "a.b/LIST-PLOTTED.LOG");
}

TEST(RunOptions, SettingsAreTheDialoguesAnswers) {
    RunOptions o;
    o.level = 2;
    o.period = "1961-1990";
    o.printed = "/tmp/logs/a-very-long-name-for-a-printed-log-of-this-group.txt";
    o.out = "patched";
    const RunRequest r = run_request("pen2/GAUGES.LST", o, "label");
    EXPECT_EQ(r.settings.IDIAG, 2);
    // ANS is 'Y' because a period was given. Clearing the period at the end of this test turns it
    // to 'N'.
    EXPECT_EQ(r.settings.ANS, 'Y');
    EXPECT_EQ(r.settings.IFYEAR, 1961);
    EXPECT_EQ(r.settings.ILYEAR, 1990);
    // FTIME is the label followed by exactly 60 spaces.
    EXPECT_EQ(r.settings.FTIME, "label" + std::string(60, ' '));
    // The log heads name the logs without their folders, in 40 columns.
    EXPECT_EQ(r.settings.FOUT, "a-very-long-name-for-a-printed-log-of-th");
    // The default plotted log name has 18 characters, padded with 22 spaces to the same 40
    // columns.
    EXPECT_EQ(r.settings.FPLOT, "GAUGES-PLOTTED.LOG" + std::string(22, ' '));
    EXPECT_EQ(r.printed_path, o.printed);
    // With no plotted path in the options, the default from default_log beside the gauge list is
    // used.
    EXPECT_EQ(r.plotted_path, "pen2/GAUGES-PLOTTED.LOG");
    // The data folder is the gauge list's folder. data_path joins relative names to it and leaves
    // absolute ones as they are.
    EXPECT_EQ(r.folders.data, "pen2");
    EXPECT_EQ(r.folders.patched, "patched");
    EXPECT_EQ(r.folders.data_path("X.DAT"), "pen2/X.DAT");
    EXPECT_EQ(r.folders.data_path("/abs/X.DAT"), "/abs/X.DAT");
    EXPECT_EQ(r.folders.patched_path("X.PAT"), "patched/X.PAT");

    // Nothing is left not estimated unless asked for.
    EXPECT_FALSE(r.settings.leave.leaves_any());
    // The option strings map to the leave rule: "inside" becomes ExtendMode::inside, and the
    // neighbour count passes through unchanged.
    o.extend = "inside";
    o.min_neighbours = 3;
    const LeaveRule asked = run_request("GAUGES.LST", o, "").settings.leave;
    EXPECT_EQ(asked.extend, ExtendMode::inside);
    EXPECT_EQ(asked.min_neighbours, 3);

    o.period.clear();
    EXPECT_EQ(run_request("GAUGES.LST", o, "").settings.ANS, 'N');
}

}  // namespace
}  // namespace rainex::cli
