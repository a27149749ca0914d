// The built-in hold-out of `run` and `batch`: after a group has run, a share of its observed
// values is hidden, each masked copy is infilled in memory by the run's method (as `validate`
// does, with its masks and scores), and the hidden values' root mean square error and the cover
// of estimate +/- 1.96 SE are kept per gauge and per gauge and season in the run's results
// (RunResults::holdout), where the summary, the exports and the report read them.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "driver/run.h"
#include "validate/holdout.h"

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

// The hold-out worked beside the run. The repeats depend only on the values read, so they are
// begun once the run has read its group (RunRequest::on_read), on a copy of its tables, on
// threads of their own while the run works its seasons and writes its files; finish() waits for
// them. The figures are those form_holdout forms, bit for bit.
class HoldoutBeside {
public:
    explicit HoldoutBeside(const HoldoutSettings& settings);
    // A hold-out still working (the run stopped) begins no further repeat and is waited for.
    ~HoldoutBeside();
    HoldoutBeside(const HoldoutBeside&) = delete;
    HoldoutBeside& operator=(const HoldoutBeside&) = delete;

    // Has the run begin the hold-out once it has read the group.
    void attach(RunRequest& request);
    // Waits for the repeats of a run that ended "There you go!" and puts their figures into
    // outcome.results->holdout. A signal that stopped them, or that came before their figures
    // were put in (the safe point "holdout"), throws Interrupted; a repeat that stopped, or a
    // hold-out never begun, throws RunStop (the figures stay not formed).
    void finish(RunOutcome& outcome);

private:
    void begin(const RunTables& t);
    void work() noexcept;
    void stop_and_wait() noexcept;

    HoldoutSettings settings_;
    std::unique_ptr<RunTables> tables_;  // the run's tables as read: the repeats' input
    RunSettings run_settings_;           // the run's (the method, the rule of what is left)
    validate::Options options_;
    std::vector<validate::Hidden> hidden_;
    std::exception_ptr fault_;  // what stopped the repeats or their beginning
    std::atomic<bool> cancel_{false};
    std::thread thread_;
    bool begun_ = false;
};

}  // namespace rainex::cli
