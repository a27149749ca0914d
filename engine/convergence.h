// How the infilling of one season ended: the measured passes and whether the last of them
// settled within the tolerance, or the pass limit stopped the iteration first.
#pragma once

namespace rainex {

struct Convergence {
    int passes = 0;         // measured passes, as " RAINEX TOOK n ITERATIONS" counts them
    bool converged = true;  // false when the last pass's change was still above the tolerance
};

}  // namespace rainex
