// Hold-out validation of a gauge group: a share of the observed values is hidden, each masked
// copy of the run tables is infilled in memory exactly as a run infills its group, and every
// hidden value is set beside what the program made of it (the patched whole number and its
// standard error) and what the normal-ratio method would have made of it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "driver/run_results.h"
#include "driver/run_tables.h"
#include "engine/engine_work.h"
#include "io/limits.h"
#include "io/table_memory.h"

namespace rainex::validate {

struct Options {
    double fraction = 0.1;   // share of the candidates hidden in each repeat, in (0, 1)
    bool blocks = false;     // hide whole gauge-years (among fully observed years), not months
    int repeats = 5;         // masked copies, each with a mask of its own
    std::uint64_t seed = 1;  // the same seed gives the same masks and the same figures
    int jobs = 1;            // repeats worked at the same time
    // Set from another thread: no further repeat is begun (the validation's result is then not
    // to be used). Null: none is asked.
    const std::atomic<bool>* cancel = nullptr;
};

// A value of the group: year index j (of the run tables), gauge i, calendar month m.
struct Cell {
    std::int16_t j;
    std::int8_t i;
    std::int8_t m;
};

// One hidden value and its estimates.
struct Hidden {
    Cell cell;
    std::int16_t repeat;     // 0..repeats-1
    std::int8_t season;      // the season whose infilling gave the value (the last to take m)
    std::int8_t neighbours;  // other gauges observed in the value's row of that season
    bool estimated;          // false where the season could not estimate the gauge or the
                             // run's options left the value (left says why)
    LeftOut left;            // why the run's options left the value, or no
    float truth;             // the value hidden, mm
    float estimate;          // the patched value, mm (a whole number, as a patched file holds it)
    float se;                // its standard error, mm (NaN where none could be formed)
    float normal_ratio;      // the normal-ratio estimate, mm
};

// The calendar months that some season covers, and for each the season that takes it last.
int season_of_month(const RunTables& t, int m);

// The values that may be hidden: observed (blank code), in the run period, in a month some
// season covers; with blocks, one cell per gauge-year whose months covered by a season are all
// observed (month 0 stands for the whole year).
std::vector<Cell> candidates(const RunTables& t, bool blocks);

// The mask of one repeat: round(fraction * candidates) of them, drawn without replacement by the
// repeat's own generator, in the candidates' order; with blocks, every month of each year drawn.
std::vector<Cell> draw_mask(const RunTables& t, const std::vector<Cell>& pool, const Options& o,
                            int repeat);

// What one worker reuses for every repeat it works: the masked copy of the tables, the engine's
// work tables and the results (about 5 MB, made on the first repeat). Each repeat overwrites all
// that it reads of them, so a repeat gives the same bits on fresh tables or on reused ones; made
// once, their pages are brought in once rather than at every repeat.
struct RepeatWork {
    std::unique_ptr<RunTables> masked;
    std::unique_ptr<EngineWork> work;
    std::unique_ptr<RunResults> results;
    // What the standard errors of a season are formed from (engine/estimate_se.h), kept per
    // season as the regression left it: the season matrix, the standardized infilled matrix
    // (rows 1..NROWS, gauges 1..NG) and the gauges' statistics. About 2.3 MB for 12 seasons, on
    // huge pages where the system has them (io/table_memory.h); filled before it is read.
    struct SeasonFit {
        int NROWS;
        int NG;
        std::array<float, kMaxRows * kMaxGauges> ZOR, ZOLD;
        std::array<float, 3 * kMaxGauges> STATS;
    };
    struct SeasonFits {
        std::array<SeasonFit, kMaxSeasons> season;
        std::array<float, kMaxRows * kMaxGauges> SE;  // one season's standard errors
        static void* operator new(std::size_t n) { return allocate_table_memory(n); }
        static void operator delete(void* p, std::size_t n) { free_table_memory(p, n); }
    };
    std::unique_ptr<SeasonFits> fits;
};

// Infills a copy of the tables (a run's tables after reading, its run period fixed) with the
// cells of the mask hidden, and returns every hidden value with its estimates, in mask order.
// Nothing is written anywhere. The copy is worked in reused (work's tables, made when missing).
std::vector<Hidden> run_repeat(const RunTables& t, const RunSettings& s,
                               const std::vector<Cell>& mask, int repeat, RepeatWork& reused);
// The same on tables of its own.
std::vector<Hidden> run_repeat(const RunTables& t, const RunSettings& s,
                               const std::vector<Cell>& mask, int repeat);

// The safe point between the seasons of a repeat's masked copy (io/interruption.h), named
// apart from a run's "season": the hold-out of `run` works beside the run's own seasons.
inline constexpr std::string_view kRepeatSeason = "repeat-season";

// Every repeat of a validation, on o.jobs threads; the hidden values of all repeats in repeat
// order, the same whatever the number of threads. A signal stops it by Interrupted "before
// repeat N" (between repeats) or "in repeat N" (between the seasons of a repeat's copy).
std::vector<Hidden> run_validation(const RunTables& t, const RunSettings& s, const Options& o);

}  // namespace rainex::validate
