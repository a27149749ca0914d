/*
 * Prints which contract was broken to standard error, with an index's value and its 1-based range
 * when there is one, then aborts the program.
 */
#include "io/contract.h"

#include <cstdio>
#include <cstdlib>

namespace rainex {

void index_out_of_range(const char* table, const char* index, long value, long extent) {
    std::fprintf(stderr, "rainex: contract broken: %s index %s = %ld outside 1..%ld\n", table,
                 index, value, extent);
    // std::abort does not flush streams, so the line is pushed out first.
    std::fflush(stderr);
    std::abort();
}

void contract_broken(const char* what) {
    std::fprintf(stderr, "rainex: contract broken: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace rainex
