// Hold-out validation: masks, the infilling of each masked copy, and the estimates of the hidden
// values.

#include "validate/holdout.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "driver/run_results.h"
#include "driver/season_loop.h"
#include "engine/engine_work.h"
#include "engine/estimate_se.h"
#include "engine/season_engine.h"
#include "io/interruption.h"
#include "io/sinks.h"
#include "validate/split_mix.h"

namespace rainex::validate {
namespace {

// The code of a hidden value in a masked copy: treated as missing within the gauge's record,
// like any code other than a blank or "@".
constexpr char kHidden = 'H';

// Per gauge and season, the mean of the observed values of the masked copy over the run period
// (the normal-ratio method's normals), index (i - 1) + (s - 1) * kMaxGauges.
using Normals = std::array<double, kMaxGauges * kMaxSeasons>;

Normals season_normals(const RunTables& t) {
    Normals normals{};
    for (int s = 1; s <= t.NSEAS; ++s) {
        for (int i = 1; i <= t.NG; ++i) {
            double sum = 0.0;
            int n = 0;
            for (int k = 1; k <= t.MCZN(s); ++k) {
                const int m = t.LCZN(s, k);
                for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
                    if (t.JCODE(j, i, m) != kObserved) continue;
                    sum += t.IDATA(j, i, m);
                    ++n;
                }
            }
            normals[static_cast<std::size_t>((i - 1) + (s - 1) * kMaxGauges)] =
                n > 0 ? sum / n : std::numeric_limits<double>::quiet_NaN();
        }
    }
    return normals;
}

// The normal-ratio estimate of gauge i at (j, m) in season s: its normal times the mean ratio of
// the observed neighbours' values to their normals; its normal alone when no neighbour observed.
float normal_ratio(const RunTables& masked, const Normals& normals, int s, int j, int i, int m) {
    const auto normal = [&](int g) {
        return normals[static_cast<std::size_t>((g - 1) + (s - 1) * kMaxGauges)];
    };
    double ratios = 0.0;
    int n = 0;
    for (int k = 1; k <= masked.NG; ++k) {
        if (k == i || masked.JCODE(j, k, m) != kObserved || !(normal(k) > 0.0)) continue;
        ratios += masked.IDATA(j, k, m) / normal(k);
        ++n;
    }
    const double own = normal(i);
    return static_cast<float>(n > 0 ? own * ratios / n : own);
}

// Keeps what the standard errors of the season just worked are formed from (the engine's
// inputs and its standardized result, as estimate_se reads them).
void keep_season_fit(const Season& season, EngineWork& work, RepeatWork::SeasonFit& fit) {
    const int NROWS = season.NROWS;
    const int NG = season.NG;
    fit.NROWS = NROWS;
    fit.NG = NG;
    const Table2<const float> ZOLD = work.zold();
    for (int j = 1; j <= NG; ++j) {
        const auto column = static_cast<std::size_t>(j - 1) * kMaxRows;
        std::copy_n(&season.ZOR(1, j), NROWS, fit.ZOR.data() + column);
        std::copy_n(&ZOLD(1, j), NROWS, fit.ZOLD.data() + column);
    }
    std::copy(work.STATS.begin(), work.STATS.end(), fit.STATS.begin());
}

// Whether some calendar month is listed by two seasons (or twice by one).
bool seasons_share_months(const RunTables& t) {
    std::array<int, 13> listed{};
    for (int s = 1; s <= t.NSEAS; ++s) {
        for (int k = 1; k <= t.MCZN(s); ++k) {
            const int m = t.LCZN(s, k);
            if (m >= 1 && m <= 12 && ++listed[static_cast<std::size_t>(m)] > 1) return true;
        }
    }
    return false;
}

// A month whose value a season estimated (infilled or extended), its standard error that
// season's.
bool estimated_by_season(const MonthResult& r) {
    return r.origin == Origin::infilled || r.origin == Origin::extended;
}

// The last month slot of season ISEAS that holds calendar month m: the one whose row the
// season's results were taken from.
int last_slot(const RunTables& t, int ISEAS, int m) {
    int slot = 0;
    for (int k = 1; k <= t.MCZN(ISEAS); ++k) {
        if (t.LCZN(ISEAS, k) == m) slot = k;
    }
    return slot;
}

}  // namespace

int season_of_month(const RunTables& t, int m) {
    int last = 0;
    for (int s = 1; s <= t.NSEAS; ++s) {
        for (int k = 1; k <= t.MCZN(s); ++k) {
            if (t.LCZN(s, k) == m) last = s;
        }
    }
    return last;
}

