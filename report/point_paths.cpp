/*
 * Turns a Cloud's marked pixels into SVG path data and orders keys by their upper 32 bits. The
 * path lists the bitmap's dots first, then the dots outside the chart, each as a move plus a
 * zero-length "h0", in whole pixels.
 */
#include "report/point_paths.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>

namespace rainex::report {

std::string Cloud::d() const {
    std::string d;
    long x = 0, y = 0;
    bool first = true;
    const auto append = [&d](long v) {
        char buf[24];
        d.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    };
    const auto draw = [&](long px, long py) {
        d += first ? 'M' : 'm';
        append(first ? px : px - x);
        d += ' ';
        append(first ? py : py - y);
        d += "h0";
        x = px;
        y = py;
        first = false;
    };
    // Bit w*64+k is pixel (bit % width_, bit / width_), so dots come row by row. With width 100,
    // bit 6 of word 1 is pixel (70, 0).
    for (std::size_t w = 0; w < drawn_.size(); ++w) {
        for (std::uint64_t bits = drawn_[w]; bits != 0; bits &= bits - 1) {
            const auto bit =
                static_cast<long>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
            draw(bit % width_, bit / width_);
        }
    }
    // Sorted as (y, x) with duplicates dropped, so each outside pixel is drawn once. It is drawn
    // after the bitmap, so each move is relative to the last dot.
    std::vector<std::pair<long, long>> outside = outside_;
    std::sort(outside.begin(), outside.end());
    outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
    for (const auto& [py, px] : outside) draw(px, py);
    return d;
}

// Three stable counting passes over bits 32–42, 43–53 and 54–63, least significant first, leave
// keys ordered by their upper half. Keys that tie there keep their order.
void sort_by_upper_half(std::vector<std::uint64_t>& keys) {
    std::vector<std::uint64_t> sorted(keys.size());
    constexpr int kShift[] = {32, 43, 54};
    constexpr int kBits[] = {11, 11, 10};
    for (int pass = 0; pass < 3; ++pass) {
        const std::uint64_t mask = (std::uint64_t{1} << kBits[pass]) - 1;
        // Counts go one bucket higher, so that after the prefix sums each bucket holds its first
        // output position.
        std::array<std::size_t, 2048 + 1> start{};
        for (std::uint64_t k : keys) ++start[((k >> kShift[pass]) & mask) + 1];
        for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
        for (std::uint64_t k : keys) sorted[start[(k >> kShift[pass]) & mask]++] = k;
        keys.swap(sorted);
    }
}

}  // namespace rainex::report
