// Scores of a hold-out validation.

#include "validate/scores.h"

#include <cmath>
#include <limits>

namespace rainex::validate {
namespace {

// Every figure that cannot be formed is this NaN, which the table shows as "-" and the CSV as an
// empty field.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The half-width of the intervals, in standard errors: 95% of a normal error falls within it.
constexpr double kInterval = 1.96;

// Whether a hidden value with n observed neighbours belongs to the group. For example, n = 2
// counts for any and one_or_two only, and n = 0 counts for any and none.
bool counts(Neighbours group, int n) {
    switch (group) {
        case Neighbours::any:
            return true;
        case Neighbours::none:
            return n == 0;
        case Neighbours::one_or_two:
            return n == 1 || n == 2;
        case Neighbours::three_or_more:
            return n >= 3;
    }
    return false;
}

// Gauge 0 and season 0 match every gauge and season. Every match is counted in hidden, but only
// estimated values feed the scores, so rainex.n and normal_ratio.n both equal hidden minus
// not_estimated. Both accumulators get the same truths, so the two methods are compared on the
// same values.
SummaryRow summary_row(const std::vector<Hidden>& hidden, int gauge, int season, Neighbours group) {
    SummaryRow row;
    row.gauge = gauge;
    row.season = season;
    row.neighbours = group;
    Accumulator rainex, normal_ratio;
    int inside = 0;
    double se_sum = 0.0;
    for (const Hidden& h : hidden) {
        if ((gauge != 0 && h.cell.i != gauge) || (season != 0 && h.season != season) ||
            !counts(group, h.neighbours)) {
            continue;
        }
        ++row.hidden;
        if (!h.estimated) {
            ++row.not_estimated;
            continue;
        }
        rainex.add(h.estimate, h.truth);
        normal_ratio.add(h.normal_ratio, h.truth);
        // A value without a finite standard error is still scored, but it takes no part in
        // coverage or mean_se.
        if (std::isfinite(h.se)) {
            ++row.with_se;
            se_sum += h.se;
            // For example, an estimate of 42, a truth of 40 and an se of 1.2 give |2| <= 2.352, so
            // the value is inside.
            if (std::fabs(static_cast<double>(h.estimate) - h.truth) <= kInterval * h.se) ++inside;
        }
    }
    row.rainex = rainex.scores();
    row.normal_ratio = normal_ratio.scores();
    // If no matched value had a standard error, both coverage and mean_se are NaN rather than a
    // division by zero.
    row.coverage = row.with_se > 0 ? static_cast<double>(inside) / row.with_se : kNaN;
    row.mean_se = row.with_se > 0 ? se_sum / row.with_se : kNaN;
    return row;
}

}  // namespace

void Accumulator::add(double estimate, double value) {
    // The error is estimate minus truth, so a positive bias means the method overestimates.
    const double e = estimate - value;
    ++n_;
    sd_ += e;
    sae_ += std::fabs(e);
    se_ += e * e;
    sx_ += estimate;
    sy_ += value;
    sxx_ += estimate * estimate;
    syy_ += value * value;
    sxy_ += estimate * value;
}

Scores Accumulator::scores() const {
    Scores s;
    s.n = n_;
    if (n_ == 0) {
        s.rmse = s.mae = s.bias = s.corr = s.nse = kNaN;
        return s;
    }
    const double n = n_;
    s.rmse = std::sqrt(se_ / n);
    s.mae = sae_ / n;
    s.bias = sd_ / n;
    // vx, vy and cxy are n times the variances and the covariance, taken from the running sums in
    // one pass. For example, values 1 and 3 give syy = 10 and sy = 4, so vy = 10 - 16/2 = 2.
    const double vx = sxx_ - sx_ * sx_ / n;
    const double vy = syy_ - sy_ * sy_ / n;
    const double cxy = sxy_ - sx_ * sy_ / n;
    s.corr = n_ >= 2 && vx > 0.0 && vy > 0.0 ? cxy / std::sqrt(vx * vy) : kNaN;
    // vy equals the sum of (y - mean y)^2, so this is the Nash-Sutcliffe form. Values with no
    // spread give NaN instead of a division by zero.
    s.nse = n_ >= 2 && vy > 0.0 ? 1.0 - se_ / vy : kNaN;
    return s;
}

const char* neighbours_name(Neighbours n) {
    switch (n) {
        case Neighbours::any:
            return "all";
        case Neighbours::none:
            return "0";
        case Neighbours::one_or_two:
            return "1-2";
        case Neighbours::three_or_more:
            return "3+";
    }
    return "";
}

// Gives at most NG*(NSEAS+1) + NSEAS + 4 rows; for example, NG = 2 and NSEAS = 1 give up to 9.
// Rows with nothing hidden are dropped, but the overall row is kept, so the result is never empty.
std::vector<SummaryRow> summarize(const std::vector<Hidden>& hidden, int NG, int NSEAS) {
    std::vector<SummaryRow> rows;
    const auto add = [&](int gauge, int season, Neighbours group) {
        SummaryRow row = summary_row(hidden, gauge, season, group);
        if (row.hidden > 0 || (gauge == 0 && season == 0 && group == Neighbours::any)) {
            rows.push_back(row);
        }
    };
    for (int i = 1; i <= NG; ++i) {
        for (int s = 1; s <= NSEAS; ++s) add(i, s, Neighbours::any);
        add(i, 0, Neighbours::any);
    }
    for (int s = 1; s <= NSEAS; ++s) add(0, s, Neighbours::any);
    add(0, 0, Neighbours::any);
    add(0, 0, Neighbours::none);
    add(0, 0, Neighbours::one_or_two);
    add(0, 0, Neighbours::three_or_more);
    return rows;
}

}  // namespace rainex::validate
