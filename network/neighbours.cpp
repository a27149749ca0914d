#include "network/neighbours.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "io/limits.h"

namespace rainex::network {

Anomalies::Anomalies(const Network& network)
    : z_(network.values.size(), 0.0f), w_(network.values.size(), 0.0f) {
    for (const NetworkStation& s : network.stations) {
        for (int m = 1; m <= 12; ++m) {
            double sum = 0.0, squares = 0.0;
            int n = 0;
            for (std::int32_t y = s.first; y <= s.last; ++y) {
                if (!network.observed(s, y, m)) continue;
                const double v = network.values[network.at(s, y, m)];
                sum += v;
                squares += v * v;
                ++n;
            }
            if (n == 0) continue;
            const double mean = sum / n;
            const double var = std::max(0.0, squares / n - mean * mean);
            const double sd = std::sqrt(var);
            for (std::int32_t y = s.first; y <= s.last; ++y) {
                if (!network.observed(s, y, m)) continue;
                const std::size_t k = network.at(s, y, m);
                w_[k] = 1.0f;
                // A month of one value throughout stands at 0: it tells nothing of likeness.
                z_[k] = sd > 0.0 ? static_cast<float>((network.values[k] - mean) / sd) : 0.0f;
            }
        }
    }
}

void correlate(const Network& network, const Anomalies& anomalies, const NetworkStation& a,
               const NetworkStation& b, float& r, int& overlap) {
    r = 0.0f;
    overlap = 0;
    const std::int32_t first = std::max(a.first, b.first);
    const std::int32_t last = std::min(a.last, b.last);
    if (first > last) return;
    const std::size_t count = static_cast<std::size_t>(last - first + 1) * 12;
    const float* za = anomalies.z_data() + network.at(a, first, 1);
    const float* wa = anomalies.w_data() + network.at(a, first, 1);
    const float* zb = anomalies.z_data() + network.at(b, first, 1);
    const float* wb = anomalies.w_data() + network.at(b, first, 1);
    // Anomalies are 0 where not observed, so each product with the other's mark keeps only the
    // common months. Summed a year at a time in single precision, years in double.
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::size_t k0 = 0; k0 < count; k0 += 12) {
        float fn = 0, fx = 0, fy = 0, fxx = 0, fyy = 0, fxy = 0;
        for (std::size_t k = k0; k < k0 + 12; ++k) {
            fn += wa[k] * wb[k];
            fx += za[k] * wb[k];
            fy += zb[k] * wa[k];
            fxx += za[k] * za[k] * wb[k];
            fyy += zb[k] * zb[k] * wa[k];
            fxy += za[k] * zb[k];
        }
        n += fn;
        sx += fx;
        sy += fy;
        sxx += fxx;
        syy += fyy;
        sxy += fxy;
    }
    overlap = static_cast<int>(n + 0.5);
    if (overlap < 2) return;
    const double cxx = sxx - sx * sx / n;
    const double cyy = syy - sy * sy / n;
    const double cxy = sxy - sx * sy / n;
    if (cxx <= 0.0 || cyy <= 0.0) return;
    r = static_cast<float>(cxy / std::sqrt(cxx * cyy));
}

NeighbourChoice find_neighbours(const Network& network, const Anomalies& anomalies,
                                std::size_t target, const NeighbourSearch& search) {
    NeighbourChoice choice;
    const NetworkStation& t = network.stations[target];
    std::vector<std::pair<double, std::size_t>> nearest;
    const bool placed = !network.stations.empty() && network.stations.front().placed;
    if (placed) {
        nearest.reserve(network.size());
        for (std::size_t k = 0; k < network.size(); ++k)
            if (k != target) nearest.emplace_back(distance(network, t, network.stations[k]), k);
        const std::size_t keep =
            std::min(nearest.size(), static_cast<std::size_t>(std::max(0, search.nearest)));
        std::nth_element(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(keep),
                         nearest.end());
        nearest.resize(keep);
        std::sort(nearest.begin(), nearest.end());
    }
    auto consider = [&](std::size_t k, double dist) {
        const NetworkStation& c = network.stations[k];
        ++choice.compared;
        if (std::max(t.last, c.last) - std::min(t.first, c.first) + 1 > kMaxYears) return;
        Neighbour n;
        n.station = k;
        n.distance = dist;
        correlate(network, anomalies, t, c, n.r, n.overlap);
        if (n.overlap < search.min_overlap) return;
        ++choice.enough_overlap;
        if (!(n.r > 0.0f)) return;
        choice.chosen.push_back(n);
    };
    if (placed) {
        for (const auto& [dist, k] : nearest) consider(k, dist);
    } else {
        for (std::size_t k = 0; k < network.size(); ++k)
            if (k != target) consider(k, -1.0);
    }
    auto better = [](const Neighbour& a, const Neighbour& b) {
        if (a.r != b.r) return a.r > b.r;
        if (a.overlap != b.overlap) return a.overlap > b.overlap;
        return a.station < b.station;
    };
    const std::size_t keep =
        std::min(choice.chosen.size(), static_cast<std::size_t>(std::max(0, search.neighbours)));
    std::partial_sort(choice.chosen.begin(),
                      choice.chosen.begin() + static_cast<std::ptrdiff_t>(keep),
                      choice.chosen.end(), better);
    choice.chosen.resize(keep);
    return choice;
}

}  // namespace rainex::network
