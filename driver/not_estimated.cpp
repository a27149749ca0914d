/*
 * Counts and lists the months of the run period that have no value, reading the NOEST and LEFT
 * flags of the tables without changing them. left_by_rule decides, for one month, whether the
 * run's options leave it and why. The reason texts, CSV tokens and extend-mode words turn those
 * decisions into words. The counting helpers walk years, months and seasons, and
 * not_estimated_account assembles them into the per-gauge, per-season report.
 */
#include "driver/not_estimated.h"

#include <array>
#include <string>

#include "io/free_form.h"
#include "io/text_input.h"

namespace rainex {
namespace {

// The seasons that list calendar month m.
bool in_season(const RunTables& t, int s, int m) {
    // A season that lists no months matches no month.
    for (int k = 1; k <= t.MCZN(s); ++k) {
        if (t.LCZN(s, k) == m) return true;
    }
    return false;
}

bool in_any_season(const RunTables& t, int m) {
    for (int s = 1; s <= t.NSEAS; ++s) {
        if (in_season(t, s, m)) return true;
    }
    return false;
}

// Which months with no value are counted: those of one reason, or all.
struct Reason {
    // The default counts every reason; kAnyReason is that default.
    bool all = true;
    LeftOut why = LeftOut::no;
    bool counts(LeftOut w) const { return all || w == why; }
};

constexpr Reason kAnyReason{};

// Months of gauge i in season s (or, with s = 0, in any season) with no value for the reason in
// year index j.
int missing_in_year(const RunTables& t, int i, int s, int j, Reason reason) {
    int n = 0;
    for (int m = 1; m <= 12; ++m) {
        // With s = 0 a month is tested once against all seasons, so a month that two seasons list
        // still counts once per year.
        const bool counted = s == 0 ? in_any_season(t, m) : in_season(t, s, m);
        if (counted && t.NOEST(j, i, m) && reason.counts(t.LEFT(j, i, m))) ++n;
    }
    return n;
}

int missing_of_gauge(const RunTables& t, int i, int s, Reason reason) {
    int n = 0;
    for (int j = t.IYMIN; j <= t.IYMAX; ++j) n += missing_in_year(t, i, s, j, reason);
    return n;
}

// The years of gauge i with a month of season s with no value for the reason, as ranges:
// "1900-1940 1950".
std::string year_ranges(const RunTables& t, int i, int s, Reason reason) {
    std::string out;
    // Consecutive years are merged into one range: years 1900, 1901, 1902 and 1905 give "1900-1902
    // 1905". A lone year has no dash.
    int j = t.IYMIN;
    while (j <= t.IYMAX) {
        if (missing_in_year(t, i, s, j, reason) == 0) {
            ++j;
            continue;
        }
        int last = j;
        while (last + 1 <= t.IYMAX && missing_in_year(t, i, s, last + 1, reason) > 0) ++last;
        if (!out.empty()) out += ' ';
        out += std::to_string(j + t.IYBASE);
        if (last > j) out += '-' + std::to_string(last + t.IYBASE);
        j = last + 1;
    }
    return out;
}

std::string_view trimmed_label(const Label& label) {
    std::string_view s = trim_right(view(label));
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

}  // namespace

LeftOut left_by_rule(const RunTables& t, const LeaveRule& rule, int j, int i, int m,
                     int others_observed) {
    const int year = t.calendar_year(j);
    // Mode none reads the code stored for the month, inside compares the calendar year with the
    // record's first and last years, and all never counts a month as outside.
    const bool outside = rule.extend == ExtendMode::none ? t.KREAD(j, i, m) == kNotRead
                         : rule.extend == ExtendMode::inside
                             ? year < t.record_first(i) || year > t.record_last(i)
                             : false;
    // Outside the record is tested first, so a month that is both outside and short of neighbours
    // reports outside_record.
    if (outside) return LeftOut::outside_record;
    // With min_neighbours 0, no non-negative count of observed neighbours leaves a month.
    if (others_observed < rule.min_neighbours) return LeftOut::few_neighbours;
    return LeftOut::no;
}

std::string not_estimated_reason(LeftOut why, int min_neighbours) {
    switch (why) {
        case LeftOut::outside_record:
            return "outside the record";
        case LeftOut::few_neighbours:
            return "fewer than " + std::to_string(min_neighbours) + " neighbours observed";
        case LeftOut::no:
            break;
    }
    // LeftOut::no, and any value the switch does not name, reads "cannot be estimated".
    return "cannot be estimated";
}

std::string not_estimated_note(LeftOut why, int min_neighbours) {
    switch (why) {
        case LeftOut::outside_record:
            return "outside_record";
        case LeftOut::few_neighbours:
            return "fewer_than_" + std::to_string(min_neighbours) + "_neighbours_observed";
        case LeftOut::no:
            break;
    }
    // An empty token marks a month that could not be estimated.
    return {};
}

const char* extend_name(ExtendMode mode) {
    switch (mode) {
        case ExtendMode::none:
            return "none";
        case ExtendMode::inside:
            return "inside";
        case ExtendMode::all:
            break;
    }
    return "all";
}

bool parse_extend(std::string_view word, ExtendMode& mode) {
    // Words are matched exactly and by case against extend_name, so every name it returns parses
    // back to its mode.
    for (const ExtendMode m : {ExtendMode::all, ExtendMode::none, ExtendMode::inside}) {
        if (word == extend_name(m)) {
            mode = m;
            return true;
        }
    }
    return false;
}

int season_months_not_estimated(const RunTables& t) {
    int n = 0;
    // Only months with reason no are counted here; months the options left are counted by
    // season_months_left.
    for (int i = 1; i <= t.NG; ++i) n += missing_of_gauge(t, i, 0, Reason{false, LeftOut::no});
    return n;
}

int season_months_left(const RunTables& t) {
    int n = 0;
    for (int i = 1; i <= t.NG; ++i) {
        n += missing_of_gauge(t, i, 0, Reason{false, LeftOut::outside_record});
        n += missing_of_gauge(t, i, 0, Reason{false, LeftOut::few_neighbours});
    }
    return n;
}

int gauge_months_not_estimated(const RunTables& t, int i, LeftOut why) {
    return missing_of_gauge(t, i, 0, Reason{false, why});
}

std::string gauge_years_not_estimated(const RunTables& t, int i, LeftOut why) {
    return year_ranges(t, i, 0, Reason{false, why});
}

void not_estimated_account(std::ostream& out, const RunTables& t, int min_neighbours) {
    // When no month lacks a value, nothing at all is written.
    if (season_months_not_estimated(t) == 0 && season_months_left(t) == 0) return;
    free_line(out);
    free_line(out, "Months not estimated (no value, code ?):");
    for (int i = 1; i <= t.NG; ++i) {
        // The gauge total counts every reason, so it includes months the options left.
        const int total = missing_of_gauge(t, i, 0, kAnyReason);
        if (total == 0) continue;
        free_line(out, trimmed_label(t.LABEL(i)), ": ", total, total == 1 ? " month" : " months");
        // Per-season lines count a month under each season that lists it, so for a month in two
        // seasons they can add up to more than the gauge total.
        for (int s = 1; s <= t.NSEAS; ++s) {
            for (const LeftOut why :
                 {LeftOut::no, LeftOut::outside_record, LeftOut::few_neighbours}) {
                const Reason reason{false, why};
                const int n = missing_of_gauge(t, i, s, reason);
                if (n == 0) continue;
                // Months that could not be estimated get no reason after their years.
                const std::string because =
                    why == LeftOut::no ? ""
                                       : " (" + not_estimated_reason(why, min_neighbours) + ")";
                free_line(out, "  season ", s, ": ", n, n == 1 ? " month in " : " months in ",
                          year_ranges(t, i, s, reason), because);
            }
        }
    }
}

}  // namespace rainex
