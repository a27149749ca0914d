// A whole run of the program, stage by stage, on the given console: the set-up dialogue, the
// reading of the gauge list and the data files, then the later stages.
#pragma once

#include <istream>
#include <ostream>

namespace rainex {

// Returns the exit status: 0 after "There you go!", 1 after every other end of the run, whose
// message is then the last console line.
int run(std::istream& in, std::ostream& console);

}  // namespace rainex
