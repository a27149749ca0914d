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

namespace {

// Solves L y = b for the lower triangle L of a Cholesky factor held row by row (n by n).
void forward_solve(const std::vector<double>& L, std::size_t n, const double* b, double* y) {
    for (std::size_t i = 0; i < n; ++i) {
        double v = b[i];
        for (std::size_t k = 0; k < i; ++k) v -= L[i * n + k] * y[k];
        y[i] = v / L[i * n + i];
    }
}

double dot(const double* a, const double* b, std::size_t n) {
    double s = 0.0;
    for (std::size_t k = 0; k < n; ++k) s += a[k] * b[k];
    return s;
}

// The correlation of the target's and a candidate's anomalies over the months both observed
// that no chosen neighbour observed (covered, over the target's record), and their number.
void correlate_where(const Network& network, const Anomalies& anomalies, const NetworkStation& t,
                     const NetworkStation& c, const std::vector<char>& covered, float& r,
                     int& count) {
    r = 0.0f;
    count = 0;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::int32_t y = std::max(t.first, c.first); y <= std::min(t.last, c.last); ++y) {
        for (int m = 1; m <= 12; ++m) {
            const std::size_t kt = network.at(t, y, m), kc = network.at(c, y, m);
            if (covered[static_cast<std::size_t>(y - t.first) * 12 +
                        static_cast<std::size_t>(m - 1)] ||
                !anomalies.observed(kt) || !anomalies.observed(kc))
                continue;
            const double x = anomalies.z(kt), v = anomalies.z(kc);
            sx += x;
            sy += v;
            sxx += x * x;
            syy += v * v;
            sxy += x * v;
            ++count;
        }
    }
    if (count < 2) return;
    const double cxx = sxx - sx * sx / count, cyy = syy - sy * sy / count;
    const double cxy = sxy - sx * sy / count;
    if (cxx <= 0.0 || cyy <= 0.0) return;
    r = static_cast<float>(cxy / std::sqrt(cxx * cyy));
}

