#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <string>

#include "cli/command.h"
#include "cli/commands.h"

namespace rainex::cli {
namespace {

constexpr const char* kVersion = "rainex " RAINEX_VERSION;

// The command the usage error concerns, for the hint: "rainex run", or "rainex".
std::string command_of(const CLI::App& app) {
    std::string name = "rainex";
    for (const CLI::App* sub = &app; !sub->get_subcommands().empty();) {
        sub = sub->get_subcommands().front();
        name += " " + sub->get_name();
    }
    return name;
}

// The error in one line: CLI11's own words, with any line breaks folded.
std::string one_line(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// One line saying what is wrong, one line pointing to the help; status 2.
int usage_error(const CLI::App& app, const std::string& what, std::ostream& err) {
    const std::string command = command_of(app);
    err << command << ": " << one_line(what) << '\n'
        << "Run '" << command << " --help' for the usage.\n";
    return 2;
}

}  // namespace

int command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                 bool err_is_terminal) {
    CLI::App app(
        "RAINEX infills and extends the monthly rainfall records of a group of up to 10 rain "
        "gauges.\nWith no arguments it asks for its settings, one question at a time.",
        "rainex");
    app.set_version_flag("--version", kVersion, "Print the version and exit");
    app.set_help_flag("-h,--help", "Print this help (or a command's: rainex COMMAND --help)");
    app.footer(kExitStatuses);
    app.require_subcommand(0, 1);

    CommandLine line{out, err, err_is_terminal, {}};
    add_commands(app, line);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion&) {
        out << kVersion << '\n';
        return 0;
    } catch (const CLI::ParseError& e) {
        return usage_error(app, e.what(), err);
    }
    if (!line.action) return usage_error(app, "a command is required", err);
    return line.action();
}

}  // namespace rainex::cli
