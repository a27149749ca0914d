// The one way a run ends early: a message for the operator and a non-zero exit status.
// Thrown where the fault is found and caught once, in main.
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
