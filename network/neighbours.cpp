#include "network/neighbours.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "io/contract.h"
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

// A group holds the target and at most this many neighbours.
constexpr std::size_t kMostNeighbours = kMaxGauges - 1;

// What the target's estimate from some of the pool's stations comes to: the Cholesky factor of
// their correlations, the target's correlations with them solved through it, and the error, in
// units of the target's variance, 1 - R^2 of the target on them. A station whose correlations
// the ones before it already carry (its own residual, or the target's once it is added, not
// above 0: pairwise correlations over different months need not form a correlation matrix) is
// passed over.
struct Estimate {
    std::size_t q = 0;  // the stations kept
    std::size_t vars[kMostNeighbours] = {};
    double L[kMostNeighbours * kMostNeighbours] = {};  // row i, column j at i * kMost + j
    double y[kMostNeighbours] = {};
    double error = 1.0;
};

class ErrorModel {
public:
    ErrorModel(const std::vector<Neighbour>& pool, const std::vector<double>& between)
        : pool_(pool), between_(between), P_(pool.size()) {}

    // The estimate from the stations listed (places in the pool), in that order.
    Estimate estimate(const std::size_t* vars, std::size_t n) const {
        Estimate e;
        for (std::size_t i = 0; i < n; ++i) add(e, vars[i]);
        return e;
    }

    // e's error with station c added after its stations; partial, when given, its partial
    // correlation with the target given them (0 when passed over).
    double error_with(const Estimate& e, std::size_t c, double* partial = nullptr) const {
        double w[kMostNeighbours];
        double d = 0.0, yc = 0.0;
        if (partial) *partial = 0.0;
        if (!solve(e, c, w, d, yc)) return e.error;
        if (partial) *partial = yc / std::sqrt(e.error);
        return e.error - yc * yc;
    }

    // Adds station c to e (unless passed over).
    void add(Estimate& e, std::size_t c) const {
        double w[kMostNeighbours];
        double d = 0.0, yc = 0.0;
        RAINEX_REQUIRE(e.q < kMostNeighbours, "an estimate from more stations than a group holds");
        if (!solve(e, c, w, d, yc)) return;
        const std::size_t row = e.q;
        for (std::size_t j = 0; j < row; ++j) e.L[row * kMostNeighbours + j] = w[j];
        e.L[row * kMostNeighbours + row] = std::sqrt(d);
        e.y[row] = yc;
        e.vars[row] = c;
        e.error -= yc * yc;
        ++e.q;
    }

private:
    // The new row of the factor for station c (w), its pivot d and its solved correlation with
    // the target yc; false when c is passed over.
    bool solve(const Estimate& e, std::size_t c, double* w, double& d, double& yc) const {
        d = 1.0;
        yc = pool_[c].r;
        const double* bc = between_.data() + c * P_;
        for (std::size_t j = 0; j < e.q; ++j) {
            double v = bc[e.vars[j]];
            const double* Lj = e.L + j * kMostNeighbours;
            for (std::size_t s = 0; s < j; ++s) v -= w[s] * Lj[s];
            w[j] = v / Lj[j];
            d -= w[j] * w[j];
            yc -= w[j] * e.y[j];
        }
        if (!(d > 1e-9)) return false;
        yc /= std::sqrt(d);
        return e.error - yc * yc > 1e-9;
    }

    const std::vector<Neighbour>& pool_;
    const std::vector<double>& between_;
    std::size_t P_;
};

// The months of the target's record (year by year, 12 a year) and, for each candidate of the
// pool, whether it observed each of them.
struct RecordMonths {
    std::size_t months = 0;
    std::vector<std::uint8_t> seen;  // seen[c * months + q]: candidate c observed month q
    double observed = 0.0;           // the months the target observed
};

RecordMonths record_months(const Network& network, const Anomalies& anomalies,
                           const NetworkStation& t, const std::vector<Neighbour>& pool) {
    RecordMonths r;
    r.months = static_cast<std::size_t>(t.last - t.first + 1) * 12;
    r.seen.assign(pool.size() * r.months, 0);
    for (std::size_t c = 0; c < pool.size(); ++c) {
        const NetworkStation& s = network.stations[pool[c].station];
        for (std::int32_t y = std::max(s.first, t.first); y <= std::min(s.last, t.last); ++y)
            for (int m = 1; m <= 12; ++m)
                r.seen[c * r.months + static_cast<std::size_t>(y - t.first) * 12 +
                       static_cast<std::size_t>(m - 1)] =
                    anomalies.observed(network.at(s, y, m)) ? 1 : 0;
    }
    for (std::int32_t y = t.first; y <= t.last; ++y)
        for (int m = 1; m <= 12; ++m) r.observed += anomalies.observed(network.at(t, y, m));
    return r;
}

