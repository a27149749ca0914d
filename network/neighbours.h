// Each station's neighbours: the stations whose observed monthly values follow its own most
// closely. Values are compared as anomalies: each month's value less the station's mean of that
// calendar month, over its standard deviation, so that the seasonal cycle every station shares
// does not pass for a likeness. Two stations are compared by the correlation of their anomalies
// over the months both observed (at least a given number of them); a station's neighbours are
// the most correlated, correlation above 0, at most a given number. With coordinates, only the
// nearest stations by distance are compared.
//
// The search holds the anomalies (one number per month of the network) and, for one target at a
// time, what it compares: its memory grows with the network's months, never with the pairs. Its
// time grows with the pairs compared times their common months: stations squared over two
// without coordinates, stations times the nearest taken with them.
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
};

struct Neighbour {
    std::size_t station = 0;
    float r = 0.0f;        // the correlation of the anomalies over the common months
    int overlap = 0;       // the months both observed
    double distance = -1;  // the distance (km for latitude and longitude); -1 without coordinates
};

// What a target's search found: its neighbours, most correlated first, and how many stations it
// compared and how many of those had enough months in common.
struct NeighbourChoice {
    std::vector<Neighbour> chosen;
    std::size_t compared = 0;
    std::size_t enough_overlap = 0;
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

// The neighbours of station target. A candidate whose record with the target's would span more
// years than a run holds is passed over. Without coordinates every other station is compared;
// with them (network.stations placed) the search.nearest nearest, ties by the order of the
// network. Ties of correlation are broken by more common months, then by the network's order.
NeighbourChoice find_neighbours(const Network& network, const Anomalies& anomalies,
                                std::size_t target, const NeighbourSearch& search);

}  // namespace rainex::network
