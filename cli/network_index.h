// The index page of a network's report, from the stations' entries of its account (a whole run's
// or the shards' stacked together): the batch index's table, one row per station sorted by
// quality (the skill of its leave-one-out estimates, best first; stations without one last),
// linking each station's page, and a map of the stations when coordinates were given.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace rainex::cli {

std::string network_index(const std::vector<nlohmann::json>& stations, const std::string& date,
                          int status);

// The status of a network: 1 when a station's group stopped on an error, else 3 when a station
// has months not estimated, else 0.
int network_status(const std::vector<nlohmann::json>& stations);

}  // namespace rainex::cli
