// One station's group run in memory: the target and its neighbours stand as gauges 1..NG of a
// run's tables, filled from the network's values as the reader fills them from data files, and
// the seasons are worked as `rainex run` works them (the same season loop, method and period);
// only the target's series is kept. Each worker holds one GroupRunner and reuses its tables,
// results and engine work tables for every group it runs.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "driver/gauge_summary.h"
#include "driver/run.h"
#include "engine/engine_work.h"
#include "import/data_file_text.h"
#include "network/neighbours.h"
#include "network/network_data.h"

namespace rainex::network {

// What a group run is given besides its stations: the run's settings (label, period, method;
// level 0) and the seasons.
struct GroupSettings {
    RunSettings run;
    SeasonTable seasons;
    bool keep_fit = false;  // keep each season's per-row fit (for a report page)
};

class GroupRunner {
public:
    GroupRunner();

    // Runs the group of target and its neighbours (nearest first): gauge 1 is the target. A
    // target with no neighbour is left as read: no season is worked, and its months not observed
    // are not estimated (but those the extension option leaves, as left). Returns the run's
    // status (0, 3 when some month of the target could not be estimated, the months the run's
    // options left not counting; 1 when the group stopped, the message saying why); never throws
    // but Interrupted.
    int run(const Network& network, std::size_t target, const std::vector<Neighbour>& neighbours,
            const GroupSettings& settings);

    // Fills the tables with the group of target and its neighbours as a run's reading leaves
    // them (gauge 1 the target; the run period fixed), and works no season: for a measurement
    // that infills copies of them itself. Stops as run() would stop (RunStop).
    const RunTables& fill(const Network& network, std::size_t target,
                          const std::vector<Neighbour>& neighbours, const GroupSettings& settings);

    // The last group's outcome: settings, tables and results (for a report page).
    const RunOutcome& outcome() const { return outcome_; }
    // The target's summary once the group ran (status 0 or 3).
    GaugeSummary summary() const;
    // The target's patched file, named FLOUT in its head (status 0 or 3).
    void write_patched(std::ostream& out, const std::string& FLOUT) const;
    // The target's rows of the network's CSV (status 0 or 3), each ended by CR LF; the last
    // column says why the run's options left a month not estimated, as a run's CSV does.
    void append_csv_rows(std::string& out, const std::string& station) const;

private:
    RunOutcome outcome_;
    std::unique_ptr<EngineWork> work_;
};

// The header line of the network's CSV, ended by CR LF.
const std::string& network_csv_header();

}  // namespace rainex::network
