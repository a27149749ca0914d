/*
 * Finds which vector units the processor can run and picks the widest: has_vector_unit asks the
 * CPU for each unit's features, and vector_unit keeps widest_unit's choice.
 */
#include "engine/vector_unit.h"

namespace rainex {
namespace {

VectorUnit widest_unit() {
    if (has_vector_unit(VectorUnit::avx512)) return VectorUnit::avx512;
    if (has_vector_unit(VectorUnit::avx2)) return VectorUnit::avx2;
    return VectorUnit::plain;
}

}  // namespace

bool has_vector_unit(VectorUnit unit) {
#ifndef RAINEX_X86_PATHS
    return unit == VectorUnit::plain;
#else
    switch (unit) {
        case VectorUnit::plain:
            return true;
        case VectorUnit::avx2:
            return __builtin_cpu_supports("avx2");
        case VectorUnit::avx512:  // the features RAINEX_AVX512 names
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
    }
    return false;
#endif
}

VectorUnit vector_unit() {
    // As a local static, widest_unit runs once, on the first call, even when several threads call
    // at once.
    static const VectorUnit unit = widest_unit();
    return unit;
}

}  // namespace rainex
