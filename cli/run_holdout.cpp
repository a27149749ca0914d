#include "cli/run_holdout.h"

#include <algorithm>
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
    return std::clamp(per_worker, 1, std::max(1, settings.repeats));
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
    validate::Options o;
    o.fraction = settings.share;
    o.repeats = settings.repeats;
    o.seed = settings.seed;
    o.jobs = settings.jobs;
    const std::vector<validate::Hidden> hidden = validate::run_validation(t, outcome.settings, o);
    HoldoutFigures figures;
    figures.formed = true;
    figures.share = settings.share;
    figures.repeats = settings.repeats;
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
