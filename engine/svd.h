// Singular value decomposition A = U diag(W) V^T of an M by N matrix (Golub-Reinsch), with the
// negligibility threshold 1.0E-10 times the norm estimate, at most thirty QR sweeps per value,
// and singular values below 1.0E-5 set to exactly 0 when a gap of five decades separates them
// from the rest. A is only read. W comes back unsorted.
#pragma once

#include <cstdint>

#include "engine/row_kernels.h"
#include "io/table.h"

namespace rainex {

// N must be at most 200 (the fixed work vector) and at most the column count of U and V; a
// negative count or N above 200 ends the run (RunStop) with a message giving the shape.
// Only rows 1..M and columns 1..N of U, W(1..N) and V(1..N, 1..N) are written.
// U receives the left vectors when wantu, else it is work space; V is touched only when wantv.
// IERR is 0, or the index k of the singular value that did not converge in 30 sweeps.
void svd(Table2<const float> A, int M, int N, Table2<float> U, Table1<float> W, Table2<float> V,
         bool wantu, bool wantv, std::int32_t& IERR);

// The same on the given vector unit, which this machine must have (has_vector_unit); svd takes
// the widest. Every unit gives the same bits.
void svd_on(VectorUnit unit, Table2<const float> A, int M, int N, Table2<float> U, Table1<float> W,
            Table2<float> V, bool wantu, bool wantv, std::int32_t& IERR);

}  // namespace rainex
