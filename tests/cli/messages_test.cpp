// What the commands say: usage errors that say what an option takes, errors on standard error
// apart from the console lines on standard output, the nearest command to a mistyped one, a
// folder or a CSV file given where a gauge list is expected, a blank label, and --quiet.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "tests/support/command_line_call.h"
#include "tests/support/scratch_folder.h"

namespace rainex::cli {
namespace {

namespace fs = std::filesystem;

const std::string kAlpha = std::string(RAINEX_TEST_DATA) + "/alpha";

// A copy of the small group alpha (GAUGES.LST, ALPHA.DAT, BETA.DAT) in a folder of the scratch
// folder.
std::string copy_alpha(const testing::ScratchFolder& scratch, const std::string& name = "alpha") {
    fs::copy(kAlpha, scratch / name, fs::copy_options::recursive);
    return (scratch / name).string();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(Messages, UsageErrorsSayWhatTheOptionTakes) {
    struct Case {
        std::vector<std::string> args;
        std::string line;  // the first line on standard error, whole
    } cases[] = {
        {{"batch", "g", "--jobs", "0"},
         "rainex batch: --jobs takes a whole number, 1 or more, not \"0\""},
        {{"batch", "g", "--jobs", "99999999999"},
         "rainex batch: --jobs takes a whole number, 1 or more, not \"99999999999\""},
        {{"batch", "g", "--jobs", "2x"},
         "rainex batch: --jobs takes a whole number, 1 or more, not \"2x\""},
        {{"run", "G.LST", "--level", "5"},
         "rainex run: --level takes a whole number from 0 to 4, not \"5\""},
        {{"run", "G.LST", "--level", "+1"},
         "rainex run: --level takes a whole number from 0 to 4, not \"+1\""},
        {{"run", "G.LST", "--level", " 1"},
         "rainex run: --level takes a whole number from 0 to 4, not \" 1\""},
        {{"run", "G.LST", "--level"}, "rainex run: --level needs its value (N)"},
        {{"validate", "G.LST", "--repeats", "0"},
         "rainex validate: --repeats takes a whole number from 1 to 1000, not \"0\""},
        {{"validate", "G.LST", "--repeats", "1001"},
         "rainex validate: --repeats takes a whole number from 1 to 1000, not \"1001\""},
        {{"validate", "G.LST", "--jobs", "257"},
         "rainex validate: --jobs takes a whole number from 1 to 256, not \"257\""},
        {{"validate", "G.LST", "--fraction", "0"},
         "rainex validate: --fraction takes a number above 0 and below 1, such as 0.1, not \"0\""},
        {{"validate", "G.LST", "--fraction", "1"},
         "rainex validate: --fraction takes a number above 0 and below 1, such as 0.1, not \"1\""},
        {{"validate", "G.LST", "--fraction", "0.5x"},
         "rainex validate: --fraction takes a number above 0 and below 1, such as 0.1, not "
         "\"0.5x\""},
        {{"validate", "G.LST", "--fraction", "nan"},
         "rainex validate: --fraction takes a number above 0 and below 1, such as 0.1, not "
         "\"nan\""},
        {{"validate", "G.LST", "--seed", "-1"},
         "rainex validate: --seed takes a whole number from 0 to 18446744073709551615, not "
         "\"-1\""},
        {{"validate", "G.LST", "--seed", "18446744073709551616"},
         "rainex validate: --seed takes a whole number from 0 to 18446744073709551615, not "
         "\"18446744073709551616\""},
        {{"rnu", "G.LST"}, "rainex: \"rnu\" is not a command; did you mean 'run'?"},
        {{"btach", "a", "b"}, "rainex: \"btach\" is not a command; did you mean 'batch'?"},
        {{"Import", "x.csv"}, "rainex: \"Import\" is not a command; did you mean 'import'?"},
        {{"valdiate"}, "rainex: \"valdiate\" is not a command; did you mean 'validate'?"},
        {{"frob"},
         "rainex: \"frob\" is not a command (the commands: run, batch, import, validate, network, "
         "network-merge)"},
        {{"x"},
         "rainex: \"x\" is not a command (the commands: run, batch, import, validate, network, "
         "network-merge)"},
        {{"/"},
         "rainex: \"/\" is not a command; to run the gauge group it names, give 'rainex "
         "run /'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const CommandResult r = call_rainex(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(first_line(r.err), c.line);
    }
    // Values at the ends of each range are taken.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"validate", "--help", "--repeats", "1000"}, {"validate", "--help", "--seed", "0"}}) {
        EXPECT_EQ(call_rainex(args).status, 0);
    }
}

// A run that stops writes its console lines (the banner first) to standard output and the
// message it stopped on to standard error, alone.
TEST(Messages, ARunThatStopsSaysWhyOnStandardError) {
    const testing::ScratchFolder scratch;
    const std::string group = copy_alpha(scratch);
    fs::remove(fs::path(group) / "BETA.DAT");
    const CommandResult r = call_rainex({"run", group + "/GAUGES.LST", "--label", "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("R A I N E X"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("CANNOT FIND"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "CANNOT FIND THAT DATA FILE - TRY AGAIN\n");

    // What keeps an output from being written goes there too, after the run's own lines.
    fs::copy_file(kAlpha + "/BETA.DAT", fs::path(group) / "BETA.DAT");
    const CommandResult clash =
        call_rainex({"run", group, "--label", "x", "--csv", group + "/GAUGES.LST"});
    EXPECT_EQ(clash.status, 1);
    EXPECT_EQ(clash.out, "");
    EXPECT_NE(clash.err.find("would replace the gauge list file"), std::string::npos) << clash.err;
}

// Advice names the command's own option, where the dialogue asks its question.
TEST(Messages, APeriodTooLongIsNarrowedWithTheCommandsOption) {
    const testing::ScratchFolder scratch;
    const auto data_file = [](const std::string& name, int first, int last) {
        std::string text = name + std::string(11 - name.size(), ' ') + std::to_string(first) + " " +
                           std::to_string(last) + "    100.\n";
        for (int y = first; y <= last; ++y) {
            text += name + std::string(9 - name.size(), ' ') + std::to_string(y);
            for (int m = 0; m < 12; ++m) text += "   10";
            text += '\n';
        }
        return text;
    };
    scratch.write("GAUGES.LST", "2 1\n12\n1 2 3 4 5 6 7 8 9 10 11 12\nOLD.DAT\nNEW.DAT\n");
    scratch.write("OLD.DAT", data_file("OLD", 1790, 1795));
    scratch.write("NEW.DAT", data_file("NEW", 2000, 2005));
    for (const char* command : {"run", "validate"}) {
        SCOPED_TRACE(command);
        const CommandResult r = call_rainex({command, (scratch / "GAUGES.LST").string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Give at most 200 years with --period, such as --period 1806-2005;"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("PATCH ONLY"), std::string::npos) << r.err;
    }
    // With the period given, the group runs (to its end: it has months no gauge observed).
    EXPECT_EQ(
        call_rainex({"run", (scratch / "GAUGES.LST").string(), "--period", "1806-2005"}).status, 3);
}

// `run FOLDER` runs the folder's GAUGES.LST, as `batch` takes a folder.
TEST(Messages, RunTakesAFoldersGaugeList) {
    const testing::ScratchFolder scratch;
    const std::string group = copy_alpha(scratch);
    const CommandResult by_folder = call_rainex({"run", group, "--label", "x"});
    const CommandResult by_list = call_rainex({"run", group + "/GAUGES.LST", "--label", "x"});
    EXPECT_EQ(by_folder.status, 0) << by_folder.err;
    EXPECT_EQ(by_folder.err, "");
    EXPECT_NE(by_folder.out.find("  BETA.DAT\n Hold-out: "), std::string::npos) << by_folder.out;
    EXPECT_EQ(by_folder.out, by_list.out);

    // A folder without a gauge list stops the run naming the file looked for.
    fs::create_directories(scratch / "empty");
    const CommandResult none = call_rainex({"run", (scratch / "empty").string()});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("empty/GAUGES.LST\" does not exist"), std::string::npos) << none.err;
}

// A CSV file given as the gauge list points to `rainex import`: by its name, or by a first line
// with commas; a gauge list named .csv, or with commas in its first line, is still run.
TEST(Messages, ACsvFileGivenAsTheGaugeListPointsToImport) {
    const testing::ScratchFolder scratch;
    const std::string csv = (scratch / "rain.csv").string();
    const std::string txt = (scratch / "rain.txt").string();
    scratch.write("rain.csv", "1961,10,12,14\n");
    scratch.write("rain.txt", "station,year,month,value\nX,1961,1,10\n");
    for (const std::string& file : {csv, txt}) {
        SCOPED_TRACE(file);
        const CommandResult r = call_rainex({"run", file});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(first_line(r.err), "rainex run: \"" + file +
                                         "\" looks like a CSV file, not a gauge list; make data "
                                         "files and a gauge list of it with 'rainex import " +
                                         file + "', then run the gauge list that import writes");
        // A batch says so in the group's row and runs nothing of it.
        const CommandResult b = call_rainex({"batch", file});
        EXPECT_EQ(b.status, 1);
        EXPECT_NE(b.out.find("'rainex import " + file + "'"), std::string::npos) << b.out;
        EXPECT_FALSE(fs::exists(scratch / "rain-CONSOLE.LOG"));
    }
    const std::string group = copy_alpha(scratch);
    fs::rename(fs::path(group) / "GAUGES.LST", fs::path(group) / "GAUGES.csv");
    const std::string list = group + "/GAUGES.csv";
    EXPECT_EQ(call_rainex({"run", list}).status, 0);
    std::ofstream(group + "/COMMA.LST") << "2,1\n2\n1 2\nALPHA.DAT\nBETA.DAT\n";
    EXPECT_EQ(call_rainex({"run", group + "/COMMA.LST"}).status, 0);
}

// A batch item whose gauge list is not a plain file says what it is.
TEST(Messages, ABatchItemThatIsNoPlainFileSaysWhatItIs) {
    const testing::ScratchFolder scratch;
    fs::create_directories(scratch / "nested/GAUGES.LST");
    ASSERT_EQ(::mkfifo((scratch / "PIPE.LST").c_str(), 0600), 0);
    const std::string nested = (scratch / "nested").string();
    const std::string pipe = (scratch / "PIPE.LST").string();
    EXPECT_EQ(not_a_gauge_list(nested, batch_gauge_list(nested)),
              "the gauge list " + nested + "/GAUGES.LST is a folder, not a plain file");
    EXPECT_EQ(not_a_gauge_list(pipe, pipe),
              "the gauge list " + pipe + " is a named pipe, not a plain file");
    EXPECT_EQ(not_a_gauge_list("/nowhere", "/nowhere"), "no gauge list file of that name");
    const std::string empty = scratch.path().string();
    EXPECT_EQ(not_a_gauge_list(empty, batch_gauge_list(empty)), "the folder holds no GAUGES.LST");

    const CommandResult r = call_rainex({"batch", pipe, "--jobs", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(pipe + ": the gauge list " + pipe + " is a named pipe"), std::string::npos)
        << r.out;
}

// --label "" gives the blank label of the dialogue's empty answer; no --label gives the date.
TEST(Messages, AnEmptyLabelIsBlank) {
    const testing::ScratchFolder scratch;
    const std::string group = copy_alpha(scratch);
    const std::string printed = group + "/GAUGES-PRINTED.LOG";
    const std::string blank = " AT DATE & TIME " + std::string(65, ' ') + "\n";
    ASSERT_EQ(call_rainex({"run", group, "--level", "1", "--label", ""}).status, 0);
    EXPECT_NE(read_file(printed).find(blank), std::string::npos);
    ASSERT_EQ(call_rainex({"run", group, "--level", "1"}).status, 0);
    const std::string dated = read_file(printed);
    EXPECT_EQ(dated.find(blank), std::string::npos);
    EXPECT_NE(dated.find(" AT DATE & TIME 20"), std::string::npos);
}

// --quiet keeps only each command's summary and its errors.
TEST(Messages, QuietKeepsTheSummaryAndTheErrors) {
    const testing::ScratchFolder scratch;
    const std::string group = copy_alpha(scratch);
    const CommandResult run = call_rainex({"run", group, "--quiet"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind(" Summary per gauge, months of 2001-2006", 0), 0u) << run.out;
    EXPECT_EQ(run.out.find("There you go!"), std::string::npos);

    const CommandResult loud = call_rainex({"run", group});
    EXPECT_TRUE(loud.out.ends_with(run.out));
    EXPECT_NE(loud.out.find("There you go!"), std::string::npos);

    fs::remove(fs::path(group) / "BETA.DAT");
    const CommandResult stopped = call_rainex({"run", group, "-q"});
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.out, "");
    EXPECT_EQ(stopped.err, "CANNOT FIND THAT DATA FILE - TRY AGAIN\n");
    fs::copy_file(kAlpha + "/BETA.DAT", fs::path(group) / "BETA.DAT");

    const CommandResult batch = call_rainex({"batch", group, "--quiet"});
    EXPECT_EQ(batch.status, 0);
    EXPECT_EQ(batch.out.rfind(" status seasons", 0), 0u) << batch.out;

    const CommandResult validate =
        call_rainex({"validate", group, "--quiet", "--repeats", "1", "--fraction", "0.3"});
    EXPECT_EQ(validate.status, 0) << validate.err;
    EXPECT_EQ(validate.out.rfind(" gauge ", 0), 0u) << validate.out;

    scratch.write("w.csv", "station,year,month,value\nX,2001,1,10\nY,2001,1,3\n");
    const std::string list = (scratch / "i/I.LST").string();
    fs::create_directories(scratch / "i");
    const CommandResult import =
        call_rainex({"import", (scratch / "w.csv").string(), "--list", list, "--quiet"});
    EXPECT_EQ(import.status, 0) << import.err;
    EXPECT_EQ(import.out, "");
    EXPECT_TRUE(fs::exists(list));
    // Its errors stay.
    const CommandResult refused =
        call_rainex({"import", (scratch / "w.csv").string(), "--list", list, "--quiet"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err, "");
}

}  // namespace
}  // namespace rainex::cli
