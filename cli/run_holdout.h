// The built-in hold-out of `run` and `batch`: after a group has run, a share of its observed
// values is hidden, each masked copy is infilled in memory by the run's method (as `validate`
// does, with its masks and scores), and the hidden values' root mean square error and the cover
// of estimate +/- 1.96 SE are kept per gauge and per gauge and season in the run's results
// (RunResults::holdout), where the summary, the exports and the report read them.
#pragma once

#include <cstdint>

#include "driver/run.h"

namespace rainex::cli {

// How the hold-out is formed. The share is validate's default: a larger share takes more of the
// neighbours' support away and overstates the error (0.2 read up to a fifth high on the shared
// groups). The repeats are as many as give the gauge with the fewest observed months about
// `hidden_target` hidden values over all repeats, from `fewest_repeats` to `most_repeats`: its
// figure then moves by about 3% (coefficient of variation) from one seed to another, and the
// gauges of the shared groups rank as 40 repeats rank them. A large group needs few repeats (each
// of which costs about what the run costs), a small one the most, which cost little.
struct HoldoutSettings {
    double share = 0.1;
    int hidden_target = 800;
    int fewest_repeats = 4;
    int most_repeats = 16;
    std::uint64_t seed = 1;  // validate's default seed
    int jobs = 1;            // repeats worked at the same time
};

// The repeats of the hold-out of a group whose gauge with the fewest observed months (in a
// season, over the run period) has `fewest` of them.
int holdout_repeats(int fewest, const HoldoutSettings& settings = {});

// The repeats worked at the same time when a command works `workers` groups at once: the cores
// shared among them, at least one, at most the most repeats.
int holdout_jobs(int workers, const HoldoutSettings& settings = {});

// Forms the hold-out of a run that ended "There you go!" into outcome.results->holdout: reads
// the group again as the run read it (request), infills the masked copies and scores them.
// Nothing is written. A signal between repeats throws Interrupted; a group that cannot be read
// again throws RunStop (the figures stay not formed).
void form_holdout(const RunRequest& request, RunOutcome& outcome, const HoldoutSettings& settings);

}  // namespace rainex::cli
