// The season engine's work tables, owned by the caller for the whole run and lent to togo for
// one call; every call overwrites them. Allocate once (they are about 1.2 MB), never per season,
// with new_engine_work().
//
// Every table here is written by the call before it is read: makfil standardizes into ZOLD and
// sets STATS for gauges 1..NG before anything reads them, svd copies the matrix into U and sets
// W and V, each pass sets A and BETA for every pair of gauges before the re-estimates use them,
// togo fills the rows of PLT and WORK that it hands on, the plot steps set ICY before a scatter
// plot reads it, and estimate_se zeroes or copies each of its tables before it adds into them. So
// the tables carry no initializer, and new_engine_work() leaves them as the system gives them:
// the pages of a table a run never reaches (the standard errors' 800 kB at a dialogue run) are
// never touched. tests/engine/work_tables_test.cpp runs the engine on work tables filled with
// garbage and on zeroed ones, and asks for the same bits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/convergence.h"
#include "engine/em_infill.h"
#include "engine/estimate_se.h"
#include "io/limits.h"
#include "io/table.h"
#include "io/table_memory.h"

namespace rainex {

struct EngineWork {
    static constexpr int LDU = kMaxRows;    // row dimension of ZOLD, U and PLT
    static constexpr int LDV = kMaxGauges;  // gauge dimension

    std::array<float, LDU * LDV> ZOLD;  // the infilled season matrix, standardized
    std::array<float, LDU * LDV> U;     // work space of the decomposition
    std::array<float, LDV> W;           // singular values of the last pass
    std::array<float, LDV * LDV> V;     // right singular vectors of the last pass
    std::array<float, 3 * LDV> STATS;   // per gauge: count, mean, standard deviation
    std::array<float, LDV * LDV> BETA;  // BETA(k,j): weight of gauge k in gauge j's equation
    std::array<float, LDV * LDV> A;     // inverse cross-product matrix of the last pass
    std::array<float, LDU * LDV> PLT;   // per observed row of the current gauge: 10 columns
    std::array<float, LDU> WORK;        // leverages, then values sorted for cut-offs and plots
    std::array<std::int32_t, 5> ICY;    // vertical series of the scatter plots
    Convergence convergence{};          // how the infilling of the last call ended
    EstimateSeWork errors;              // work storage of the standard errors
    EmWork em;                          // work storage of the EM infilling

    // The tables as views indexed from 1; in a checked build each index is checked against the
    // table's extent (io/table.h). REQUIRES: every index within its table's dimensions above.
    Table2<float> zold() { return {ZOLD.data(), LDU, LDV, "ZOLD"}; }
    Table2<float> u() { return {U.data(), LDU, LDV, "U"}; }
    Table1<float> w() { return {W.data(), LDV, "W"}; }
    Table2<float> v() { return {V.data(), LDV, LDV, "V"}; }
    Table2<float> stats() { return {STATS.data(), 3, LDV, "STATS"}; }
    Table2<float> beta() { return {BETA.data(), LDV, LDV, "BETA"}; }
    Table2<float> a() { return {A.data(), LDV, LDV, "A"}; }
    Table2<float> plt() { return {PLT.data(), LDU, LDV, "PLT"}; }
    Table1<float> work() { return {WORK.data(), LDU, "WORK"}; }
    Table1<std::int32_t> icy() { return {ICY.data(), 5, "ICY"}; }

    // A region of its own, on huge pages where the system has them (io/table_memory.h).
    static void* operator new(std::size_t n) { return allocate_table_memory(n); }
    static void operator delete(void* p, std::size_t n) { free_table_memory(p, n); }
};

// The work tables of a run, allocated without being filled (see above).
inline std::unique_ptr<EngineWork> new_engine_work() {
    return std::make_unique_for_overwrite<EngineWork>();
}

}  // namespace rainex
