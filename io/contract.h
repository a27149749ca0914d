// Checked contracts. A precondition written beside a function or a table as a "REQUIRES:" line is
// checked by RAINEX_REQUIRE (any condition) or RAINEX_REQUIRE_INDEX (an index against its
// extent, 1-based) where the build defines RAINEX_CHECKS: the test builds and the sanitizer
// build do, Release does not (the CMake option RAINEX_CHECKS), so that the program measured and
// shipped carries no check. A broken contract is a fault of the program, never of its input:
// it prints what was broken on standard error and aborts, before a wrong index can land in the
// neighbouring cell of a flattened table, where even AddressSanitizer sees nothing wrong.
//
//   RAINEX_REQUIRE_INDEX("IDATA", "j", j, kMaxYears);  // 1 <= j <= kMaxYears
//   RAINEX_REQUIRE(n <= 10, "quadratic_forms: n <= 10");
//
// The messages read
//   rainex: contract broken: IDATA index j = 201 outside 1..200
//   rainex: contract broken: quadratic_forms: n <= 10
// Where checks are off neither macro evaluates its arguments.
#pragma once

namespace rainex {

[[noreturn, gnu::cold]] void index_out_of_range(const char* table, const char* index, long value,
                                                long extent);
[[noreturn, gnu::cold]] void contract_broken(const char* what);

}  // namespace rainex

#ifdef RAINEX_CHECKS
#define RAINEX_REQUIRE(cond, what) \
    (__builtin_expect(static_cast<bool>(cond), 1) ? void(0) : ::rainex::contract_broken(what))
#define RAINEX_REQUIRE_INDEX(table, index, value, extent)                       \
    (__builtin_expect((value) >= 1 && (value) <= (extent), 1)                   \
         ? void(0)                                                              \
         : ::rainex::index_out_of_range(table, index, static_cast<long>(value), \
                                        static_cast<long>(extent)))
#else
// The arguments are named but not evaluated, so that a parameter used only in a check is used.
#define RAINEX_REQUIRE(cond, what) (static_cast<void>(sizeof(!(cond))), static_cast<void>(what))
#define RAINEX_REQUIRE_INDEX(table, index, value, extent) \
    (static_cast<void>(table), static_cast<void>(index),  \
     static_cast<void>(sizeof((value) + (extent))))
#endif
