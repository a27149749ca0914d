#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "io/text_input.h"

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

// CLI11's words where they are not plain: "--level: 1 required N missing" becomes "--level
// needs its value (N)"; a check's "--jobs: takes a whole number ..." becomes "--jobs takes ...".
std::string plain_words(std::string text) {
    const std::string required = ": 1 required ";
    const auto at = text.find(required);
    if (at != std::string::npos && text.ends_with(" missing") && text.find(' ') > at) {
        const std::string type =
            text.substr(at + required.size(), text.size() - 8 - at - required.size());
        return text.substr(0, at) + " needs its value (" + type + ")";
    }
    const auto takes = text.find(": takes ");
    if (takes != std::string::npos && text.find(' ') > takes) text.erase(takes, 1);
    return text;
}

// One line saying what is wrong, one line pointing to the help; status 2.
int usage_error(const CLI::App& app, const std::string& what, std::ostream& err) {
    const std::string command = command_of(app);
    err << command << ": " << one_line(plain_words(what)) << '\n'
        << "Run '" << command << " --help' for the usage.\n";
    return 2;
}

// The number of single-letter edits (a letter added, removed, changed, or two neighbours
// swapped) that make one word of the other.
std::size_t edits(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// What to say of a first argument that is no command: the nearest command when one is near
// (at most 2 edits, and fewer than the word's letters), `run` when it names a file or a folder,
// else the commands there are.
std::string not_a_command(const CLI::App& app, const std::string& word) {
    std::string lower = word;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string nearest, names;
    std::size_t fewest = 3;
    for (const CLI::App* sub : app.get_subcommands({})) {
        const std::string& name = sub->get_name();
        names += (names.empty() ? "" : ", ") + name;
        const std::size_t n = edits(lower, name);
        if (n < fewest && n < lower.size()) {
            fewest = n;
            nearest = name;
        }
    }
    const std::string said = rainex::quoted(word) + " is not a command";
    if (!nearest.empty()) return said + "; did you mean '" + nearest + "'?";
    std::error_code ec;
    if (word.size() < 4096 && std::filesystem::exists(word, ec))
        return said + "; to run the gauge group it names, give 'rainex run " + word + "'";
    return said + " (the commands: " + names + ")";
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
    } catch (const CLI::ExtrasError& e) {
        // A first argument that is no command and no option of rainex itself.
        if (app.get_subcommands().empty() && argc > 1 && argv[1][0] != '-')
            return usage_error(app, not_a_command(app, argv[1]), err);
        return usage_error(app, e.what(), err);
    } catch (const CLI::ParseError& e) {
        return usage_error(app, e.what(), err);
    }
    if (!line.action) return usage_error(app, "a command is required", err);
    return line.action();
}

}  // namespace rainex::cli
