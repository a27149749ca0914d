// rainex: infills and extends the monthly records of a group of rain gauges. With no arguments
// it asks for its settings (the dialogue); with a command (`rainex run GAUGES.LST ...`) it takes
// them from the command line. SIGINT and SIGTERM end either cleanly (io/interruption.h): the
// dialogue says so on its console, a command on standard error.
#include <unistd.h>

#include <iostream>

#include "cli/command_line.h"
#include "driver/run.h"
#include "driver/season_workers.h"
#include "io/interruption.h"

int main(int argc, char** argv) {
    rainex::install_interruption_handlers(argc <= 1 ? STDOUT_FILENO : STDERR_FILENO);
    if (argc <= 1)
        return rainex::run(std::cin, std::cout, rainex::season_threads_from_environment());
    return rainex::cli::command_line(argc, argv, std::cout, std::cerr,
                                     ::isatty(STDERR_FILENO) == 1);
}
