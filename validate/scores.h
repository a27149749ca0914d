// The scores of a hold-out validation: how close each method's estimates of the hidden values
// came to them, per gauge and season, per gauge, per season, overall, and overall by the number
// of observed neighbours the estimates had.
#pragma once

#include <vector>

#include "validate/holdout.h"

namespace rainex::validate {

// Scores of one method's estimates e of the hidden values y. NaN where not formed (no value;
// correlation and efficiency also need two values and some spread).
struct Scores {
    int n = 0;
    double rmse = 0.0;  // root mean square of e - y
    double mae = 0.0;   // mean absolute e - y
    double bias = 0.0;  // mean e - y
    double corr = 0.0;  // Pearson correlation of e and y
    double nse = 0.0;   // Nash-Sutcliffe efficiency: 1 - sum (e - y)^2 / sum (y - mean y)^2
};

// Running sums of pairs (estimate, value) from which Scores are formed.
class Accumulator {
public:
    void add(double estimate, double value);
    Scores scores() const;

private:
    int n_ = 0;
    double se_ = 0.0, sae_ = 0.0, sd_ = 0.0;
    double sx_ = 0.0, sy_ = 0.0, sxx_ = 0.0, syy_ = 0.0, sxy_ = 0.0;
};

// Which observed neighbours a row of the summary counts: any number, none, one or two, three or
// more.
enum class Neighbours { any, none, one_or_two, three_or_more };
const char* neighbours_name(Neighbours n);  // "all", "0", "1-2", "3+"

struct SummaryRow {
    int gauge = 0;   // 1..NG, 0 for every gauge
    int season = 0;  // 1..NSEAS, 0 for every season
    Neighbours neighbours = Neighbours::any;
    int hidden = 0;         // values hidden
    int not_estimated = 0;  // of them, in a season that could not estimate the gauge, or left
                            // not estimated by the run's options (--min-neighbours)
    Scores rainex;          // the program's patched values, over the estimated hidden values
    double coverage = 0.0;  // share of them within estimate +/- 1.96 SE (NaN: no SE formed)
    double mean_se = 0.0;   // their mean standard error
    int with_se = 0;        // of them, with a standard error
    Scores normal_ratio;    // the normal-ratio method over the same values
};

// The rows of the summary, in the order they are shown: per gauge, each season then all seasons;
// then every gauge per season; then every gauge and season, overall and by neighbours. Rows
// with nothing hidden are left out, except the overall row.
std::vector<SummaryRow> summarize(const std::vector<Hidden>& hidden, int NG, int NSEAS);

}  // namespace rainex::validate
