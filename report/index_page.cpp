// A batch's index page: one row per group with its status and counts, linking its page.
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "report/labels.h"
#include "report/page.h"
#include "report/style.h"
#include "report/svg.h"

namespace rainex::report {
namespace {

// A figure as the batch's console table writes it, so that the two read the same.
std::string as_console(double v, int decimals) {
    char buf[64];
    // The precision comes from decimals, so 3.14159 with 2 gives "3.14"; snprintf writes at most
    // 63 characters plus the terminator.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace

// Builds the whole HTML document in one string: a header with counts, one table row per group,
// then the closing note.
std::string index_page(const std::vector<IndexRow>& rows, std::string_view date, int status) {
    std::size_t failed = 0;
    // Statuses 0 and 3 count as completed runs; any other status is counted as failed in the
    // header.
    for (const IndexRow& r : rows) failed += (r.status != 0 && r.status != 3) ? 1 : 0;
    std::string out;
    // About 4 kB for the fixed text plus about 400 bytes per row, so the string seldom has to
    // grow.
    out.reserve(4096 + rows.size() * 400);
    out +=
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<title>RAINEX batch report</title><style>";
    // The stylesheet is written inline, so the page stands alone.
    out += kStyle;
    out += "</style></head>\n<body>\n<header><h1>RAINEX batch report</h1>\n<p>Made " +
           escaped(date) + ": " + std::to_string(rows.size()) + " groups, " +
           std::to_string(failed) + " failed; batch status <span class=\"status-" +
           std::to_string(status) + "\">" + std::to_string(status) +
           "</span>.</p></header>\n<table class=\"groups\"><tr><th class=\"t\">group</th>"
           "<th>status</th><th>seasons</th><th>observed</th><th>infilled</th><th>extended</th>"
           "<th>not estimated</th><th>worst hold-out RMSE (mm)</th><th>cover</th>"
           "<th class=\"t\">worst gauge</th><th>time (s)</th><th class=\"t\">last line</th></tr>\n";
    for (const IndexRow& r : rows) {
        // A group without a page is shown as plain text; every text field passes through escaped
        // before it enters the HTML.
        const std::string group =
            r.page.empty() ? escaped(r.group)
                           : "<a href=\"" + escaped(r.page) + "\">" + escaped(r.group) + "</a>";
        // A negative worst_holdout_rmse marks a missing hold-out figure: NaN reaches fmt, which
        // writes an en dash, and the cover cell is dashed too whatever worst_cover holds.
        // worst_cover is a fraction shown as a percentage, so 0.947 is written as 94.7 with no
        // decimals.
        out += "<tr><td class=\"t\">" + group + "</td><td class=\"status-" +
               std::to_string(r.status) + "\">" + std::to_string(r.status) + "</td><td>" +
               std::to_string(r.seasons) + "</td><td>" + std::to_string(r.observed) + "</td><td>" +
               std::to_string(r.infilled) + "</td><td>" + std::to_string(r.extended) + "</td><td>" +
               std::to_string(r.not_estimated) + "</td><td>" +
               fmt(r.worst_holdout_rmse >= 0.0 ? r.worst_holdout_rmse : NAN, 1) + "</td><td>" +
               (r.worst_holdout_rmse >= 0.0 && r.worst_cover >= 0.0
                    ? fmt(100.0 * r.worst_cover, 0) + "%"
                    : fmt(NAN, 0)) +
               "</td><td class=\"t\">" + escaped(r.worst_gauge) + "</td><td>" +
               as_console(r.seconds, 2) + "</td><td class=\"t\">" + escaped(r.message) +
               (r.missing.empty() ? ""
                                  : "<br><span class=\"missing\">missing data file: " +
                                        escaped(r.missing) + "</span>") +
               "</td></tr>\n";
    }
    out +=
        "</table>\n<p class=\"note\">Counts are gauge-months summed over the seasons: "
        "observed, infilled (missing inside a gauge's record), extended (outside it) and not "
        "estimated. Worst hold-out RMSE: the largest of the group's gauges' errors of the "
        "estimates of observed values hidden and estimated again; cover: that gauge's share "
        "within estimate &plusmn; 1.96 standard errors. Time: the group's run, as the batch's "
        "table gives it. A group that stopped has no page; its last line says why and names the "
        "data file it did not find.</p>\n"
        "</body></html>\n";
    return out;
}

}  // namespace rainex::report
