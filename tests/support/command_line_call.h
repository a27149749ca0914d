// Calls the command line in process, as `rainex ARGS...` would be called, and keeps what it wrote.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace rainex {

struct CommandResult {
    int status = -1;
    std::string out, err;
};

// `rainex` followed by args; standard error is not taken to be a terminal.
inline CommandResult call_rainex(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"rainex"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    CommandResult r;
    r.status = cli::command_line(static_cast<int>(argv.size()), argv.data(), out, err, false);
    r.out = out.str();
    r.err = err.str();
    return r;
}

}  // namespace rainex
