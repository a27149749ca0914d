// The vector units the engine's kernels run on, and the one place that chooses among them.
// Each kernel with vector paths (row_kernels, cross_products, row_errors) is written as three
// overloads of one function, told apart by a path tag (PlainPath, Avx2Path, Avx512Path); the
// AVX2 and AVX-512 overloads carry RAINEX_AVX2 or RAINEX_AVX512 and exist only where
// RAINEX_X86_PATHS is defined. The kernel's public function hands a generic lambda that calls
// the overload to on_vector_unit, which picks the path of the unit asked for:
//
//   float divide_and_square(VectorUnit unit, float* u, float scale, int n) {
//       return on_vector_unit(unit,
//                             [&](auto path) { return divide_and_square_on(path, u, scale, n); });
//   }
//
// Every path does the same float operations in the same order, so all give the same bits (the
// engine tests force each path the machine has and compare).
#pragma once

namespace rainex {

enum class VectorUnit { plain, avx2, avx512 };

// The widest unit this machine offers, found on the first call and kept.
VectorUnit vector_unit();
// Whether this machine can run the given unit.
bool has_vector_unit(VectorUnit unit);

// The tags that pick a kernel's overload.
struct PlainPath {};
struct Avx2Path {};
struct Avx512Path {};

#if defined(__x86_64__) || defined(__i386__)
#define RAINEX_X86_PATHS 1
// The target attributes of the vector paths, as [[RAINEX_AVX2]] and [[RAINEX_AVX512]]. The
// AVX-512 path needs these four features; has_vector_unit asks the processor for the same four.
#define RAINEX_AVX2 gnu::target("avx2")
#define RAINEX_AVX512 gnu::target("avx512f,avx512vl,avx512bw,avx512dq")
#endif

// Calls kernel(Avx512Path{}), kernel(Avx2Path{}) or kernel(PlainPath{}) for the unit; off x86
// only the plain path exists and is called for every unit. The caller says which unit (the
// engine passes vector_unit(), the tests each unit has_vector_unit allows).
template <class Kernel>
decltype(auto) on_vector_unit(VectorUnit unit, Kernel&& kernel) {
#ifdef RAINEX_X86_PATHS
    switch (unit) {
        case VectorUnit::avx512:
            return kernel(Avx512Path{});
        case VectorUnit::avx2:
            return kernel(Avx2Path{});
        case VectorUnit::plain:
            break;
    }
#else
    (void)unit;
#endif
    return kernel(PlainPath{});
}

}  // namespace rainex
