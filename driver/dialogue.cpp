/*
 * Runs the interactive set-up of a run on the console and creates the logs. set_up drives it: the
 * console banner, the gauge list name (re-asked until it exists), the run label, the diagnostics
 * level, one or two log names, then the period. The order matters. The level must be known before
 * the logs are asked for, because it decides which logs exist and whether patched files count as
 * files a log must not replace. The gauge list must be named first, because listed_files reads its
 * data file names on a separate stream so that each log name can be checked against them by
 * log_clash.
 */
#include "driver/dialogue.h"

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/patched_files.h"
#include "driver/reader.h"
#include "io/files.h"
#include "io/fixed_line.h"
#include "io/free_form.h"
#include "io/limits.h"
#include "io/run_stop.h"

namespace rainex {
namespace {

// Ends the plotted log's head, so that the log's body begins on a new page.
constexpr char ISKIP = '\f';  // opens a page in the logs

// The title box, 65 characters a line: 14 blanks, the 49-character box, 2 blanks. Lines 3 and 13
// (index 2 and 12) are chosen by the banner.
constexpr std::array<std::string_view, 17> kBox = {
    "              *************************************************  ",
    "              *                       *                       *  ",
    "",  // name line
    "              *          EXTENDING RAIN-GAUGE RECORDS         *  ",
    "              *    USING REGRESSION AND THE \"EM ALGORITHM\"    *  ",
    "              *                       *                       *  ",
    "              *       THIS EXTENDED VERSION PERMITS THE       *  ",
    "              *        GROUPING OF CHOSEN MONTHS INTO         *  ",
    "              *          SEASONS OF UP TO 12 MONTHS           *  ",
    "              *                       *                       *  ",
    "              *                                               *  ",
    "              *                 R A I N E X                   *  ",
    "",  // date line
    "              *                                               *  ",
    "              *                                               *  ",
    "              *                                               *  ",
    "              *************************************************  ",
};
// write_banner puts this name line in the console's box; both logs get kLogName.
constexpr std::string_view kConsoleName =
    "              *     RAINEX  - A PROGRAM FOR INFILLING AND     *  ";
constexpr std::string_view kLogName =
    "              *     RAINEX5 - A PROGRAM FOR INFILLING AND     *  ";
// Only the printed log's box takes kDate2013; the console and the plotted log both take this line.
constexpr std::string_view kDate2005 =
    "              *                AS ON  2005-01-25              *  ";
constexpr std::string_view kDate2013 =
    "              *                AS ON  2013-08-06              *  ";

// Checked at compile time: every box line, except the two empty entries that write_banner
// replaces, and every replacement line must be 65 characters, or the build fails.
constexpr bool box_lines_are_65_wide() {
    for (std::string_view line : kBox)
        if (!line.empty() && line.size() != 65) return false;
    return kConsoleName.size() == 65 && kLogName.size() == 65 && kDate2005.size() == 65 &&
           kDate2013.size() == 65;
}
static_assert(box_lines_are_65_wide());

// The level menu; each entry is one line of its own.
constexpr std::array<std::string_view, 9> kMenu = {
    "       +-------------+------------+--------------+",
    "       | diagnostics |  plotting  | update files |",
    "       +-------------+------------+--------------+",
    "   0 > |     no      |     no     |     yes      |",
    "   1 > |   summary   |     no     |     yes      |",
    "   2 > |   summary   |  log only  |     yes      |",
    "   3 > |    full     |  log only  |      no      |",
    "   4 > |    full     |screen & log|      no      |",
    "       +-------------+------------+--------------+",
};

// The bounds of the menu's rows; ask_level refuses any answer outside them, such as 5 or -1.
constexpr int kLowestLevel = 0;
constexpr int kHighestLevel = 4;

// The answer is padded by fixed_text to kNameWidth; file_name trims it again wherever it is used
// as a path.
void ask_gauge_list(Console& answers, RunContext& run) {
    std::ostream& out = run.console;
    for (;;) {
        free_line(out, "Enter the name of the file-names file");
        free_line(out, "? ");
        run.settings.FNAMES =
            fixed_text(answers.answer_line("the name of the gauge list file"), kNameWidth);
        // A blank answer trims to an empty name, which file_exists reports as missing, so the
        // question is asked again.
        if (file_exists(run.settings.FNAMES)) break;
        free_line(out, "THAT FILE DOES NOT EXIST - TRY AGAIN OR ENTER ^C");
    }
    std::string reason;
    // Existence was checked above, but a directory, a file that is not plain or an unreadable file
    // is refused only here, and that stops the run instead of asking again.
    if (!open_input(run.gauge_list, run.settings.FNAMES, &reason)) {
        throw RunStop("The gauge list file " + rainex::quoted(file_name(run.settings.FNAMES)) +
                      " exists but cannot be opened for reading (" + reason +
                      "); the run stops here.");
    }
}

void ask_level(Console& answers, RunContext& run) {
    std::ostream& out = run.console;
    empty_lines(out, 1);
    out << FixedLine().text("  Enter 0, 1, 2, 3 or 4");
    out << FixedLine().x(50);
    for (std::string_view line : kMenu) out << FixedLine().text(line);
    empty_lines(out, 1);
    // Every use of the level is a threshold test; a level outside the menu would switch on a
    // mixture of its rows, so it is asked for again.
    for (;;) {
        free_line(out, "?");
        const std::int32_t level = answers.answer_int("the diagnostics level");
        if (level >= kLowestLevel && level <= kHighestLevel) {
            run.settings.IDIAG = level;
            return;
        }
        free_line(out, "THE LEVEL MUST BE 0, 1, 2, 3 OR 4 - TRY AGAIN");
    }
}

// Asks until the answer's first character is Y, y, N or n; any other answer, a blank one included,
// repeats the question without a message. The years are stored unchecked.
void ask_period(Console& answers, RunContext& run) {
    std::ostream& out = run.console;
    RunSettings& s = run.settings;
    for (;;) {
        free_line(out, "PATCH ONLY A SPECIFIED PERIOD (Y/N)");
        const std::string answer =
            answers.answer_line("the answer to PATCH ONLY A SPECIFIED PERIOD");
        const char first = answer.empty() ? ' ' : answer[0];
        free_line(out, " ");
        if (first == 'Y' || first == 'y') {
            // Stored as upper-case 'Y' whichever case was typed, whereas the 'N' branch keeps the
            // letter as typed.
            s.ANS = 'Y';
            free_line(out, "ENTER THE FIRST YEAR TO PATCH");
            s.IFYEAR = answers.answer_int("the first year to patch");
            free_line(out, " ");
            free_line(out, "ENTER THE LAST YEAR TO PATCH");
            s.ILYEAR = answers.answer_int("the last year to patch");
            free_line(out, " ");
            return;
        }
        if (first == 'N' || first == 'n') {
            s.ANS = first;
            return;
        }
    }
}

// Asks for a log's name until it names no other file of the run. The log is created and headed
// only when the gauge list has given its data file names: otherwise the run stops on the gauge
// list before anything is written, and a file that might be one of its data files is left alone.
void ask_log(Console& answers, RunContext& run, const RunFiles& files, bool plotted) {
    std::ostream& out = run.console;
    RunSettings& s = run.settings;
    // A reference, so the answer lands directly in FOUT or FPLOT; write_contents_lines later
    // prints that same name.
    std::string& name = plotted ? s.FPLOT : s.FOUT;
    for (;;) {
        free_line(out, plotted ? "Enter file-name to log PLOTTED output"
                               : "Enter file-name to log PRINTED output");
        free_line(out, "?");
        name = fixed_text(answers.answer_line(plotted ? "the name of the plotted-output log"
                                                      : "the name of the printed-output log"),
                          kNameWidth);
        // For the plotted log the printed log's name is passed, so the two logs cannot share a
        // file; for the printed log the empty string skips that check.
        const std::string clash = log_clash(file_name(name), file_name(s.FNAMES),
                                            plotted ? file_name(s.FOUT) : "", files);
        if (clash.empty()) break;
        free_line(out, clash + " - TRY AGAIN");
    }
    // With an unreadable gauge-list head the name is kept but nothing is created, so a path that
    // may be a data file is not truncated.
    if (!files.listed) return;
    OutputFile& log = plotted ? run.plotted : run.printed;
    // Truncates an existing file; a failure to create it throws RunStop.
    log.create(name);
    if (plotted)
        write_plotted_head(log.stream(), s);
    else
        write_printed_head(log.stream(), s);
}

// The part of a log head common to both logs: " THE CONTENTS OF THE FILE " and the run label.
void write_contents_lines(std::ostream& out, const std::string& name, const RunSettings& s) {
    empty_lines(out, 2);
    out << FixedLine().text(" THE CONTENTS OF THE FILE ").text(fixed_text(name, kNameWidth));
    out << FixedLine().text(" AT DATE & TIME ").text(fixed_text(s.FTIME, kRunLabelWidth));
}

}  // namespace

// Uses its own ifstream, so the position of run.gauge_list, opened by ask_gauge_list, is
// untouched. If the list has fewer than NG name lines, fewer names are listed, without an error.
RunFiles listed_files(const RunSettings& s, const RunFolders& folders) {
    RunFiles files;
    std::ifstream in;
    if (!open_input(in, s.FNAMES)) return files;
    LineSource list(in, file_name(s.FNAMES));
    auto t = std::make_unique<RunTables>();
    try {
        read_gauge_list_head(list, *t);
    } catch (const RunStop&) {
        return files;
    }
    files.listed = true;
    std::string line;
    for (int i = 1; i <= t->NG && list.next(line); ++i) {
        const std::string FILIN = fixed_text(line, kNameWidth);
        files.data.push_back(file_name(FILIN));
        files.data_paths.push_back(folders.data_path(FILIN));
        files.data_files.push_back(file_identity(files.data_paths.back()));
        // Matches the menu: levels 0 to 2 update files, so only at those levels can a patched file
        // collide with a log.
        if (s.IDIAG <= 2) {
            files.patched.push_back(patched_file_name(FILIN));
            files.patched_paths.push_back(folders.patched_path(files.patched.back()));
            files.patched_files.push_back(file_identity(files.patched_paths.back()));
        }
    }
    return files;
}

// Reports the first match in a fixed order: gauge list, printed log, data files, then patched
// files. Gauges are numbered from 1, so entry g = 0 is reported as GAUGE 1.
std::string log_clash(const std::string& log_name, const std::string& gauge_list,
                      const std::string& printed_log, const RunFiles& files) {
    const FileIdentity log = file_identity(log_name);
    if (same_file(log, file_identity(gauge_list))) return "THAT FILE IS THE FILE-NAMES FILE";
    if (!printed_log.empty() && same_file(log, file_identity(printed_log)))
        return "THAT FILE IS THE PRINTED OUTPUT LOG";
    for (std::size_t g = 0; g < files.data.size(); ++g) {
        if (same_file(log, files.data_files[g])) {
            return "THAT FILE IS THE DATA FILE OF GAUGE " + std::to_string(g + 1) + " (" +
                   files.data[g] + ")";
        }
    }
    for (std::size_t g = 0; g < files.patched.size(); ++g) {
        if (same_file(log, files.patched_files[g]))
            return "THE PATCHED FILE " + files.patched[g] + " WILL BE WRITTEN THERE";
    }
    return {};
}

void write_banner(std::ostream& out, Banner which) {
    const std::string_view name = which == Banner::Console ? kConsoleName : kLogName;
    const std::string_view date = which == Banner::PrintedLog ? kDate2013 : kDate2005;
    for (int k = 0; k < 3; ++k) free_line(out);
    for (std::size_t k = 0; k < kBox.size(); ++k) {
        // Index 2 takes the chosen name line and index 12 the chosen date line; every other index
        // is copied from kBox.
        std::string_view line = k == 2 ? name : k == 12 ? date : kBox[k];
        // A free-form line brings its own first blank.
        free_line(out, line.substr(1));
    }
    free_line(out);
}

void write_printed_head(std::ostream& out, const RunSettings& settings) {
    write_banner(out, Banner::PrintedLog);
    write_contents_lines(out, settings.FOUT, settings);
    empty_lines(out, 1);
    out << FixedLine().text(" THE WEATHER BUREAU RAIN-GAUGE CODES ARE:");
    empty_lines(out, 2);
}

void write_plotted_head(std::ostream& out, const RunSettings& settings) {
    write_banner(out, Banner::PlottedLog);
    write_contents_lines(out, settings.FPLOT, settings);
    out << FixedLine().ch(ISKIP);
}

// Each helper throws RunStop or loops on its own; by the end the settings are filled for the later
// stages.
void set_up(Console& answers, RunContext& run) {
    std::ostream& out = run.console;
    RunSettings& s = run.settings;
    write_banner(out, Banner::Console);

    ask_gauge_list(answers, run);

    free_line(out, "Enter the date and time or other label < 40 chrs :");
    free_line(out, "? ");
    s.FTIME = fixed_text(answers.answer_line("the run label"), kRunLabelWidth);

    ask_level(answers, run);

    if (s.IDIAG >= 1) {
        // A log is never one of the run's other files: those are known before either is made.
        const RunFiles files = listed_files(s);
        ask_log(answers, run, files, false);
        // Level 1 asks for the printed log alone; from level 2 the plotted log is asked for as
        // well, matching the menu's plotting column.
        if (s.IDIAG >= 2) ask_log(answers, run, files, true);
    }

    ask_period(answers, run);
}

}  // namespace rainex
