/*
 * Turns the options that `run` and `batch` share into a RunRequest, and registers those options on
 * a CLI11 command with checks that refuse bad values as usage errors. parse_period serves both the
 * --period check and run_request, so run_request can count on a period that was already accepted.
 * csv_not_gauge_list runs before the run and reads at most the head of the file to tell a CSV
 * apart from a gauge list.
 */
#include "cli/run_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include "driver/reader.h"
#include "driver/run_tables.h"
#include "io/files.h"
#include "io/limits.h"
#include "io/run_stop.h"
#include "io/text_input.h"

namespace rainex::cli {
namespace fs = std::filesystem;
namespace {

// Takes one to four decimal digits with no sign or space: "1961" gives 1961, while "", "19610",
// "+196" and " 961" are refused.
bool whole_year(std::string_view text, int& year) {
    if (text.empty() || text.size() > 4) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), year);
    return ec == std::errc() && end == text.data() + text.size();
}

// The log's name as its head shows it: the file's own name, without its folder.
std::string head_name(const std::string& path) {
    return fixed_text(fs::path(path).filename().string(), kNameWidth);
}

}  // namespace

// Splits at the first '-', so "1961-1990" gives 1961 and 1990. "-1990" fails on its empty first
// year, and "1961-19-90" fails because its second part holds a dash.
bool parse_period(std::string_view text, int& first, int& last, std::string& why) {
    const auto dash = text.find('-');
    if (dash == std::string_view::npos || !whole_year(text.substr(0, dash), first) ||
        !whole_year(text.substr(dash + 1), last)) {
        why = "the period must be two years joined by \"-\", such as 1961-1990";
        return false;
    }
    // Equal years are allowed, so "1975-1975" is a one-year period.
    if (first > last) {
        why = "the first year " + std::to_string(first) + " is after the last year " +
              std::to_string(last);
        return false;
    }
    return true;
}

// label_given is set by the --label option's each() callback even for an empty value, so `--label
// ""` keeps a blank label instead of the date and time.
std::string run_label(const RunOptions& options) {
    return options.label_given ? options.label : label_now();
}

CLI::Validator whole_number(long long low, long long high) {
    // When high is int's maximum, the message reads "0 or more"; otherwise it reads "from 0 to 4".
    const std::string range = high == std::numeric_limits<int>::max()
                                  ? ", " + std::to_string(low) + " or more"
                                  : " from " + std::to_string(low) + " to " + std::to_string(high);
    return CLI::Validator(
        [low, high, range](const std::string& text) -> std::string {
            long long v = 0;
            const char* end = text.data() + text.size();
            // A leading '-' is let through to from_chars. A lone "-" passes this test, because
            // all_of is true over an empty range, so it is refused explicitly below.
            const bool digits =
                !text.empty() && std::all_of(text.begin() + (text[0] == '-' ? 1 : 0), text.end(),
                                             [](char c) { return c >= '0' && c <= '9'; });
            const auto [at, ec] = std::from_chars(text.data(), end, v);
            // from_chars fails with result_out_of_range on a value too big for long long, and `at
            // == end` refuses trailing text. With whole_number(0, 4), "5" yields: takes a whole
            // number from 0 to 4, not "5".
            if (digits && text != "-" && ec == std::errc() && at == end && v >= low && v <= high)
                return {};
            return "takes a whole number" + range + ", not " + rainex::quoted(text);
        },
        "");
}

std::string period_advice(int first, int last) {
    return "Give at most " + std::to_string(kMaxYears) + " years with --period, such as --period " +
           std::to_string(first) + "-" + std::to_string(last);
}

