// The built-in hold-out of `run` and `batch`: after a group has run, a share of its observed
// values is hidden, each masked copy is infilled in memory by the run's method (as `validate`
// does, with its masks and scores), and the hidden values' root mean square error and the cover
// of estimate +/- 1.96 SE are kept per gauge and per gauge and season in the run's results
// (RunResults::holdout), where the summary, the exports and the report read them.
#pragma once

#include <cstdint>

#include "driver/run.h"

namespace rainex::cli {

// How the hold-out is formed. The share is validate's default, so that each masked copy is as
// thin as validate's; eight repeats score about 0.8 values per observed value.
struct HoldoutSettings {
    double share = 0.1;
    int repeats = 8;
    std::uint64_t seed = 1;  // validate's default seed: `validate --repeats 8` gives the figures
    int jobs = 1;            // repeats worked at the same time
};

// The repeats worked at the same time when a command works `workers` groups at once: the cores
// shared among them, at least one, at most the repeats.
int holdout_jobs(int workers, const HoldoutSettings& settings = {});

// Forms the hold-out of a run that ended "There you go!" into outcome.results->holdout: reads
// the group again as the run read it (request), infills the masked copies and scores them.
// Nothing is written. A signal between repeats throws Interrupted; a group that cannot be read
// again throws RunStop (the figures stay not formed).
void form_holdout(const RunRequest& request, RunOutcome& outcome, const HoldoutSettings& settings);

}  // namespace rainex::cli