std::vector<Cell> candidates(const RunTables& t, bool blocks) {
    std::vector<Cell> pool;
    for (int i = 1; i <= t.NG; ++i) {
        for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
            bool whole = true;
            bool any = false;
            for (int m = 1; m <= 12; ++m) {
                if (season_of_month(t, m) == 0) continue;
                any = true;
                const bool observed = t.JCODE(j, i, m) == kObserved;
                if (!blocks && observed) {
                    pool.push_back({static_cast<std::int16_t>(j), static_cast<std::int8_t>(i),
                                    static_cast<std::int8_t>(m)});
                }
                whole = whole && observed;
            }
            if (blocks && any && whole) {
                pool.push_back({static_cast<std::int16_t>(j), static_cast<std::int8_t>(i), 0});
            }
        }
    }
    return pool;
}

std::vector<Cell> draw_mask(const RunTables& t, const std::vector<Cell>& pool, const Options& o,
                            int repeat) {
    const std::size_t n = pool.size();
    const auto take = static_cast<std::size_t>(std::llround(o.fraction * static_cast<double>(n)));
    // A partial Fisher-Yates shuffle of the candidates' positions; the drawn positions are then
    // put back in the candidates' order.
    std::vector<std::size_t> pos(n);
    for (std::size_t k = 0; k < n; ++k) pos[k] = k;
    SplitMix64 g = SplitMix64::for_repeat(o.seed, repeat);
    for (std::size_t k = 0; k < take && k < n; ++k) {
        const std::size_t r = k + static_cast<std::size_t>(g.below(n - k));
        std::swap(pos[k], pos[r]);
    }
    pos.resize(std::min(take, n));
    std::sort(pos.begin(), pos.end());
    std::vector<Cell> mask;
    for (const std::size_t p : pos) {
        const Cell c = pool[p];
        if (c.m != 0) {
            mask.push_back(c);
            continue;
        }
        for (int m = 1; m <= 12; ++m) {
            if (season_of_month(t, m) != 0) mask.push_back({c.j, c.i, static_cast<std::int8_t>(m)});
        }
    }
    return mask;
}

std::vector<Hidden> run_repeat(const RunTables& t, const RunSettings& s,
                               const std::vector<Cell>& mask, int repeat) {
    RepeatWork own;
    return run_repeat(t, s, mask, repeat, own);
}

