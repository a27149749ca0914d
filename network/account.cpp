/*
 * Builds the network's JSON account. station_entry gathers one station's record, its chosen
 * neighbours with their correlations, and the selection counts. When its group run finished with
 * status 0 or 3, it adds month counts, the pooled leave-one-out error and per-season skill, read
 * from the runner's tables and results. account_text wraps a head and these entries into one
 * document, and shard_file names a shard's outputs.
 */
#include "network/account.h"

#include <cmath>

namespace rainex::network {
namespace {

// NaN or infinite values become JSON null rather than a number.
nlohmann::json real_or_null(double v) {
    return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
}

// An unplaced station gets no coordinate keys; a geographic network writes lon/lat, any other x/y.
void add_place(nlohmann::json& j, const Network& network, const NetworkStation& s) {
    if (!s.placed) return;
    j[network.geographic ? "lon" : "x"] = s.x;
    j[network.geographic ? "lat" : "y"] = s.y;
}

// The target's months that the run's options (--extend, --min-neighbours) left not estimated.
int months_left(const RunResults& r, const RunTables& t) {
    // Counts gauge 1 (the target) over every year of the run period, taking only months marked not
    // estimated whose LeftOut reason is not no.
    int n = 0;
    for (int j = t.IYMIN; j <= t.IYMAX; ++j)
        for (int m = 1; m <= 12; ++m)
            n += r.month(j, 1, m).origin == Origin::not_estimated &&
                         r.month(j, 1, m).left != LeftOut::no
                     ? 1
                     : 0;
    return n;
}

}  // namespace

nlohmann::json station_entry(const Network& network, std::size_t target,
                             const NeighbourChoice& choice, const GroupRunner& runner,
                             const StationFiles& files, const NeighbourSearch& search) {
    const NetworkStation& s = network.stations[target];
    const RunOutcome& o = runner.outcome();
    nlohmann::json j;
    j["index"] = target;
    j["station"] = s.name;
    j["data_file"] = s.data_file;
    j["record"] = {s.first, s.last};
    add_place(j, network, s);
    j["status"] = o.status;
    j["message"] = o.message;
    nlohmann::json neighbours = nlohmann::json::array();
    for (const Neighbour& n : choice.chosen) {
        const NetworkStation& c = network.stations[n.station];
        nlohmann::json e;
        e["station"] = c.name;
        e["data_file"] = c.data_file;
        e["r"] = static_cast<double>(n.r);
        e["partial"] = static_cast<double>(n.partial);
        e["overlap"] = n.overlap;
        if (n.distance >= 0.0) e["distance"] = n.distance;
        neighbours.push_back(std::move(e));
    }
    j["neighbours"] = std::move(neighbours);
    j["compared"] = choice.compared;
    j["enough_overlap"] = choice.enough_overlap;
    j["not_significant"] = choice.not_significant;
    // The note names the overlap threshold from search, so it reads e.g. "at least 60 observed
    // months" when min_overlap is 60.
    if (choice.chosen.empty()) {
        j["note"] = "no neighbour: no other station had at least " +
                    std::to_string(search.min_overlap) +
                    " observed months in common and a correlation significantly above 0; the "
                    "station is left as read and its months not observed are not estimated";
    } else {
        j["note"] = nullptr;
    }
    // Only status 0 or 3 leaves tables and results to read; any other status writes nulls, loo_n
    // 0, an empty season list and a null skill.
    const bool done = o.status == 0 || o.status == 3;
    nlohmann::json seasons = nlohmann::json::array();
    double skill_sum = 0.0;
    int skill_n = 0;
    if (done) {
        const RunTables& t = *o.tables;
        const GaugeSummary g = runner.summary();
        j["period"] = {t.calendar_year(t.IYMIN), t.calendar_year(t.IYMAX)};
        j["months"] = {{"observed", g.observed},
                       {"infilled", g.infilled},
                       {"extended", g.extended},
                       {"not_estimated", g.not_estimated},
                       {"left", months_left(*o.results, t)}};
        j["loo_rmse_mm"] = g.loo_n > 0 ? real_or_null(g.loo_rmse) : nlohmann::json(nullptr);
        j["loo_n"] = g.loo_n;
        const RunResults& r = *o.results;
        // Seasons stop at those the season loop worked; a target with no neighbour has
        // seasons_worked 0, so its list is empty and its skill null.
        for (int k = 1; k <= r.seasons() && k <= o.seasons_worked; ++k) {
            const SeasonRecord& rec = r.season(k);
            nlohmann::json e;
            e["season"] = k;
            nlohmann::json months = nlohmann::json::array();
            for (int m = 1; m <= t.MCZN(k); ++m) months.push_back(t.LCZN(k, m));
            e["months"] = std::move(months);
            // A season's fields are read only when its skill was filled and formed for gauge 1;
            // otherwise they are null and n is that of a default GaugeSkill.
            const bool formed = rec.skill_filled && rec.skill(1).formed;
            const GaugeSkill sk = formed ? rec.skill(1) : GaugeSkill{};
            e["n"] = sk.n;
            e["loo_rmse_mm"] = formed ? real_or_null(sk.loo_rmse) : nlohmann::json(nullptr);
            e["bias_mm"] = formed ? real_or_null(sk.bias) : nlohmann::json(nullptr);
            e["nse"] = formed ? real_or_null(sk.nse) : nlohmann::json(nullptr);
            // Seasons are weighted by their months: NSE 0.8 over 30 months and 0.5 over 10 gives
            // (24 + 5) / 40 = 0.725.
            if (formed && std::isfinite(sk.nse) && sk.n > 0) {
                skill_sum += static_cast<double>(sk.nse) * sk.n;
                skill_n += sk.n;
            }
            seasons.push_back(std::move(e));
        }
    } else {
        j["period"] = nullptr;
        j["months"] = nullptr;
        j["loo_rmse_mm"] = nullptr;
        j["loo_n"] = 0;
    }
    j["skill"] = skill_n > 0 ? real_or_null(skill_sum / skill_n) : nlohmann::json(nullptr);
    j["seasons"] = std::move(seasons);
    j["patched_file"] =
        files.patched.empty() ? nlohmann::json(nullptr) : nlohmann::json(files.patched);
    j["page"] = files.page.empty() ? nlohmann::json(nullptr) : nlohmann::json(files.page);
    j["csv_rows"] = files.csv_rows;
    return j;
}

// Entries are stored as given, so their order is the caller's, and the layout is the same whether
// the caller passes a whole run's entries or stacked shards.
std::string account_text(const nlohmann::json& head, const std::vector<nlohmann::json>& stations) {
    nlohmann::json doc;
    doc["network"] = head;
    doc["stations"] = stations;
    // dump(1) indents each nesting level by one space.
    return doc.dump(1) + "\n";
}

// Shard 2 of 5 with extension "csv" gives "network-shard-2-of-5.csv".
std::string shard_file(int shard, int shards, const char* extension) {
    return "network-shard-" + std::to_string(shard) + "-of-" + std::to_string(shards) + "." +
           extension;
}

}  // namespace rainex::network