std::string csv_not_gauge_list(const std::string& gauge_list) {
    std::string extension = fs::path(gauge_list).extension().string();
    // The extension is lowercased so that ".CSV" is matched as ".csv".
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::ifstream in;
    // An unreadable file is not judged here; the run reports why it cannot be opened.
    if (!open_input(in, gauge_list)) return {};
    std::string first;
    {
        // Only the first line is looked at, and only so much of it.
        char c = 0;
        while (first.size() < 4096 && in.get(c) && c != '\n') first += c;
    }
    // The file goes on to the head check only if it is named .csv or its first line holds a comma;
    // otherwise it is taken as a gauge list.
    if (extension != ".csv" && first.find(',') == std::string::npos) return {};
    // get() may have set eof or fail at a one-line file's end, and seekg does nothing until those
    // bits are cleared.
    in.clear();
    in.seekg(0);
    LineSource list(in, gauge_list);
    const auto t = std::make_unique<RunTables>();
    try {
        // A head that reads without RunStop makes the file a gauge list, even one named .csv. A
        // head that throws makes it a CSV.
        read_gauge_list_head(list, *t);
        return {};  // a gauge list after all, whatever its name
    } catch (const RunStop&) {
    }
    return rainex::quoted(gauge_list) +
           " looks like a CSV file, not a gauge list; make data files and a gauge list of it "
           "with 'rainex import " +
           gauge_list + "', then run the gauge list that import writes";
}

void add_quiet_flag(CLI::App& command, bool& quiet, const std::string& help) {
    command.add_flag("-q,--quiet", quiet, help);
}

void add_period_option(CLI::App& command, std::string& period, const std::string& help) {
    command.add_option("--period", period, help)
        ->check(CLI::Validator(
            [](const std::string& text) -> std::string {
                int first = 0, last = 0;
                std::string why;
                return parse_period(text, first, last, why) ? std::string() : why;
            },
            ""))
        ->type_name("FIRST-LAST");
}

void add_run_options(CLI::App& command, RunOptions& o, bool with_files) {
    command
        .add_option("--level", o.level,
                    "Diagnostics level, 0 to 4: 0 patched files only; 1 and the printed log; 2 "
                    "and the plotted log; 3 full tables and plots, no patched files; 4 as 3 with "
                    "the half-normal plots on the console")
        ->check(whole_number(0, 4))
        ->type_name("N")
        ->default_val(0);
    command
        .add_option("--label", o.label,
                    "Run label at the head of every log and patched file (up to 65 characters "
                    "are kept; \"\" for a blank label; default: the date and time of the run)")
        ->check(CLI::Validator(
            [](const std::string& text) -> std::string {
                return text.find_first_of("\n\r\f") == std::string::npos
                           ? std::string()
                           : "the label must be one line";
            },
            ""))
        ->type_name("TEXT")
        ->each([&o](const std::string&) { o.label_given = true; });
    add_period_option(command, o.period,
                      "Patch only the years FIRST to LAST (default: the whole span of the "
                      "records)");
    command
        .add_option("--method", o.method,
                    "How missing values are estimated: regression (the program's own method, the "
                    "default) or em (EM on the square roots of the values)")
        ->check(CLI::IsMember({"regression", "em"}).description(""))
        ->type_name("METHOD")
        ->default_val("regression");
    add_leave_options(command, o.extend, o.min_neighbours);
    command.add_flag("--no-holdout", o.no_holdout,
                     "Skip the built-in hold-out: no share of the observed values is hidden and "
                     "re-estimated, and the hold-out RMSE and cover read \"-\"");
    // With with_files false, the command gets no per-group file names: no --printed, --plotted or
    // --out.
    if (!with_files) return;
    command
        .add_option("--printed", o.printed,
                    "Printed-output log, made at level 1 or more (default: beside the gauge "
                    "list, GAUGES-PRINTED.LOG for GAUGES.LST)")
        ->type_name("FILE");
    command
        .add_option("--plotted", o.plotted,
                    "Plotted-output log, made at level 2 or more (default: beside the gauge "
                    "list, GAUGES-PLOTTED.LOG for GAUGES.LST)")
        ->type_name("FILE");
    command
        .add_option("--out", o.out,
                    "Folder for the patched files, made when missing (default: each beside its "
                    "data file)")
        ->type_name("DIR");
}