std::vector<Hidden> run_repeat(const RunTables& t, const RunSettings& s,
                               const std::vector<Cell>& mask, int repeat, RepeatWork& reused) {
    if (!reused.masked) {
        reused.masked = std::make_unique<RunTables>(t);
    } else {
        *reused.masked = t;
    }
    if (!reused.work) reused.work = new_engine_work();
    if (!reused.results) reused.results = std::make_unique<RunResults>();
    RunTables* const masked = reused.masked.get();
    for (const Cell& c : mask) masked->JCODE(c.j, c.i, c.m) = kHidden;
    const Normals normals = season_normals(*masked);

    // What the infilling gets to see of the hidden values' rows, before it writes back.
    std::vector<Hidden> out;
    out.reserve(mask.size());
    for (const Cell& c : mask) {
        Hidden h{};
        h.cell = c;
        h.repeat = static_cast<std::int16_t>(repeat);
        h.season = static_cast<std::int8_t>(season_of_month(*masked, c.m));
        int nb = 0;
        for (int k = 1; k <= masked->NG; ++k) {
            if (k != c.i && masked->JCODE(c.j, k, c.m) == kObserved) ++nb;
        }
        h.neighbours = static_cast<std::int8_t>(nb);
        h.truth = static_cast<float>(t.IDATA(c.j, c.i, c.m));
        h.normal_ratio = normal_ratio(*masked, normals, h.season, c.j, c.i, c.m);
        out.push_back(h);
    }

    RunSettings quiet = s;
    quiet.IDIAG = 0;
    NullStream console, printed, plotted;
    const Sinks sinks{console, printed, plotted};
    RunResults* const results = reused.results.get();
    // The scores read each hidden value's estimate and standard error, never a season's skill.
    results->keep_fit = false;
    results->keep_skill = false;
    // A hidden value's standard error is its last estimate's: where a later season estimates a
    // month again, the earlier season's errors are never read (the largest groups list every
    // month in every season). So under the regression, where seasons share months, the seasons
    // form none as they go; each keeps what its errors are formed from, and afterwards the errors
    // are formed of the seasons whose estimates the hidden values hold, from the same inputs and
    // so to the same bits. EM forms its errors within its own fit, as the seasons go.
    const bool later = s.method == InfillMethod::regression && seasons_share_months(*masked);
    results->keep_se = !later;
    if (later && !reused.fits)
        reused.fits = std::make_unique_for_overwrite<RepeatWork::SeasonFits>();
    const MethodEngine method{s.method};
    const SeasonEngine keeping = [&](const Season& season, Table2<float> Z,
                                     Table1<std::int32_t> JCOUNT, EngineWork& work, const Sinks& to,
                                     SeasonRecord* record) {
        method(season, Z, JCOUNT, work, to, record);
        keep_season_fit(season, work,
                        reused.fits->season[static_cast<std::size_t>(season.ISEAS - 1)]);
    };
    season_loop(*masked, quiet, *reused.work, sinks, later ? keeping : SeasonEngine(method),
                results, kRepeatSeason);

    std::array<bool, kMaxSeasons + 1> wanted{};  // seasons whose errors a hidden value holds
    for (Hidden& h : out) {
        const Cell& c = h.cell;
        const MonthResult& r = results->month(c.j, c.i, c.m);
        h.estimated = r.origin != Origin::not_estimated && r.origin != Origin::not_covered;
        h.left = r.origin == Origin::not_estimated ? r.left : LeftOut::no;
        h.estimate = static_cast<float>(masked->IDATA(c.j, c.i, c.m));
        h.se = r.se;
        if (later && estimated_by_season(r)) wanted[static_cast<std::size_t>(r.season)] = true;
    }
    for (int ISEAS = 1; later && ISEAS <= masked->NSEAS; ++ISEAS) {
        if (!wanted[static_cast<std::size_t>(ISEAS)]) continue;
        const RepeatWork::SeasonFit& fit = reused.fits->season[static_cast<std::size_t>(ISEAS - 1)];
        const Table2<float> SE(reused.fits->SE.data(), kMaxRows, kMaxGauges, "SE");
        estimate_se(Table2<const float>(fit.ZOR.data(), kMaxRows, kMaxGauges, "ZOR"),
                    Table2<const float>(fit.ZOLD.data(), kMaxRows, kMaxGauges, "ZOLD"),
                    Table2<const float>(fit.STATS.data(), 3, kMaxGauges, "STATS"), fit.NROWS,
                    fit.NG, SE, reused.work->errors);
        for (Hidden& h : out) {
            const Cell& c = h.cell;
            const MonthResult& r = results->month(c.j, c.i, c.m);
            if (!estimated_by_season(r) || r.season != ISEAS) continue;
            h.se = SE(season_row(*masked, c.j, last_slot(*masked, ISEAS, c.m)), c.i);
        }
    }
    return out;
}

std::vector<Hidden> run_validation(const RunTables& t, const RunSettings& s, const Options& o) {
    const std::vector<Cell> pool = candidates(t, o.blocks);
    std::vector<std::vector<Hidden>> per_repeat(static_cast<std::size_t>(std::max(o.repeats, 0)));
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    const auto worker = [&] {
        RepeatWork reused;
        for (int k = next++; k < o.repeats; k = next++) {
            if (o.cancel != nullptr && o.cancel->load(std::memory_order_relaxed)) return;
            try {
                // Between repeats a signal stops the validation (io/interruption.h).
                stop_if_interrupted("repeat",
                                    [k] { return "before repeat " + std::to_string(k + 1); });
                try {
                    per_repeat[static_cast<std::size_t>(k)] =
                        run_repeat(t, s, draw_mask(t, pool, o, k), k, reused);
                } catch (const Interrupted& stop) {
                    // Stopped at a season of the masked copy: the stop is named by the repeat,
                    // as at the safe point between repeats, whichever thread saw it first.
                    throw Interrupted(stop.signal(), "in repeat " + std::to_string(k + 1));
                }
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failure_lock);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    const int threads = std::clamp(o.jobs, 1, std::max(o.repeats, 1));
    std::vector<std::thread> pool_threads;
    for (int k = 1; k < threads; ++k) pool_threads.emplace_back(worker);
    worker();
    for (auto& th : pool_threads) th.join();
    if (failure) std::rethrow_exception(failure);

    std::vector<Hidden> all;
    for (auto& r : per_repeat) all.insert(all.end(), r.begin(), r.end());
    return all;
}

}  // namespace rainex::validate
