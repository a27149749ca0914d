// The run period is fixed once, after the last gauge has been read. The period answer can only
// narrow the span of the gauges' records; a span left with no year (a first year after the last
// year, or a period outside every gauge's years) has nothing to patch and ends the run with a
// message that gives both the years asked for and the years of the records.
#include "driver/run_period.h"

#include <algorithm>
#include <string>

#include "io/run_stop.h"

namespace rainex {

YearSpan run_period_years(std::int32_t first_read, std::int32_t last_read, const RunSettings& s) {
    YearSpan span{first_read, last_read};
    if (s.ANS == 'Y') {
        span.first = std::max(span.first, s.IFYEAR);
        span.last = std::min(span.last, s.ILYEAR);
    }
    return span;
}

void fix_run_period(RunTables& t, const RunSettings& s) {
    const std::int32_t first_read = t.IYMIN;
    const std::int32_t last_read = t.IYMAX;
    const auto [first, last] = run_period_years(first_read, last_read, s);

    if (first > last) {
        std::string why;
        if (first_read > last_read) {
            why = "The rainfall files hold no year (first year " + std::to_string(first_read) +
                  ", last year " + std::to_string(last_read) + ")";
        } else if (s.IFYEAR > s.ILYEAR) {
            why = "The first year to patch, " + std::to_string(s.IFYEAR) +
                  ", is after the last year to patch, " + std::to_string(s.ILYEAR);
        } else {
            why = "The period to patch, " + std::to_string(s.IFYEAR) + " to " +
                  std::to_string(s.ILYEAR) + ", lies outside the years of the rainfall files, " +
                  std::to_string(first_read) + " to " + std::to_string(last_read);
        }
        throw RunStop(why + ": there is no year to patch; the run stops here.");
    }
    // The reader refuses a period longer than the tables and counts the year index from the
    // period's first year; a span reaching beyond the tables from the year base would index
    // outside IDATA, so it is refused here rather than trusted.
    if (first - t.IYBASE < 1 || last - t.IYBASE > kMaxYears) {
        throw RunStop("The run period " + std::to_string(first) + " to " + std::to_string(last) +
                      " reaches beyond the years " + std::to_string(t.IYBASE + 1) + " to " +
                      std::to_string(t.IYBASE + kMaxYears) +
                      " the tables hold; the run stops here.");
    }

    t.IYMIN = first - t.IYBASE;
    t.IYMAX = last - t.IYBASE;
    t.NYR = t.IYMAX - t.IYMIN + 1;
}

}  // namespace rainex