// Forward selection from the pool (most correlated first) into chosen, at most wanted; true when
// it stopped because the best candidate left was not significant, false when it reached wanted
// or ran out of candidates.
bool select_forward(const Network& network, const Anomalies& anomalies, const NetworkStation& t,
                    const std::vector<Neighbour>& pool, std::size_t wanted, double alpha,
                    std::vector<Neighbour>& chosen) {
    const std::size_t P = pool.size();
    // covered[k]: month k of the target's record has some chosen neighbour observed.
    std::vector<char> covered(static_cast<std::size_t>(t.last - t.first + 1) * 12, 0);
    // between[c * P + d]: the correlation of candidates c and d, formed when one is chosen.
    std::vector<double> between(P * P, 0.0);
    std::vector<bool> taken(P, false);
    std::vector<std::size_t> S;  // the chosen, as places in the pool
    std::vector<double> L, b, yt, g, yc;
    while (S.size() < wanted) {
        const std::size_t k = S.size();
        // The Cholesky factor of the chosen ones' correlations.
        L.assign(k * k, 0.0);
        bool sound = true;
        for (std::size_t i = 0; i < k && sound; ++i) {
            for (std::size_t j = 0; j <= i; ++j) {
                double v = i == j ? 1.0 : between[S[i] * P + S[j]];
                for (std::size_t q = 0; q < j; ++q) v -= L[i * k + q] * L[j * k + q];
                if (i == j) {
                    if (!(v > 1e-9)) {
                        sound = false;
                        break;
                    }
                    L[i * k + i] = std::sqrt(v);
                } else {
                    L[i * k + j] = v / L[j * k + j];
                }
            }
        }
        if (!sound) return false;
        b.resize(k);
        yt.resize(k);
        for (std::size_t i = 0; i < k; ++i) b[i] = pool[S[i]].r;
        forward_solve(L, k, b.data(), yt.data());
        const double target_left = 1.0 - dot(yt.data(), yt.data(), k);
        if (!(target_left > 1e-9)) return false;
        std::size_t best = P, tested = 0;
        double best_partial = 0.0;
        g.resize(k);
        yc.resize(k);
        for (std::size_t c = 0; c < P; ++c) {
            if (taken[c]) continue;
            ++tested;
            for (std::size_t i = 0; i < k; ++i) g[i] = between[S[i] * P + c];
            forward_solve(L, k, g.data(), yc.data());
            const double left = 1.0 - dot(yc.data(), yc.data(), k);
            if (!(left > 1e-9)) continue;  // carried wholly by the chosen
            const double partial =
                (pool[c].r - dot(yt.data(), yc.data(), k)) / std::sqrt(target_left * left);
            if (best == P || partial > best_partial) {
                best = c;
                best_partial = partial;
            }
        }
        const double z = critical_z(alpha, tested);
        bool significant = false;
        if (best != P) {
            const double n = static_cast<double>(pool[best].overlap) - static_cast<double>(k) - 3.0;
            const double r = std::min(best_partial, 0.999999);
            significant = r > 0.0 && n > 0.0 && std::atanh(r) * std::sqrt(n) > z;
        }
        if (!significant && k > 0) {
            // None adds where the chosen are observed: the candidate that best stands in for
            // them where none of them is, by its correlation over those months alone.
            std::size_t stand_in = P;
            double stand_z = z;
            for (std::size_t c = 0; c < P; ++c) {
                if (taken[c]) continue;
                float rc = 0.0f;
                int n = 0;
                correlate_where(network, anomalies, t, network.stations[pool[c].station], covered,
                                rc, n);
                const double r = std::min(static_cast<double>(rc), 0.999999);
                if (r > 0.0 && n > 3 && std::atanh(r) * std::sqrt(n - 3.0) > stand_z) {
                    stand_in = c;
                    stand_z = std::atanh(r) * std::sqrt(n - 3.0);
                }
            }
            if (stand_in != P) {
                best = stand_in;
                significant = true;
                best_partial = 0.0;  // not formed for a stand-in: said as 0
            }
        }
        if (!significant) return best != P;
        taken[best] = true;
        S.push_back(best);
        Neighbour picked = pool[best];
        picked.partial = static_cast<float>(best_partial);
        chosen.push_back(picked);
        // Its correlations with the candidates left, for the next step.
        const NetworkStation& a = network.stations[picked.station];
        for (std::int32_t y = std::max(a.first, t.first); y <= std::min(a.last, t.last); ++y)
            for (int m = 1; m <= 12; ++m)
                if (anomalies.observed(network.at(a, y, m)))
                    covered[static_cast<std::size_t>(y - t.first) * 12 +
                            static_cast<std::size_t>(m - 1)] = 1;
        for (std::size_t c = 0; c < P; ++c) {
            if (taken[c]) continue;
            float rc = 0.0f;
            int overlap = 0;
            correlate(network, anomalies, a, network.stations[pool[c].station], rc, overlap);
            // Too few common months to say anything: taken as unrelated.
            const double v = overlap >= 3 ? static_cast<double>(rc) : 0.0;
            between[best * P + c] = v;
            between[c * P + best] = v;
        }
    }
    return false;
}

}  // namespace

double critical_z(double alpha, std::size_t candidates) {
    const double tail = alpha / (2.0 * static_cast<double>(std::max<std::size_t>(candidates, 1)));
    if (!(tail < 0.5)) return 0.0;
    // The upper-tail quantile of the standard normal, by bisection on its tail.
    double lo = 0.0, hi = 40.0;
    for (int step = 0; step < 100; ++step) {
        const double mid = 0.5 * (lo + hi);
        if (0.5 * std::erfc(mid / std::sqrt(2.0)) > tail)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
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
    const std::size_t wanted = static_cast<std::size_t>(std::max(0, search.neighbours));
    const std::size_t candidates = choice.chosen.size();
    std::vector<Neighbour> pool = std::move(choice.chosen);
    choice.chosen.clear();
    const std::size_t size = std::min(pool.size(), 4 * wanted);
    std::partial_sort(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(size), pool.end(),
                      better);
    pool.resize(size);
    const bool stopped =
        select_forward(network, anomalies, t, pool, wanted, search.alpha, choice.chosen);
    if (stopped) choice.not_significant = candidates - choice.chosen.size();
    std::sort(choice.chosen.begin(), choice.chosen.end(), better);
    return choice;
}

}  // namespace rainex::network
