// Memory for the program's large fixed tables (the run-wide tables, the season engine's work
// tables). A run touches each of their pages once, and on a virtual machine every first touch of
// a small page is a fault that costs microseconds: a few hundred of them were a tenth of a run of
// the largest group. So a table of 256 kB or more is given a region of its own, aligned to and
// rounded up to 2 MB, which the system is asked to back with huge pages: one fault then brings in
// 2 MB. Where the system has no huge pages the region is worked in small pages as before. The
// region comes zero-filled from the system, but the tables do not rely on it. Under the address
// sanitizer the tables come from the heap, so that it watches them.
//
// A table type opts in by declaring
//     static void* operator new(std::size_t n) { return allocate_table_memory(n); }
//     static void operator delete(void* p, std::size_t n) { free_table_memory(p, n); }
#pragma once

#include <cstddef>

namespace rainex {

// At least n bytes for one table, aligned for any type; throws std::bad_alloc when there is no
// memory.
void* allocate_table_memory(std::size_t n);
// Gives back what allocate_table_memory(n) returned, with the same n.
void free_table_memory(void* p, std::size_t n) noexcept;

}  // namespace rainex
