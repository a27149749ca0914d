/*
 * Drives the console set-up through set_up with scripted answers and checks the exact console
 * text, the settings it records, which logs it opens and what it writes into them. Each test works
 * in a fresh ScratchDir, feeds its answers through an istringstream into Console and collects the
 * output that RunContext writes to an ostringstream. Expected text is built from the title box,
 * the level menu and the prompt lines, so any change to a prompt's spacing shows as a mismatch.
 * The failing cases check the RunStop message for each question, and run() is checked to turn that
 * stop into status 1.
 */
#include "driver/dialogue.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "io/run_stop.h"
#include "scratch_dir.h"

namespace rainex {
namespace {

using testing::ScratchDir;

// Every line gets its own newline, the last one too, so an empty entry gives a blank line and
// join({"a", ""}) is "a\n\n".
std::string join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// The title box as the operator sees it; name and date lines vary between the banners.
std::string box(const std::string& name_line, const std::string& date_line) {
    return join({
        "",
        "",
        "",
        "              *************************************************  ",
        "              *                       *                       *  ",
        name_line,
        "              *          EXTENDING RAIN-GAUGE RECORDS         *  ",
        "              *    USING REGRESSION AND THE \"EM ALGORITHM\"    *  ",
        "              *                       *                       *  ",
        "              *       THIS EXTENDED VERSION PERMITS THE       *  ",
        "              *        GROUPING OF CHOSEN MONTHS INTO         *  ",
        "              *          SEASONS OF UP TO 12 MONTHS           *  ",
        "              *                       *                       *  ",
        "              *                                               *  ",
        "              *                 R A I N E X                   *  ",
        date_line,
        "              *                                               *  ",
        "              *                                               *  ",
        "              *                                               *  ",
        "              *************************************************  ",
        "",
    });
}
// The console shows kRainex with k2005; the logs use kRainex5, the printed log with k2013 and the
// plotted log with k2005, as the tests below expect.
const std::string kRainex = "              *     RAINEX  - A PROGRAM FOR INFILLING AND     *  ";
const std::string kRainex5 = "              *     RAINEX5 - A PROGRAM FOR INFILLING AND     *  ";
const std::string k2005 = "              *                AS ON  2005-01-25              *  ";
const std::string k2013 = "              *                AS ON  2013-08-06              *  ";

// The 50-space line is part of what set_up prints, so it must match exactly.
const std::string kMenu = join({
    "",
    "  Enter 0, 1, 2, 3 or 4",
    std::string(50, ' '),
    "       +-------------+------------+--------------+",
    "       | diagnostics |  plotting  | update files |",
    "       +-------------+------------+--------------+",
    "   0 > |     no      |     no     |     yes      |",
    "   1 > |   summary   |     no     |     yes      |",
    "   2 > |   summary   |  log only  |     yes      |",
    "   3 > |    full     |  log only  |      no      |",
    "   4 > |    full     |screen & log|      no      |",
    "       +-------------+------------+--------------+",
    "",
});

// RunContext is local to set_up_with, so its settings and the open state of both logs are copied
// out here before it goes.
struct SetUpResult {
    std::string console;
    RunSettings settings;
    bool printed_open = false;
    bool plotted_open = false;
};

// Runs the set-up on the given answers, with GAUGES.LST present in the scratch folder.
SetUpResult set_up_with(const std::string& answers) {
    // The list is written before set_up runs so that the answer GAUGES.LST names an existing file;
    // answers that name any other file take the missing-file path.
    ScratchDir::write("GAUGES.LST", "1 1\n1\n1\nA.DAT\n");
    std::istringstream in(answers);
    std::ostringstream out;
    Console console(in);
    RunContext run(out);
    set_up(console, run);
    // Reached only when set_up returns; a RunStop passes out of set_up_with to the caller before
    // this check.
    EXPECT_TRUE(run.gauge_list.is_open());
    return {out.str(), run.settings, run.printed.is_open(), run.plotted.is_open()};
}

TEST(SetUp, LevelZeroAsksForNoLogAndTheConsoleShowsEveryLineAsWritten) {
    ScratchDir dir;
    // Level 0 asks for no log file, so the answers go straight from the level to the period
    // question.
    SetUpResult r = set_up_with("GAUGES.LST\nTrial run of 1 May\n0\nn\n");
    const std::string expected =
        box(kRainex, k2005) +
        join({" Enter the name of the file-names file", " ? ",
              " Enter the date and time or other label < 40 chrs :", " ? "}) +
        kMenu + join({" ?", " PATCH ONLY A SPECIFIED PERIOD (Y/N)", "  "});
    EXPECT_EQ(r.console, expected);
    // FNAMES is blank-padded to 40 characters (10 + 30) and FTIME to 65 (18 + 47).
    EXPECT_EQ(r.settings.FNAMES, "GAUGES.LST" + std::string(30, ' '));
    EXPECT_EQ(r.settings.FTIME, "Trial run of 1 May" + std::string(47, ' '));
    EXPECT_EQ(r.settings.IDIAG, 0);
    EXPECT_EQ(r.settings.ANS, 'n');
    EXPECT_FALSE(r.printed_open);
    EXPECT_FALSE(r.plotted_open);
}

TEST(SetUp, LevelOneAsksForThePrintedLogOnlyAndHeadsIt) {
    ScratchDir dir;
    // 44 + 43 = 87 characters, so the label is cut to its first 65.
    const std::string label = std::string(44, 'x') + "-label that runs past sixty-five characters";
    SetUpResult r = set_up_with("GAUGES.LST\n" + label + "\n1\nPRINTED.LOG\nN\n");
    EXPECT_EQ(r.console.substr(r.console.find(kMenu) + kMenu.size()),
              join({" ?", " Enter file-name to log PRINTED output", " ?",
                    " PATCH ONLY A SPECIFIED PERIOD (Y/N)", "  "}));
    EXPECT_TRUE(r.printed_open);
    EXPECT_FALSE(r.plotted_open);
    EXPECT_EQ(r.settings.FTIME, label.substr(0, 65));
    EXPECT_EQ(r.settings.ANS, 'N');
    // The printed log's heading pads the file name to 40 characters (11 + 29), as FNAMES does, and
    // ends with the heading for the gauge codes.
    EXPECT_EQ(ScratchDir::read("PRINTED.LOG"),
              box(kRainex5, k2013) +
                  join({"", "", " THE CONTENTS OF THE FILE PRINTED.LOG" + std::string(29, ' '),
                        " AT DATE & TIME " + label.substr(0, 65), "",
                        " THE WEATHER BUREAU RAIN-GAUGE CODES ARE:", "", ""}));
}

TEST(SetUp, LevelTwoHeadsBothLogsAndReplacesAnExistingLog) {
    ScratchDir dir;
    // A log that already exists must be replaced; if it were appended to, the old line would stay
    // at the top.
    ScratchDir::write("PLOT.LOG", "old contents that must go\n");
    SetUpResult r = set_up_with("GAUGES.LST\nRUN 7\n2\nPRINT.LOG\nPLOT.LOG\nn\n");
    EXPECT_EQ(r.console.substr(r.console.find(kMenu) + kMenu.size()),
              join({" ?", " Enter file-name to log PRINTED output", " ?",
                    " Enter file-name to log PLOTTED output", " ?",
                    " PATCH ONLY A SPECIFIED PERIOD (Y/N)", "  "}));
    EXPECT_TRUE(r.plotted_open);
    EXPECT_EQ(r.settings.FPLOT, "PLOT.LOG" + std::string(32, ' '));
    // The plotted log's heading ends with a form feed instead of the codes heading; "RUN 7" is
    // padded to 65 (5 + 60).
    EXPECT_EQ(ScratchDir::read("PLOT.LOG"),
              box(kRainex5, k2005) +
                  join({"", "", " THE CONTENTS OF THE FILE PLOT.LOG" + std::string(32, ' '),
                        " AT DATE & TIME RUN 7" + std::string(60, ' '), "\f"}));
}

TEST(SetUp, LevelsThreeAndFourAskForBothLogs) {
    // Levels 3 and 4 ask the same two log questions; only IDIAG tells them apart.
    for (const char* level : {"3", "4"}) {
        ScratchDir dir;
        SetUpResult r = set_up_with(std::string("GAUGES.LST\nR\n") + level + "\nP.LOG\nQ.LOG\nn\n");
        EXPECT_TRUE(r.printed_open && r.plotted_open) << level;
        EXPECT_EQ(r.settings.IDIAG, level[0] - '0');
    }
}

// A yes answer is stored as 'Y' whatever its case, while a no answer keeps the case it was typed
// in. An answer is judged by its first character only, so " Y" is asked again and "Yes please" is
// accepted: five questions in the fifth case.
TEST(SetUp, ThePeriodQuestionTakesTheFirstCharacterAndRepeatsUntilYesOrNo) {
    struct Case {
        std::string answers;
        char ans;
        int first, last, times_asked;
    } cases[] = {
        {"y\n1950\n1960\n", 'Y', 1950, 1960, 1},
        {"Y\n1950, 1999\n2001\n", 'Y', 1950, 2001, 1},  // a year read takes a whole line
        {"n\n", 'n', 0, 0, 1},
        {"N\n", 'N', 0, 0, 1},
        {"x\n\n7\n Y\nYes please\n1800\n2200\n", 'Y', 1800, 2200, 5},
        {"no thanks\n", 'n', 0, 0, 1},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        SetUpResult r = set_up_with("GAUGES.LST\nR\n0\n" + c.answers);
        EXPECT_EQ(r.settings.ANS, c.ans) << c.answers;
        const std::string question = " PATCH ONLY A SPECIFIED PERIOD (Y/N)\n  \n";
        // Everything from the first period question to the end must be only the repeated questions
        // and the year prompts, so a refused answer prints no message of its own.
        std::string rest = r.console.substr(r.console.find(question));
        std::string asked;
        for (int k = 0; k < c.times_asked; ++k) asked += question;
        if (c.ans == 'Y') {
            EXPECT_EQ(r.settings.IFYEAR, c.first) << c.answers;
            EXPECT_EQ(r.settings.ILYEAR, c.last) << c.answers;
            asked += join(
                {" ENTER THE FIRST YEAR TO PATCH", "  ", " ENTER THE LAST YEAR TO PATCH", "  "});
        }
        EXPECT_EQ(rest, asked) << c.answers;
    }
}

TEST(SetUp, AMissingGaugeListIsAskedForAgain) {
    ScratchDir dir;
    // A blank line counts as a missing file, and trailing blanks after GAUGES.LST still find the
    // file and give the same padded FNAMES.
    SetUpResult r = set_up_with("NOSUCH.LST\n\nGAUGES.LST   \nR\n0\nn\n");
    const std::string ask = " Enter the name of the file-names file\n ? \n";
    const std::string missing = " THAT FILE DOES NOT EXIST - TRY AGAIN OR ENTER ^C\n";
    // The first question comes straight after the title box.
    EXPECT_EQ(r.console.find(ask + missing + ask + missing + ask +
                             " Enter the date and time or other label"),
              box(kRainex, k2005).size());
    EXPECT_EQ(r.settings.FNAMES, "GAUGES.LST" + std::string(30, ' '));
}

TEST(SetUp, ALevelOutsideTheMenuIsRefusedAndAskedAgain) {
    ScratchDir dir;
    // Only -1 and 5 draw the refusal; the blank line after them adds neither a refusal nor a new
    // prompt, as the expected text shows.
    SetUpResult r = set_up_with("GAUGES.LST\nR\n-1\n5\n\n1\nP.LOG\nn\n");
    const std::string refused = " THE LEVEL MUST BE 0, 1, 2, 3 OR 4 - TRY AGAIN\n";
    EXPECT_NE(r.console.find(kMenu + " ?\n" + refused + " ?\n" + refused + " ?\n" +
                             " Enter file-name to log PRINTED output"),
              std::string::npos);
    EXPECT_EQ(r.settings.IDIAG, 1);
    EXPECT_TRUE(r.printed_open);
}

TEST(SetUp, BadAnswersAndTheEndOfInputStopTheRun) {
    struct Case {
        std::string answers, message;
    } cases[] = {
        {"NOSUCH.LST\nNOSUCH2.LST\n",
         "The console input ended while waiting for the name of the gauge list file; the run "
         "stops here."},
        {"GAUGES.LST\n",
         "The console input ended while waiting for the run label; the run stops "
         "here."},
        {"GAUGES.LST\nR\n",
         "The console input ended while waiting for the diagnostics level; the "
         "run stops here."},
        {"GAUGES.LST\nR\n9\n-3\n",
         "The console input ended while waiting for the diagnostics "
         "level; the run stops here."},
        {"GAUGES.LST\nR\ntwo\n",
         "Console input, line 3: \"two\" is not a whole number (the diagnostics level)"},
        {"GAUGES.LST\nR\n2\nP.LOG\n",
         "The console input ended while waiting for the name of the plotted-output log; the run "
         "stops here."},
        {"GAUGES.LST\nR\n0\nx\nq\n",
         "The console input ended while waiting for the answer to PATCH ONLY A SPECIFIED PERIOD; "
         "the run stops here."},
        {"GAUGES.LST\nR\n0\ny\n1950\n",
         "The console input ended while waiting for the last year to patch; the run stops here."},
        {"GAUGES.LST\nR\n0\ny\n19.5\n",
         "Console input, line 5: \"19.5\" is not a whole number (the first year to patch)"},
        {"GAUGES.LST\nR\n1\nno-such-folder/P.LOG\n",
         "The printed-output log \"no-such-folder/P.LOG\" cannot be created (No such file or "
         "directory); the run stops here."},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        try {
            set_up_with(c.answers);
            // ADD_FAILURE does not leave the loop, so the cases after this one are still checked.
            ADD_FAILURE() << "no stop for " << c.answers;
        } catch (const RunStop& stop) {
            EXPECT_EQ(stop.what(), c.message) << c.answers;
        }
    }
}

TEST(SetUp, AGaugeListThatCannotBeOpenedStopsTheRun) {
    ScratchDir dir;
    // The directory passes the existence check but cannot be read, which is a stop and not another
    // request for the name.
    std::filesystem::create_directory("LISTS");
    std::istringstream in("LISTS\n");
    std::ostringstream out;
    Console console(in);
    RunContext run(out);
    try {
        set_up(console, run);
        FAIL();
    } catch (const RunStop& stop) {
        EXPECT_STREQ(stop.what(),
                     "The gauge list file \"LISTS\" exists but cannot be opened for reading (it is "
                     "a directory); the run stops here.");
    }
}

TEST(Run, EndsWithTheMessageOnTheConsoleAndStatusOne) {
    ScratchDir dir;
    std::istringstream in("NOSUCH.LST\n");
    std::ostringstream out;
    // run catches the stop, prints its message as the last line on the console and returns 1.
    EXPECT_EQ(run(in, out), 1);
    const std::string console = out.str();
    EXPECT_TRUE(console.ends_with(
        " THAT FILE DOES NOT EXIST - TRY AGAIN OR ENTER ^C\n"
        " Enter the name of the file-names file\n ? \n"
        "The console input ended while waiting for the name of the gauge list file; the run "
        "stops here.\n"))
        << console;
}

}  // namespace
}  // namespace rainex
