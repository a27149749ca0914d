// The commands of the command line, each in a file of its own (cli/NAME_command.cpp); see
// cli/command.h for how a command is added.
#pragma once

#include "cli/command.h"

namespace rainex::cli {

void add_run_command(CLI::App& app, CommandLine& line);       // rainex run GAUGES.LST [options]
void add_batch_command(CLI::App& app, CommandLine& line);     // rainex batch LIST... [options]
void add_import_command(CLI::App& app, CommandLine& line);    // rainex import CSV... [options]
void add_validate_command(CLI::App& app, CommandLine& line);  // rainex validate GAUGES.LST [...]
void add_network_command(CLI::App& app, CommandLine& line);   // rainex network CSV... [options]
void add_network_merge_command(CLI::App& app, CommandLine& line);  // rainex network-merge DIR...

// Adds every command above to the application.
void add_commands(CLI::App& app, CommandLine& line);

}  // namespace rainex::cli
