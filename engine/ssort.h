// Shell sort with power-of-two gaps: sorts V(1..N) ascending in place.
#pragma once

#include "io/table.h"

namespace rainex {

// Equal values may change places; fewer than two values are left as they are.
void ssort(Table1<float> V, int N);

}  // namespace rainex