void add_leave_options(CLI::App& command, std::string& extend, int& min_neighbours) {
    command
        .add_option(
            "--extend", extend,
            "Which months outside a gauge's record are estimated: all (the default: the whole "
            "run period); none (none outside the record: before its first year, after its "
            "last, or given with the code @); inside (the years from its first to its last, "
            "none before or after). Months left are not estimated, code ?, \"outside the "
            "record\"")
        ->check(CLI::IsMember({"all", "none", "inside"}).description(""))
        ->type_name("WHICH")
        ->default_val("all");
    command
        .add_option("--min-neighbours", min_neighbours,
                    "Leave not estimated, code ?, a month whose row has fewer than N other "
                    "gauges observed (default 0: none is left)")
        ->check(whole_number(0, kMaxGauges))
        ->type_name("N")
        ->default_val(0);
}

LeaveRule leave_rule(const std::string& extend, int min_neighbours) {
    LeaveRule rule;
    // The result of parse_extend is not looked at. The value is one the IsMember check on --extend
    // has already accepted.
    parse_extend(extend, rule.extend);
    rule.min_neighbours = min_neighbours;
    return rule;
}

std::string default_log(const std::string& gauge_list, std::string_view kind) {
    const fs::path path(gauge_list);
    std::string stem = path.filename().string();
    // The stem ends at the first '.', so "GAUGES.LST" gives "GAUGES-PRINTED.LOG" and "A.B.LST"
    // gives "A-PRINTED.LOG". A name that begins with '.' leaves an empty stem, which becomes
    // "RAINEX".
    stem = stem.substr(0, stem.find('.'));
    if (stem.empty()) stem = "RAINEX";
    return (path.parent_path() / (stem + "-" + std::string(kind) + ".LOG")).string();
}

std::string label_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX, thread-safe form and fills the caller's tm.
    localtime_r(&now, &local);
    char text[32];
    // strftime returns 0 if the text does not fit. For a four-digit year the text is 16
    // characters, well within 32.
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return std::string(text, n);
}

RunRequest run_request(const std::string& gauge_list, const RunOptions& o,
                       const std::string& label) {
    RunRequest r;
    RunSettings& s = r.settings;
    s.FNAMES = gauge_list;
    // The label is passed through fixed_text at kRunLabelWidth, which --label's help gives as 65
    // characters kept.
    s.FTIME = fixed_text(label, kRunLabelWidth);
    s.IDIAG = o.level;
    parse_method(o.method, s.method);
    s.leave = leave_rule(o.extend, o.min_neighbours);
    if (!o.period.empty()) {
        int first = 0, last = 0;
        std::string why;
        // An invalid period is ignored here, leaving the whole span of the records. This relies on
        // the --period check having refused it already.
        if (parse_period(o.period, first, last, why)) {
            s.ANS = 'Y';
            s.IFYEAR = first;
            s.ILYEAR = last;
        }
    }
    // The printed log is named only from level 1, and the plotted log only from level 2. At lower
    // levels their paths stay empty, and the output plan and the exports see no such file.
    if (s.IDIAG >= 1) {
        r.printed_path = o.printed.empty() ? default_log(gauge_list, "PRINTED") : o.printed;
        // The log's head holds only the file name, without its folder.
        s.FOUT = head_name(r.printed_path);
    }
    if (s.IDIAG >= 2) {
        r.plotted_path = o.plotted.empty() ? default_log(gauge_list, "PLOTTED") : o.plotted;
        s.FPLOT = head_name(r.plotted_path);
    }
    // Data files named without a folder are looked up in the gauge list's own folder, not the
    // working folder.
    r.folders.data = fs::path(gauge_list).parent_path().string();
    r.folders.patched = o.out;
    // The run calls this when the records span too many years, and the text tells the user to
    // narrow --period.
    r.period_advice = [](std::int32_t first, std::int32_t last) {
        return period_advice(first, last);
    };
    return r;
}

}  // namespace rainex::cli
