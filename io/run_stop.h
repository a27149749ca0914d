// The one way a run ends early: a message for the operator and a non-zero exit status.
// Thrown where the fault is found. A run of a group is ended by the driver's run functions
// (driver/run.cpp: run for the dialogue, run_given for the commands that run a group), which
// write the message as the console's last line and return the status; main only returns it.
// The commands that do not run a group (import, validate) catch it in their own command the
// same way (cli/). Elsewhere it is caught only to add to the message or to go on without what
// failed (an export that could not be written, a file list for a question).
#pragma once

#include <stdexcept>
#include <string>

namespace rainex {

class RunStop : public std::runtime_error {
public:
    explicit RunStop(const std::string& message, int status = 1)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

}  // namespace rainex
