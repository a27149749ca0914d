// The three text outputs of a run. An output that the diagnostics level does not ask for is a
// stream that discards what it is given (null_stream()).
#pragma once

#include <ostream>

namespace rainex {

struct Sinks {
    std::ostream& console;
    std::ostream& printed;  // the printed-output log
    std::ostream& plotted;  // the plotted-output log
};

// A stream that accepts every write and keeps nothing.
std::ostream& null_stream();

}  // namespace rainex
