// Each station's neighbours: the stations whose observed monthly values follow its own most
// closely. Values are compared as anomalies: each month's value less the station's mean of that
// calendar month, over its standard deviation, so that the seasonal cycle every station shares
// does not pass for a likeness. Two stations are compared by the correlation of their anomalies
// over the months both observed (at least a given number of them). With coordinates, only the
// nearest stations by distance are compared.
//
// A station's neighbours are chosen one at a time, each the one that lowers most the target's
// expected error of estimation, and only while what it removes is not chance: forward selection
// on the error the infilling will make. A group run estimates a month of the target from the
// neighbours observed in that month (the others are themselves estimated), so the error of that
// month is, in units of the target's variance, 1 - R^2 of the target on the neighbours observed
// in it (from the correlations). The expected error is its mean over every month of the target's
// record, given which neighbours observed each, times 1 + p / (n - p - 1) for the p coefficients
// each season's regression fits over its n rows (the target's observed months over the
// seasons). A candidate is thus credited where it is observed and the chosen are not, as well as
// for what it adds where they are; a weak station whose likeness to the target the chosen
// already carry adds noise to the target's regressions and no information, and is left out
// however many places are free.
//
// A candidate is eligible when it lowers the expected error and the share of the error it
// removes over the months it observed is significant: that share is the square of a partial
// correlation of the target with it given the chosen observed in those months, tested by
// Fisher's z (z = atanh(r) * sqrt(n - k - 3), n the months the candidate and the target both
// observed, k the neighbours already chosen) at the level alpha, Bonferroni-corrected for the
// candidates left (each is one test: alpha / (2 * candidates), two-sided). Of the eligible, the
// one that lowers the expected error most is taken. The first neighbour is so the one of highest
// r^2 times the share of the target's months it observed, tested on its correlation; where all
// stations observed every month, the test is that of the partial correlation given the chosen.
// The selection stops when no candidate is eligible, or at the most neighbours asked for.
//
// The correlations among the target, the chosen and the candidates are each over their own
// common months; only the most correlated candidates, four times the neighbours asked for, enter
// the selection (a station far down that list does not become the best one given the others).
//
// The search holds the anomalies (one number per month of the network) and, for one target at a
// time, what it compares: its memory grows with the network's months, never with the pairs. Its
// time grows with the pairs compared times their common months: stations squared over two
// without coordinates, stations times the nearest taken with them; the selection adds at most
// neighbours times candidates correlations per target, and for each step and candidate a pass
// over the target's months and one small solve per pattern of neighbours observed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/network_data.h"

namespace rainex::network {

struct NeighbourSearch {
    int neighbours = 9;     // the most neighbours a station is given (a run takes 10 gauges)
    int min_overlap = 120;  // the fewest months both stations observed
    int nearest = 30;       // with coordinates, the stations nearest the target compared
    double alpha = 0.05;    // the significance level the share a neighbour removes must reach
    int seasons = 4;        // the seasons of the group runs (each fits its own regressions)
};

struct Neighbour {
    std::size_t station = 0;
    float r = 0.0f;        // the correlation of the anomalies over the common months
    float partial = 0.0f;  // its partial correlation with the target given those chosen before
                           // it, where all are observed (small or below 0 for one taken for
                           // the months where those are missing)
    int overlap = 0;       // the months both observed
    double distance = -1;  // the distance (km for latitude and longitude); -1 without coordinates
};

// What a target's search found: its neighbours, most correlated first, how many stations it
// compared, how many of those had enough months in common, and how many positively correlated
// ones the selection left out because none of them removed a significant share of the target's
// expected error.
struct NeighbourChoice {
    std::vector<Neighbour> chosen;
    std::size_t compared = 0;
    std::size_t enough_overlap = 0;
    std::size_t not_significant = 0;
};

// The anomalies of every station, held once for every search (4 bytes a month of the network).
class Anomalies {
public:
    explicit Anomalies(const Network& network);
    // Anomaly of the month at index k of the network's values; exactly 0 where not observed,
    // observed(k) telling them apart.
    float z(std::size_t k) const { return z_[k]; }
    bool observed(std::size_t k) const { return w_[k] != 0.0f; }
    const float* z_data() const { return z_.data(); }
    const float* w_data() const { return w_.data(); }

private:
    std::vector<float> z_;
    std::vector<float> w_;  // 1 where observed, 0 where not
};

// The correlation of two stations' anomalies over the months both observed, and their number.
void correlate(const Network& network, const Anomalies& anomalies, const NetworkStation& a,
               const NetworkStation& b, float& r, int& overlap);

// The critical value of Fisher's z for a candidate that is the best of candidates tests at the
// level alpha: the standard normal quantile 1 - alpha / (2 * candidates).
double critical_z(double alpha, std::size_t candidates);

// The neighbours of station target. A candidate whose record with the target's would span more
// years than a run holds is passed over. Without coordinates every other station is compared;
// with them (network.stations placed) the search.nearest nearest, ties by the order of the
// network. Ties of correlation are broken by more common months, then by the network's order.
// The neighbours are chosen by forward selection (above) and listed most correlated first.
NeighbourChoice find_neighbours(const Network& network, const Anomalies& anomalies,
                                std::size_t target, const NeighbourSearch& search);

}  // namespace rainex::network
