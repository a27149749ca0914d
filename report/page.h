// The report of a run: one self-contained HTML page (inline CSS and SVG, no request of any kind)
// that shows, gauge by gauge, what was observed, what was estimated, how sure the estimates are
// and which observations look wrong, and season by season how the infilling converged. It reads
// the run tables and the run's results (the season records), never a log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"

namespace rainex::report {

// What the head of a page says beside the run itself.
struct PageContext {
    std::string gauge_list;  // the gauge list as given
    std::string date;        // when the run was made, e.g. "2026-12-14 21:40"
};

// The whole page of a run that ended "There you go!" (status 0 or 3), or the head alone, with
// the run's message, for a run that stopped earlier.
std::string report_page(const RunOutcome& outcome, const PageContext& context);

// One row of a batch's index page.
struct IndexRow {
    std::string group;  // the group as given to the batch
    std::string page;   // the group's page, relative to the index; empty for none (no link)
    int status = 1;
    int seasons = 0;
    long observed = 0, infilled = 0, extended = 0, not_estimated = 0;
    std::string message;  // the group's last console line, or why it has no page
    std::string missing;  // the data file a group that stopped did not find; empty for none
    // The largest of its gauges' hold-out RMSEs in mm (negative: none formed), that gauge's
    // name and its cover (0..1; NaN or negative: none).
    double worst_holdout_rmse = -1.0;
    std::string worst_gauge;
    double worst_cover = -1.0;
    double seconds = 0.0;  // the group's wall time, as the batch's table gives it
};

// The index page of a batch: one row per group, linking its page, with its status, its counts,
// its quality figure, its time and its last line (naming the data file it did not find), and a
// closing line with the batch's status.
std::string index_page(const std::vector<IndexRow>& rows, std::string_view date, int status);

// The file names of the pages of a batch's groups, given each group's gauge list: the name of
// the gauge list's folder (with the gauge list's own name when it is not GAUGES.LST), widened to
// the folders above it where two groups would share a name, with any character other than a
// letter, a digit, "-" or "_" as "_", then ".html"; "-2", "-3" ... tell apart what is still the
// same (case aside) and "index" is never taken. Unique and in the order of the gauge lists.
std::vector<std::string> page_file_names(const std::vector<std::string>& gauge_lists);

// Writes a page to a file through a new temporary file renamed into place, so that an existing
// report is never left cut off. False, with the message naming the file and the reason, when it
// cannot be written.
bool write_page(const std::string& path, const std::string& page, std::string& why);

}  // namespace rainex::report
