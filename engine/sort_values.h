// The sort the season engine uses for its cut-offs and half-normal plots: V(1..N) ascending, in
// place, by the bit patterns of the floats (a radix sort), in time proportional to N.
//
// It leaves the vector that ssort leaves, save the order of +0 and -0. Both sorts leave a
// permutation of the same values in which each value is not above the next (by the float <), and
// two such permutations differ only where equal values stand: with no NaN (the sort falls back to
// ssort when there is one), the only distinct floats that compare equal are +0 and -0. So where
// the vector holds zeros of both signs, the run of zeros may hold them in another order (here
// every -0 before every +0); every other position holds the same bits.
//
// Why the outputs do not change: the engine sorts |C| and |r| (absolute values, never -0) and r*
// (which can be either zero). Of r*, only the fences XLO and XHI and the count NOUT of ucof are
// used, and the two zeros enter them only through sums, differences and products, which can
// change nothing but the sign of a zero result; the fences are then only compared with the
// values (< and >, which do not tell the zeros apart), and NOUT is such a count. A zero of
// either sign would also print the same ("0.00"; no "-" for -0).
#pragma once

#include "io/table.h"

namespace rainex {

// V(1..N) ascending; fewer than two values are left as they are.
void sort_values(Table1<float> V, int N);

}  // namespace rainex
