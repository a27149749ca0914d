#include "cli/commands.h"

#include <CLI/CLI.hpp>

namespace rainex::cli {
namespace {

using AddCommand = void (*)(CLI::App&, CommandLine&);

// Every command, in the order of the help.
constexpr AddCommand kCommands[] = {
    &add_run_command,      &add_batch_command,   &add_import_command,
    &add_validate_command, &add_network_command, &add_network_merge_command,
};

}  // namespace

void add_commands(CLI::App& app, CommandLine& line) {
    for (AddCommand add : kCommands) add(app, line);
}

}  // namespace rainex::cli
