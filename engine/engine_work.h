// The season engine's work tables, owned by the caller for the whole run and lent to togo for
// one call; every call overwrites them. Allocate once (they are about 1.2 MB), never per season.
#pragma once

#include <array>
#include <cstdint>

#include "engine/convergence.h"
#include "engine/estimate_se.h"
#include "io/limits.h"
#include "io/table.h"

namespace rainex {

struct EngineWork {
    static constexpr int LDU = kMaxRows;    // row dimension of ZOLD, U and PLT
    static constexpr int LDV = kMaxGauges;  // gauge dimension

    std::array<float, LDU * LDV> ZOLD{};  // the infilled season matrix, standardized
    std::array<float, LDU * LDV> U{};     // work space of the decomposition
    std::array<float, LDV> W{};           // singular values of the last pass
    std::array<float, LDV * LDV> V{};     // right singular vectors of the last pass
    std::array<float, 3 * LDV> STATS{};   // per gauge: count, mean, standard deviation
    std::array<float, LDV * LDV> BETA{};  // BETA(k,j): weight of gauge k in gauge j's equation
    std::array<float, LDV * LDV> A{};     // inverse cross-product matrix of the last pass
    std::array<float, LDU * LDV> PLT{};   // per observed row of the current gauge: 10 columns
    std::array<float, LDU> WORK{};        // leverages, then values sorted for cut-offs and plots
    std::array<std::int32_t, 5> ICY{};    // vertical series of the scatter plots
    Convergence convergence{};            // how the infilling of the last call ended
    EstimateSeWork errors;                // work storage of the standard errors

    Table2<float> zold() { return {ZOLD.data(), LDU, LDV}; }
    Table2<float> u() { return {U.data(), LDU, LDV}; }
    Table1<float> w() { return {W.data(), LDV}; }
    Table2<float> v() { return {V.data(), LDV, LDV}; }
    Table2<float> stats() { return {STATS.data(), 3, LDV}; }
    Table2<float> beta() { return {BETA.data(), LDV, LDV}; }
    Table2<float> a() { return {A.data(), LDV, LDV}; }
    Table2<float> plt() { return {PLT.data(), LDU, LDV}; }
    Table1<float> work() { return {WORK.data(), LDU}; }
    Table1<std::int32_t> icy() { return {ICY.data(), 5}; }
};

}  // namespace rainex
