#include "driver/not_estimated.h"

#include <array>
#include <string>

#include "io/free_form.h"
#include "io/text_input.h"

namespace rainex {
namespace {

// The seasons that list calendar month m.
bool in_season(const RunTables& t, int s, int m) {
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

// Months of gauge i in season s (or, with s = 0, in any season) with no value in year index j.
int missing_in_year(const RunTables& t, int i, int s, int j) {
    int n = 0;
    for (int m = 1; m <= 12; ++m) {
        const bool counted = s == 0 ? in_any_season(t, m) : in_season(t, s, m);
        if (counted && t.NOEST(j, i, m)) ++n;
    }
    return n;
}

int missing_of_gauge(const RunTables& t, int i, int s) {
    int n = 0;
    for (int j = t.IYMIN; j <= t.IYMAX; ++j) n += missing_in_year(t, i, s, j);
    return n;
}

// The years of gauge i with a month of season s not estimated, as ranges: "1900-1940 1950".
std::string year_ranges(const RunTables& t, int i, int s) {
    std::string out;
    int j = t.IYMIN;
    while (j <= t.IYMAX) {
        if (missing_in_year(t, i, s, j) == 0) {
            ++j;
            continue;
        }
        int last = j;
        while (last + 1 <= t.IYMAX && missing_in_year(t, i, s, last + 1) > 0) ++last;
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

int season_months_not_estimated(const RunTables& t) {
    int n = 0;
    for (int i = 1; i <= t.NG; ++i) n += missing_of_gauge(t, i, 0);
    return n;
}

void not_estimated_account(std::ostream& out, const RunTables& t) {
    if (season_months_not_estimated(t) == 0) return;
    free_line(out);
    free_line(out, "Months not estimated (no value, code ?):");
    for (int i = 1; i <= t.NG; ++i) {
        const int total = missing_of_gauge(t, i, 0);
        if (total == 0) continue;
        free_line(out, trimmed_label(t.LABEL(i)), ": ", total, total == 1 ? " month" : " months");
        for (int s = 1; s <= t.NSEAS; ++s) {
            const int n = missing_of_gauge(t, i, s);
            if (n == 0) continue;
            free_line(out, "  season ", s, ": ", n, n == 1 ? " month in " : " months in ",
                      year_ranges(t, i, s));
        }
    }
}

}  // namespace rainex
