// The network's account as data: one JSON object per station (its neighbours and their
// correlations, what its group run made of it, its skill per season) and the document that holds
// them, the same for a whole run and for the shards of one stacked together.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "network/group_run.h"
#include "network/neighbours.h"
#include "network/network_data.h"

namespace rainex::network {

// What a station's entry is made of besides its group run.
struct StationFiles {
    std::string patched;       // the patched file's name (in the output folder); empty for none
    std::string page;          // the report page's name (in the report folder); empty for none
    std::size_t csv_rows = 0;  // its rows in the network's CSV
};

// The entry of station target: "index" (its place in the network, from 0), "station",
// "data_file", "record" [first, last], "status", "message", "neighbours" (each "station",
// "data_file", "r", "partial" (its partial correlation given those chosen before it; 0 for a
// stand-in), "overlap" and "distance" with coordinates), "compared", "enough_overlap",
// "not_significant" (the positively correlated candidates the selection left out), "note" (why it
// has no neighbour), "months" (observed, infilled, extended, not_estimated, and left: those of
// not_estimated that the run's --extend or --min-neighbours left), "loo_rmse_mm" and "loo_n" (the
// leave-one-out RMSE pooled over the seasons; null when not formed), "skill" (the Nash-Sutcliffe
// efficiency of the leave-one-out estimates, the seasons' weighted by their months; null when not
// formed), "seasons" (each "season", "months", "n", "loo_rmse_mm", "bias_mm", "nse"),
// "patched_file", "page", "csv_rows", and "x", "y" (or "lon", "lat") where coordinates were given.
nlohmann::json station_entry(const Network& network, std::size_t target,
                             const NeighbourChoice& choice, const GroupRunner& runner,
                             const StationFiles& files, const NeighbourSearch& search);

// The whole document: the network's settings (head) and the stations' entries in the network's
// order, as text (ends with a new line).
std::string account_text(const nlohmann::json& head, const std::vector<nlohmann::json>& stations);

// A station's place in the network, shard I of K (1-based): stations are dealt in the network's
// order, station k to shard k mod K + 1, so that every shard gets a like share of every part of
// the network and the split stays the same whatever else changes.
inline bool in_shard(std::size_t k, int shard, int shards) {
    return static_cast<int>(k % static_cast<std::size_t>(shards)) + 1 == shard;
}

// The names of a shard's CSV and JSON in its output folder: "network-shard-I-of-K.csv" / ".json".
std::string shard_file(int shard, int shards, const char* extension);

}  // namespace rainex::network
