// The run period is fixed once, after the last gauge has been read. The period answer can only
// narrow the span of the gauges' records; a span left with no year (a first year after the last
// year, or a period outside every gauge's years) has nothing to patch and ends the run with a
// message that gives both the years asked for and the years of the records.
#include "driver/run_period.h"

#include <algorithm>
#include <string>

#include "io/run_stop.h"

namespace rainex {

void fix_run_period(RunTables& t, const RunSettings& s) {
    const std::int32_t first_read = t.IYMIN;
    const std::int32_t last_read = t.IYMAX;
    std::int32_t first = first_read;
    std::int32_t last = last_read;
    if (s.ANS == 'Y') {
        first = std::max(first, s.IFYEAR);
        last = std::min(last, s.ILYEAR);
    }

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
    // The reader keeps every year it stores within the tables; a span reaching beyond them
    // would index outside IDATA, so it is refused here rather than trusted.
    if (first < kFirstYear || last > kLastYear) {
        throw RunStop("The run period " + std::to_string(first) + " to " + std::to_string(last) +
                      " reaches beyond the years " + std::to_string(kFirstYear) + " to " +
                      std::to_string(kLastYear) + "; the run stops here.");
    }

    t.IYMIN = first - kYearBase;
    t.IYMAX = last - kYearBase;
    t.NYR = t.IYMAX - t.IYMIN + 1;
}

}  // namespace rainex
