// rainex import [--list GAUGES.LST] [--seasons SEASONS] [--replace] CSV...: monthly rainfall
// kept as CSV becomes one data file per station and a gauge list, ready for `rainex run`.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/run_options.h"
#include "import/csv_import.h"
#include "io/interruption.h"
#include "io/run_stop.h"
#include "io/sinks.h"
#include "io/text_input.h"

namespace rainex::cli {
namespace {

// The options of one import, filled by CLI11 while the command line is parsed and read by
// import_all only afterwards, through the shared pointer the callback and the action keep alive.
struct ImportCommand {
    std::vector<std::string> csv_files;
    std::string gauge_list = "GAUGES.LST";
    std::string seasons = "quarters";
    bool replace = false;
    bool quiet = false;  // nothing but the errors
};

int import_all(const ImportCommand& c, CommandLine& line) {
    ImportSettings s;
    s.csv_files = c.csv_files;
    s.gauge_list = c.gauge_list;
    // Dereferenced without a test: a --seasons value that parse_seasons refuses is already
    // rejected by the option's check, so no such text reaches this point.
    s.seasons = *parse_seasons(c.seasons);  // checked when the options were parsed
    s.replace = c.replace;
    NullStream unheard;
    // With --quiet the import's progress goes into a NullStream; errors still reach line.err,
    // since they arrive as the exceptions caught below.
    std::ostream& report = c.quiet ? static_cast<std::ostream&>(unheard) : line.out;
    try {
        import_csv(s, report);
    } catch (const Interrupted& stop) {
        // Standard output is flushed before the error is written, so when both streams share a
        // terminal the report lines come before the error.
        line.out.flush();
        line.err << "The import was interrupted by " << stop.by_where()
                 << "; no data file and no gauge list was written, and files of their names are "
                    "as they were.\n";
        line.err.flush();
        return stop.status();
    } catch (const RunStop& stop) {
        line.out.flush();
        line.err << stop.what() << '\n';
        line.err.flush();
        // A RunStop whose status is 0 still ends the import with 1, so a stopped import never
        // reports success.
        return stop.status() != 0 ? stop.status() : 1;
    }
    // The hint goes to report, so --quiet silences it too.
    report << " Next: rainex run " << c.gauge_list << '\n';
    line.out.flush();
    // A failed write to standard output turns an otherwise finished import into status 1.
    return line.out ? 0 : 1;
}

}  // namespace

void add_import_command(CLI::App& app, CommandLine& line) {
    auto c = std::make_shared<ImportCommand>();
    CLI::App* cmd = app.add_subcommand(
        "import",
        "Turn monthly rainfall kept as CSV into one data file per station and a gauge list. "
        "Sheet: date,STATION A,STATION B,... one column a station, one row a month (dates "
        "1961-01, 1961-01-01, 01/1961 or 1961/01; a day names the month it falls in). Long "
        "CSV: station,year,month,value[,code] or station,date,value[,code]. Year table: "
        "year,jan,...,dec, one station a file, named by the file. The shape is read from the "
        "first line and said. Values in whole mm after rounding half up; an empty value or NA "
        "is a missing month (code M); a station's record runs from its first to its last year "
        "with a value. The gauge list keeps each station's name from column 41. Every fault of "
        "every file is reported (the first 50, then the count); nothing is written when there "
        "is any.");
    cmd->add_option("CSV", c->csv_files, "The CSV files: sheets, long CSV or year tables")
        ->required();
    cmd->add_option("--list", c->gauge_list,
                    "The gauge list to write; the data files go beside it (default GAUGES.LST)");
    cmd->add_option("--seasons", c->seasons,
                    "quarters (DJF, MAM, JJA, SON; the default), months (12 seasons of one "
                    "month), year (one season of 12 months), or the months written out, seasons "
                    "apart by /: \"12 1 2/3 4 5/6 7 8/9 10 11\"")
        ->check([](const std::string& text) -> std::string {
            // The same parse is repeated in import_all; here it only decides whether the text is
            // accepted.
            return parse_seasons(text) ? std::string()
                                       : "takes quarters, months, year, or up to 12 seasons of "
                                         "months 1-12 apart by / (such as \"12 1 2/3 4 5/6 7 "
                                         "8/9 10 11\"), not " +
                                             rainex::quoted(text);
        });
    cmd->add_flag("--replace", c->replace, "Replace data files or a gauge list that exist");
    add_quiet_flag(*cmd, c->quiet, "Write nothing but the errors");
    cmd->footer(
        "Exit status:\n"
        "  0  the data files and the gauge list were written\n"
        "  1  faults in the CSV files (every one reported) or a file that cannot be written:\n"
        "     nothing was written\n"
        "  2  a usage error: an unknown option, a missing or bad value\n"
        "  130, 143  stopped by SIGINT (Ctrl-C) or SIGTERM: nothing was written");
    // The callback only records the work; command_line runs line.action once the whole command
    // line is parsed, so a usage error anywhere stops the import before it starts.
    cmd->callback([c, &line] { line.action = [c, &line] { return import_all(*c, line); }; });
}

}  // namespace rainex::cli
