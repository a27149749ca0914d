// The command line of rainex: `rainex COMMAND [options]`, `rainex --help`, `rainex --version`.
// (With no arguments at all, rainex runs the dialogue instead; see app/main.cpp.)
#pragma once

#include <ostream>

namespace rainex::cli {

// Parses the arguments (argv[0] is the program) and runs the chosen command. Returns the exit
// status: the command's, 0 after help or the version, 2 after a usage error, which is reported
// on err as one line saying what is wrong and a line pointing to the help.
int command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                 bool err_is_terminal);

}  // namespace rainex::cli
