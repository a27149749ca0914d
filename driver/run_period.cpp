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
            why = "THE RAINFALL FILES HOLD NO YEAR (FIRST YEAR " + std::to_string(first_read) +
                  ", LAST YEAR " + std::to_string(last_read) + ")";
        } else if (s.IFYEAR > s.ILYEAR) {
            why = "THE FIRST YEAR TO PATCH (" + std::to_string(s.IFYEAR) +
                  ") IS AFTER THE LAST YEAR TO PATCH (" + std::to_string(s.ILYEAR) + ")";
        } else {
            why = "THE PERIOD " + std::to_string(s.IFYEAR) + " TO " + std::to_string(s.ILYEAR) +
                  " LIES OUTSIDE THE YEARS OF THE RAINFALL FILES, " + std::to_string(first_read) +
                  " TO " + std::to_string(last_read);
        }
        throw RunStop(why + " - NO YEAR TO PATCH");
    }
    // The reader keeps every year it stores within the tables; a span reaching beyond them
    // would index outside IDATA, so it is refused here rather than trusted.
    if (first < kFirstYear || last > kLastYear) {
        throw RunStop("THE RUN PERIOD " + std::to_string(first) + " TO " + std::to_string(last) +
                      " REACHES BEYOND THE YEARS " + std::to_string(kFirstYear) + " TO " +
                      std::to_string(kLastYear));
    }

    t.IYMIN = first - kYearBase;
    t.IYMAX = last - kYearBase;
    t.NYR = t.IYMAX - t.IYMIN + 1;
}

}  // namespace rainex
