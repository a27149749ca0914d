#include "cli/run_holdout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "io/interruption.h"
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

namespace {

// The options of the hold-out of tables t: the repeats from the gauge with the fewest observed
// months that could be hidden (gauges with none are not scored).
validate::Options holdout_options(const RunTables& t, const HoldoutSettings& settings) {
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
    return o;
}

// The figures per gauge and per gauge and season of the hidden values of every repeat.
HoldoutFigures figures_of(const std::vector<validate::Hidden>& hidden, const RunTables& t,
                          const validate::Options& o, const HoldoutSettings& settings) {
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
    return figures;
}

}  // namespace

void form_holdout(const RunRequest& request, RunOutcome& outcome, const HoldoutSettings& settings) {
    if (!outcome.tables || !outcome.results) return;
    NullStream reading;  // the data files' layout lines were shown by the run
    const std::unique_ptr<RunTables> tables = read_given(request, reading);
    const RunTables& t = *tables;
    if (t.NG != outcome.tables->NG || t.NSEAS != outcome.tables->NSEAS ||
        t.IYMIN != outcome.tables->IYMIN || t.IYMAX != outcome.tables->IYMAX) {
        throw RunStop("the group's files changed while it ran");
    }
    const validate::Options o = holdout_options(t, settings);
    const std::vector<validate::Hidden> hidden = validate::run_validation(t, outcome.settings, o);
    outcome.results->holdout = figures_of(hidden, t, o, settings);
}

HoldoutBeside::HoldoutBeside(const HoldoutSettings& settings) : settings_(settings) {}

HoldoutBeside::~HoldoutBeside() { stop_and_wait(); }

void HoldoutBeside::attach(RunRequest& request) {
    run_settings_ = request.settings;
    request.on_read = [this](const RunTables& t) { begin(t); };
}

void HoldoutBeside::begin(const RunTables& t) {
    if (begun_) return;
    begun_ = true;
    try {
        tables_ = std::make_unique<RunTables>(t);
    } catch (...) {
        fault_ = std::current_exception();  // finish() says the figures could not be formed
        return;
    }
    try {
        thread_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        // No thread to be had: finish() works the repeats itself, after the run.
    }
}

void HoldoutBeside::work() noexcept {
    try {
        options_ = holdout_options(*tables_, settings_);
        options_.cancel = &cancel_;
        hidden_ = validate::run_validation(*tables_, run_settings_, options_);
    } catch (...) {
        fault_ = std::current_exception();
    }
}

void HoldoutBeside::stop_and_wait() noexcept {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
}

void HoldoutBeside::finish(RunOutcome& outcome) {
    if (thread_.joinable()) {
        thread_.join();
    } else if (tables_ && !fault_) {
        work();
    }
    if (fault_) std::rethrow_exception(fault_);
    if (!tables_) throw RunStop("the run did not hand on the values it read");
    // The repeats are done: a signal that came after them stops the command before their
    // figures are shown, as one that came during them.
    stop_if_interrupted("holdout", [] { return std::string("at the end"); });
    if (!outcome.results) return;
    outcome.results->holdout = figures_of(hidden_, *tables_, options_, settings_);
}

}  // namespace rainex::cli
