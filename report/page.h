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
    std::string group;     // the gauge list as given
    std::string page;      // the group's page, relative to the index
    int status = 1;
    int seasons = 0;
    int infilled = 0, extended = 0, not_estimated = 0;
    std::string message;   // the group's last console line
};

// The index page of a batch: one row per group, linking its page, with its status and counts.
std::string index_page(const std::vector<IndexRow>& rows, std::string_view date);

// Writes a page to a file through a new temporary file renamed into place, so that an existing
// report is never left cut off. False, with the reason, when it cannot be written.
bool write_page(const std::string& path, const std::string& page, std::string& why);

}  // namespace rainex::report
