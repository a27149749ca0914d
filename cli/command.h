// What every command of the command line shares: the two output streams and the action that the
// chosen command leaves to be run once the whole command line has been parsed.
//
// Adding a command: write cli/NAME_command.cpp with
//     void add_NAME_command(CLI::App& app, CommandLine& line);
// which adds a subcommand with its options (parsed with CLI11, never by hand) and, in the
// subcommand's callback, sets line.action to the work; declare the function in cli/commands.h
// and list it in kCommands in cli/commands.cpp. The action returns the exit status (see
// kExitStatuses); a usage error is thrown as a CLI::ValidationError (or left to CLI11) and ends
// with status 2 before any work is done.
#pragma once

#include <functional>
#include <ostream>

namespace CLI {
class App;
}

namespace rainex::cli {

struct CommandLine {
    std::ostream& out;             // standard output: a run's console, help, the batch table
    std::ostream& err;             // standard error: usage errors, every other error, progress
    bool err_is_terminal = false;  // standard error is a terminal: progress lines are kept there
    std::function<int()> action;   // the chosen command's work, set once it has been parsed
};

// The exit statuses, as every command's help and the README give them.
inline constexpr const char* kExitStatuses =
    "Exit status:\n"
    "  0  done (\"There you go!\")\n"
    "  1  the run stopped on an error (why is written to standard error)\n"
    "  2  a usage error: an unknown option, a missing or bad value, a malformed period\n"
    "  3  done, but some months could not be estimated (months left by --extend or\n"
    "     --min-neighbours do not count)\n"
    "  130, 143  stopped by SIGINT (Ctrl-C) or SIGTERM: no temporary file is left, no earlier\n"
    "  file was changed but by what was finished; standard error says what was not\n"
    "  batch: 1 when a group stopped on an error, else 3 when a group has months not\n"
    "  estimated, else 0 (a failed group is never hidden behind a 3)";

}  // namespace rainex::cli