// Forward selection from the pool (most correlated first) into chosen, at most wanted; true when
// it stopped because no candidate left removed a significant share of the target's expected
// error, false when it reached wanted or ran out of candidates.
bool select_forward(const Network& network, const Anomalies& anomalies, const NetworkStation& t,
                    const std::vector<Neighbour>& pool, const NeighbourSearch& search,
                    std::size_t wanted, std::vector<Neighbour>& chosen) {
    const std::size_t P = pool.size();
    const RecordMonths record = record_months(network, anomalies, t, pool);
    const std::size_t M = record.months;
    // The rows each season's regression of the target is fitted over.
    const double rows = record.observed / static_cast<double>(std::max(1, search.seasons));
    // between[c * P + d]: the correlation of candidates c and d, formed when one is chosen.
    std::vector<double> between(P * P, 0.0);
    for (std::size_t c = 0; c < P; ++c) between[c * P + c] = 1.0;
    ErrorModel model(pool, between);
    // mask[q]: bit i set when the i-th chosen observed month q of the record.
    std::vector<std::uint16_t> mask(M, 0);
    std::vector<bool> taken(P, false);
    std::vector<std::size_t> S, vars;
    // Per step: the months grouped by the pattern of the chosen observed in them (in order,
    // those of group g at order[start[g]] to order[start[g + 1]] - 1), and the estimate from
    // each pattern that occurs.
    std::vector<std::size_t> start, order(M);
    struct Group {
        std::size_t begin, end;
        Estimate estimate;
    };
    std::vector<Group> groups;
    double current = 1.0;  // no neighbour: every month estimated by the mean
    bool left = false;     // some candidate was passed over at the last step
    while (S.size() < wanted) {
        const std::size_t k = S.size();
        const double p = static_cast<double>(k + 1);
        // Too few rows to fit another coefficient.
        if (!(rows - p - 1.0 > 0.0)) return true;
        const double inflate = 1.0 + p / (rows - p - 1.0);
        std::size_t tested = 0;
        for (std::size_t c = 0; c < P; ++c) tested += taken[c] ? 0 : 1;
        if (tested == 0) return false;
        const double z = critical_z(search.alpha, tested);
        const std::size_t patterns = std::size_t{1} << k;
        start.assign(patterns + 1, 0);
        for (std::size_t q = 0; q < M; ++q) ++start[mask[q] + 1];
        for (std::size_t g = 0; g < patterns; ++g) start[g + 1] += start[g];
        groups.clear();
        for (std::size_t g = 0; g < patterns; ++g) {
            if (start[g + 1] == start[g]) continue;
            vars.clear();
            for (std::size_t i = 0; i < k; ++i)
                if ((g >> i) & 1u) vars.push_back(S[i]);
            groups.push_back({start[g], start[g + 1], model.estimate(vars.data(), vars.size())});
        }
        for (std::size_t q = 0; q < M; ++q) order[start[mask[q]]++] = q;
        std::size_t best = P;
        double best_error = current;
        for (std::size_t c = 0; c < P; ++c) {
            if (taken[c]) continue;
            const std::uint8_t* sc = record.seen.data() + c * M;
            // The error over the months it observed without it and with it, and over the rest.
            double before = 0.0, after = 0.0, rest = 0.0;
            for (const Group& g : groups) {
                int with = 0;
                for (std::size_t i = g.begin; i < g.end; ++i) with += sc[order[i]];
                const double n = with;
                rest += g.estimate.error * (static_cast<double>(g.end - g.begin) - n);
                if (with == 0) continue;
                before += g.estimate.error * n;
                after += model.error_with(g.estimate, c) * n;
            }
            const double error = inflate * (rest + after) / static_cast<double>(M);
            if (!(error < best_error)) continue;
            // The share of the error it removes where it is observed, tested as the square of
            // a partial correlation over the months it and the target have in common.
            const double share = before > 0.0 ? std::max(0.0, 1.0 - after / before) : 0.0;
            const double r = std::min(std::sqrt(share), 0.999999);
            const double n = static_cast<double>(pool[c].overlap) - static_cast<double>(k) - 3.0;
            if (!(n > 0.0 && std::atanh(r) * std::sqrt(n) > z)) continue;
            best = c;
            best_error = error;
        }
        if (best == P) {
            left = true;
            break;
        }
        current = best_error;
        Neighbour picked = pool[best];
        // Its partial correlation given those chosen before it, where all are observed.
        double partial = 0.0;
        model.error_with(model.estimate(S.data(), S.size()), best, &partial);
        picked.partial = static_cast<float>(partial);
        taken[best] = true;
        S.push_back(best);
        chosen.push_back(picked);
        const std::uint8_t* sb = record.seen.data() + best * M;
        for (std::size_t q = 0; q < M; ++q)
            mask[q] = static_cast<std::uint16_t>(mask[q] | (sb[q] << k));
        // Its correlations with the candidates left, for the next step.
        const NetworkStation& a = network.stations[picked.station];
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
    return left;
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
    const std::size_t wanted =
        std::min(static_cast<std::size_t>(std::max(0, search.neighbours)), kMostNeighbours);
    const std::size_t candidates = choice.chosen.size();
    std::vector<Neighbour> pool = std::move(choice.chosen);
    choice.chosen.clear();
    const std::size_t size = std::min(pool.size(), 4 * wanted);
    std::partial_sort(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(size), pool.end(),
                      better);
    pool.resize(size);
    const bool stopped = select_forward(network, anomalies, t, pool, search, wanted, choice.chosen);
    if (stopped) choice.not_significant = candidates - choice.chosen.size();
    std::sort(choice.chosen.begin(), choice.chosen.end(), better);
    return choice;
}

}  // namespace rainex::network
