/*
 * Small tables and address-sanitizer builds take memory from operator new, while tables of 256 kB
 * or more on Linux get an anonymous mapping of their own, aligned to 2 MB and advised for huge
 * pages. free_table_memory decides the same way from n, so it must get the size the allocation was
 * made with.
 */
#include "io/table_memory.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace rainex {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kOwnRegion = std::size_t{256} << 10;  // smaller tables share the heap

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRegions = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRegions = false;
#else
constexpr bool kRegions = true;
#endif
#else
constexpr bool kRegions = true;
#endif

bool own_region(std::size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    return kRegions && n >= kOwnRegion;
#else
    (void)n;
    return false;
#endif
}

// Rounds up to whole huge pages: 3 MB gives 4 MB, and exactly 2 MB stays 2 MB.
std::size_t region_size(std::size_t n) { return (n + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* allocate_table_memory(std::size_t n) {
    if (!own_region(n)) return ::operator new(n);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A region one huge page larger than needed, trimmed to the aligned part.
    const std::size_t size = region_size(n);
    void* const raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    // The mapping is one huge page longer than the region, so head and tail together are one huge
    // page. For example, a start 0.5 MB past a boundary gives a head of 1.5 MB and a tail of 0.5
    // MB, both unmapped.
    const std::size_t head = aligned - start;
    const std::size_t tail = kHugePage - head;
    if (head > 0) ::munmap(raw, head);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* const p = reinterpret_cast<void*>(aligned);
    ::madvise(p, size, MADV_HUGEPAGE);  // advice only: small pages serve as well
    return p;
#endif
}

void free_table_memory(void* p, std::size_t n) noexcept {
    if (p == nullptr) return;
    if (!own_region(n)) {
        ::operator delete(p);
        return;
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    ::munmap(p, region_size(n));
#endif
}

}  // namespace rainex
