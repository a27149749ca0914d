#include "cli/run_holdout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "io/run_stop.h"
#include "io/sinks.h"
#include "validate/holdout.h"
#include "validate/scores.h"

namespace rainex::cli {

int holdout_jobs(int workers, const HoldoutSettings& settings) {
    const unsigned cores = std::thread::hardware_concurrency();
    const int per_worker = std::max(1, static_cast<int>(cores) / std::max(1, workers));
    return std::clamp(per_worker, 1, std::max(1, settings.most_repeats));
}

int holdout_repeats(int fewest, const HoldoutSettings& settings) {
    const double per_repeat = settings.share * std::max(fewest, 1);
    const double wanted = std::ceil(settings.hidden_target / per_repeat);
    return static_cast<int>(std::clamp(wanted, static_cast<double>(settings.fewest_repeats),
                                       static_cast<double>(settings.most_repeats)));
}

void form_holdout(const RunRequest& request, RunOutcome& outcome, const HoldoutSettings& settings) {
    if (!outcome.tables || !outcome.results) return;
    NullStream reading;  // the data files' layout lines were shown by the run
    const std::unique_ptr<RunTables> tables = read_given(request, reading);
    const RunTables& t = *tables;
    if (t.NG != outcome.tables->NG || t.NSEAS != outcome.tables->NSEAS ||
        t.IYMIN != outcome.tables->IYMIN || t.IYMAX != outcome.tables->IYMAX) {
        throw RunStop("the group's files changed while it ran");
    }
    // The observed months each gauge could have hidden; gauges with none are not scored.
    std::array<int, kMaxGauges> observed{};
    for (const validate::Cell& c : validate::candidates(t, false))
        ++observed[static_cast<std::size_t>(c.i - 1)];
    int fewest = 0;
    for (int i = 1; i <= t.NG; ++i) {
        const int n = observed[static_cast<std::size_t>(i - 1)];
        if (n > 0 && (fewest == 0 || n < fewest)) fewest = n;
    }
    validate::Options o;
    o.fraction = settings.share;
    o.repeats = holdout_repeats(fewest, settings);
    o.seed = settings.seed;
    o.jobs = settings.jobs;
    const std::vector<validate::Hidden> hidden = validate::run_validation(t, outcome.settings, o);
    HoldoutFigures figures;
    figures.formed = true;
    figures.share = settings.share;
    figures.repeats = o.repeats;
    figures.seed = settings.seed;
    for (const validate::SummaryRow& row : validate::summarize(hidden, t.NG, t.NSEAS)) {
        if (row.gauge < 1 || row.neighbours != validate::Neighbours::any) continue;
        HoldoutFigure& f = figures.of(row.gauge, row.season);
        f.n = row.rainex.n;
        if (row.rainex.n > 0) f.rmse = static_cast<float>(row.rainex.rmse);
        if (row.with_se > 0 && std::isfinite(row.coverage))
            f.cover = static_cast<float>(row.coverage);
    }
    outcome.results->holdout = figures;
}

}  // namespace rainex::cli
