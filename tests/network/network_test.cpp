// The network: neighbours found by correlation (two clusters of stations, each station's
// neighbours from its own), coordinates limiting the stations compared, a station with no
// common months left as read, a station's group run as `rainex run` runs it, and the shards of a
// network stacked into the same files as one run of the whole network.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "io/run_stop.h"
#include "network/neighbours.h"
#include "network/network_data.h"
#include "tests/support/command_line_call.h"
#include "tests/support/lcg.h"
#include "tests/support/scratch_folder.h"

namespace rainex {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

// A standard normal deviate from the generator (Box-Muller).
double normal(Lcg& g) {
    const double u = (g.uniform() + 1e-7) / (1.0 + 2e-7);
    const double v = g.uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

struct Spec {
    std::string name;
    int cluster;  // stations of one cluster share one weather
    int first, last;
};

// A long CSV of monthly rainfall: each station its cluster's monthly weather and a noise of its
// own, on a seasonal cycle; about missing of its months not given.
std::string network_csv(const std::vector<Spec>& specs, double missing, std::uint32_t seed) {
    Lcg g(seed);
    const int y0 = 1850, y1 = 2050;
    std::vector<std::vector<double>> weather(4);
    for (auto& w : weather)
        for (int k = 0; k < (y1 - y0 + 1) * 12; ++k) w.push_back(normal(g));
    std::string csv = "station,year,month,value\n";
    for (const Spec& s : specs) {
        for (int y = s.first; y <= s.last; ++y) {
            for (int m = 1; m <= 12; ++m) {
                const double noise = normal(g);
                if (g.uniform() < missing) continue;
                const double w = weather[static_cast<std::size_t>(s.cluster)]
                                        [static_cast<std::size_t>((y - y0) * 12 + m - 1)];
                const double mean = 60.0 + 30.0 * std::cos(6.283185307179586 * m / 12.0);
                const long v = std::lround(mean * std::exp(0.35 * (0.9 * w + 0.45 * noise)));
                csv += s.name + "," + std::to_string(y) + "," + std::to_string(m) + "," +
                       std::to_string(v) + "\n";
            }
        }
    }
    return csv;
}

std::vector<Spec> two_clusters() {
    std::vector<Spec> specs;
    for (int k = 0; k < 12; ++k)  // the clusters interleaved in the file
        specs.push_back(
            {std::string(k % 2 ? "West " : "East ") + std::to_string(k), k % 2, 1951, 1995});
    return specs;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

nlohmann::json read_json(const fs::path& p) { return nlohmann::json::parse(read_file(p)); }

TEST(NetworkNeighbours, EachStationsNeighboursComeFromItsOwnCluster) {
    ScratchFolder dir;
    dir.write("net.csv", network_csv(two_clusters(), 0.15, 7));
    const network::Network net = network::read_network({(dir / "net.csv").string()});
    ASSERT_EQ(net.size(), 12u);
    const network::Anomalies anomalies(net);
    for (int wanted : {5, 9}) {
        network::NeighbourSearch search;
        search.neighbours = wanted;
        for (std::size_t t = 0; t < net.size(); ++t) {
            const network::NeighbourChoice c = network::find_neighbours(net, anomalies, t, search);
            EXPECT_EQ(c.compared, 11u);
            // Of the five others of its cluster, each well correlated, those that add to the
            // ones chosen before them (the fifth adds little to four); none of the other
            // cluster, however many places are free.
            ASSERT_GE(c.chosen.size(), 4u) << net.stations[t].name;
            ASSERT_LE(c.chosen.size(), 5u) << net.stations[t].name;
            for (std::size_t k = 0; k < c.chosen.size(); ++k) {
                EXPECT_EQ(c.chosen[k].station % 2, t % 2)
                    << net.stations[t].name << " neighbour " << k << ": "
                    << net.stations[c.chosen[k].station].name;
                EXPECT_GT(c.chosen[k].r, 0.6f);
                EXPECT_GT(c.chosen[k].partial, 0.0f);
                if (k > 0) {
                    EXPECT_LE(c.chosen[k].r, c.chosen[k - 1].r);
                }
            }
        }
    }
}

TEST(NetworkNeighbours, AStationThatAddsNothingToTheChosenIsLeftOut) {
    // Target and Near are one weather with a noise each; Copy is Near's own record with a noise
    // of its own, so it follows the target well but only through what Near already carries.
    // Far is a weather of its own. Copy and Far are left out while places are free.
    Lcg g(17);
    std::string csv = "station,year,month,value\n";
    for (int y = 1951; y <= 2000; ++y) {
        for (int m = 1; m <= 12; ++m) {
            const double w = normal(g), near = w + 0.5 * normal(g);
            const double series[] = {w + 0.5 * normal(g), near, near + 0.6 * normal(g), normal(g)};
            const char* names[] = {"Target", "Near", "Copy", "Far"};
            for (int k = 0; k < 4; ++k)
                csv += std::string(names[k]) + "," + std::to_string(y) + "," + std::to_string(m) +
                       "," + std::to_string(std::lround(60.0 * std::exp(0.3 * series[k]))) + "\n";
        }
    }
    ScratchFolder dir;
    dir.write("net.csv", csv);
    const network::Network net = network::read_network({(dir / "net.csv").string()});
    const network::Anomalies anomalies(net);
    network::NeighbourSearch search;
    const network::NeighbourChoice c = network::find_neighbours(net, anomalies, 0, search);
    ASSERT_EQ(c.chosen.size(), 1u);
    EXPECT_EQ(net.stations[c.chosen[0].station].name, "Near");
    EXPECT_FLOAT_EQ(c.chosen[0].partial, c.chosen[0].r);
    EXPECT_EQ(c.enough_overlap, 3u);
    // Copy was a candidate, well correlated, and not taken (Far too when its correlation came
    // out above 0 by chance).
    EXPECT_GE(c.not_significant, 1u);
    float copy = 0.0f;
    int overlap = 0;
    network::correlate(net, anomalies, net.stations[0], net.stations[2], copy, overlap);
    EXPECT_GT(copy, 0.5f);
    // The level of the test: the best of m candidates at alpha, Bonferroni-corrected.
    EXPECT_NEAR(network::critical_z(0.05, 1), 1.95996, 1e-4);
    EXPECT_NEAR(network::critical_z(0.05, 10), 2.80703, 1e-4);
    EXPECT_EQ(network::critical_z(1.0, 1), 0.0);
}

// A long CSV of stations built month by month; a value is 60 mm times exp(0.3 v) for a weather
// v of unit spread, so that the anomalies are close to normal.
struct LongCsv {
    std::string text = "station,year,month,value\n";
    void add(const char* name, int y, int m, double v) {
        text += std::string(name) + "," + std::to_string(y) + "," + std::to_string(m) + "," +
                std::to_string(std::lround(60.0 * std::exp(0.3 * v))) + "\n";
    }
};

// The names of the neighbours chosen for the first station of the CSV, with the default search.
std::set<std::string> chosen_of_first(const std::string& csv) {
    ScratchFolder dir;
    dir.write("net.csv", csv);
    const network::Network net = network::read_network({(dir / "net.csv").string()});
    const network::Anomalies anomalies(net);
    const network::NeighbourChoice c =
        network::find_neighbours(net, anomalies, 0, network::NeighbourSearch{});
    std::set<std::string> names;
    for (const network::Neighbour& n : c.chosen) names.insert(net.stations[n.station].name);
    return names;
}

TEST(NetworkNeighbours, AStationThatStandsInWhereTheChosenAreMissingIsTaken) {
    // Near observed the target's weather until 1975 only. Stand copies Near while Near was
    // observed, adding nothing to it there, and follows the weather on its own after: it is
    // taken for the months none of the chosen observed.
    Lcg g(23);
    LongCsv csv;
    for (int y = 1951; y <= 2000; ++y) {
        for (int m = 1; m <= 12; ++m) {
            const double w = normal(g), near = w + 0.5 * normal(g), own = w + 0.5 * normal(g);
            csv.add("Target", y, m, w + 0.5 * normal(g));
            if (y <= 1975) csv.add("Near", y, m, near);
            csv.add("Stand", y, m, (y <= 1975 ? near : own) + 0.3 * normal(g));
        }
    }
    EXPECT_EQ(chosen_of_first(csv.text), (std::set<std::string>{"Near", "Stand"}));
}

TEST(NetworkNeighbours, AStationThatHelpsWhereSomeOfTheChosenAreMissingIsTaken) {
    // Near and Half follow the target's weather, Half only until 1975. Late copies Half while
    // Half was observed, adding nothing to the two there, and follows the weather on its own
    // after, when Near is the only one of them observed: it is taken for those months, though
    // one of the chosen observed every month. Far is a weather of its own and is left out.
    Lcg g(29);
    LongCsv csv;
    for (int y = 1951; y <= 2000; ++y) {
        for (int m = 1; m <= 12; ++m) {
            const double w = normal(g), half = w + 0.5 * normal(g), own = w + 0.5 * normal(g);
            csv.add("Target", y, m, w + 0.5 * normal(g));
            csv.add("Near", y, m, w + 0.5 * normal(g));
            if (y <= 1975) csv.add("Half", y, m, half);
            csv.add("Late", y, m, (y <= 1975 ? half : own) + 0.3 * normal(g));
            csv.add("Far", y, m, normal(g));
        }
    }
    EXPECT_EQ(chosen_of_first(csv.text), (std::set<std::string>{"Near", "Half", "Late"}));
}

TEST(NetworkNeighbours, CoordinatesLimitTheStationsCompared) {
    ScratchFolder dir;
    dir.write("net.csv", network_csv(two_clusters(), 0.1, 11));
    // The stations on a line in the order of the file, 10 km apart: the nearest of each are of
    // the other cluster, so the best correlated are out of reach of a short search.
    std::string coords = "station,x,y\n";
    for (const Spec& s : two_clusters()) {
        const int k = std::stoi(s.name.substr(5));
        coords += s.name + "," + std::to_string(10 * k) + ",0\n";
    }
    dir.write("coords.csv", coords);
    network::Network net = network::read_network({(dir / "net.csv").string()});
    network::read_coordinates((dir / "coords.csv").string(), net);
    const network::Anomalies anomalies(net);
    network::NeighbourSearch search;
    search.nearest = 4;
    for (std::size_t t = 0; t < net.size(); ++t) {
        const network::NeighbourChoice c = network::find_neighbours(net, anomalies, t, search);
        EXPECT_EQ(c.compared, 4u);
        for (const network::Neighbour& n : c.chosen) {
            // Within the four nearest: two steps along the line at most (three at an end).
            const long steps = std::labs(static_cast<long>(n.station) - static_cast<long>(t));
            EXPECT_LE(steps, t == 0 || t + 1 == net.size() ? 4 : 2);
            EXPECT_DOUBLE_EQ(n.distance, 10.0 * static_cast<double>(steps));
        }
        // The two of its own cluster among the four nearest (one at an end) are found first.
        ASSERT_FALSE(c.chosen.empty());
        EXPECT_EQ(c.chosen.front().station % 2, t % 2);
    }
    // Latitude and longitude: distances along the sphere in km.
    dir.write(
        "geo.csv", "station,lat,lon\n" + [] {
            std::string rows;
            for (const Spec& s : two_clusters())
                rows += s.name + ",51.5," + std::to_string(std::stoi(s.name.substr(5))) + "\n";
            return rows;
        }());
    network::read_coordinates((dir / "geo.csv").string(), net);
    EXPECT_TRUE(net.geographic);
    EXPECT_NEAR(network::distance(net, net.stations[0], net.stations[1]), 69.2, 0.5);
    // A station missing from the coordinates is refused.
    dir.write("few.csv", "station,x,y\nEast 0,0,0\n");
    EXPECT_THROW(network::read_coordinates((dir / "few.csv").string(), net), RunStop);
}

TEST(NetworkCommand, CoordinatesGiveTheIndexAMapAndTheAccountDistances) {
    ScratchFolder dir;
    dir.write("net.csv", network_csv(two_clusters(), 0.1, 4));
    std::string coords = "station,lat,lon\n";
    for (const Spec& s : two_clusters())
        coords += s.name + "," + std::to_string(50 + std::stoi(s.name.substr(5)) % 2) + ",-" +
                  s.name.substr(5) + "\n";
    dir.write("coords.csv", coords);
    const CommandResult r = call_rainex(
        {"network", (dir / "net.csv").string(), "--coords", (dir / "coords.csv").string(),
         "--nearest", "6", "--out", (dir / "out").string(), "--json", (dir / "net.json").string(),
         "--report", (dir / "report").string(), "--label", "t"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = read_json(dir / "net.json");
    EXPECT_EQ(j["network"]["nearest"], 6);
    for (const auto& s : j["stations"]) {
        EXPECT_EQ(s["compared"], 6);
        EXPECT_TRUE(s.contains("lat") && s.contains("lon"));
        for (const auto& n : s["neighbours"]) EXPECT_GT(n["distance"].get<double>(), 0.0);
    }
    const std::string index = read_file(dir / "report" / "index.html");
    std::size_t dots = 0;
    for (std::size_t at = index.find("<circle"); at != std::string::npos;
         at = index.find("<circle", at + 1))
        ++dots;
    EXPECT_NE(index.find("network-map"), std::string::npos);
    EXPECT_EQ(dots, 12u);
}

TEST(NetworkCommand, StationWithNoCommonMonthsIsLeftAsRead) {
    ScratchFolder dir;
    std::vector<Spec> specs = two_clusters();
    specs.push_back({"Lonely", 2, 1900, 1940});  // before every other record
    dir.write("net.csv", network_csv(specs, 0.15, 3));
    const CommandResult r =
        call_rainex({"network", (dir / "net.csv").string(), "--out", (dir / "out").string(),
                     "--json", (dir / "net.json").string(), "--label", "t", "--jobs", "3"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.out.find("1 with no neighbour left as read"), std::string::npos) << r.out;
    const nlohmann::json j = read_json(dir / "net.json");
    const nlohmann::json& lonely = j["stations"][12];
    EXPECT_EQ(lonely["station"], "Lonely");
    EXPECT_EQ(lonely["status"], 3);
    EXPECT_TRUE(lonely["neighbours"].empty());
    EXPECT_EQ(lonely["enough_overlap"], 0);
    EXPECT_NE(lonely["note"].get<std::string>().find("left as read"), std::string::npos);
    EXPECT_GT(lonely["months"]["not_estimated"].get<int>(), 0);
    EXPECT_EQ(lonely["months"]["infilled"], 0);
    // Its patched file shows its months not observed as not estimated.
    const std::string patched = read_file(dir / "out" / "LONELY.PAT");
    EXPECT_NE(patched.find('?'), std::string::npos);
    for (std::size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(j["stations"][k]["status"], 0);
        for (const auto& n : j["stations"][k]["neighbours"]) EXPECT_NE(n["station"], "Lonely");
    }
}

TEST(NetworkCommand, GroupRunsAsRunRunsIt) {
    // Two stations: the first one's group is the two in the order import writes them, so its
    // patched file is the one `rainex run` makes of the imported group, with the same options.
    // With --extend none the years of Alpha after its record (1991-1995) are left not estimated
    // and, as in a run, do not make the status 3.
    ScratchFolder dir;
    dir.write("net.csv", network_csv({{"Alpha", 0, 1951, 1990}, {"Beta", 0, 1955, 1995}}, 0.15, 5));
    const CommandResult imported = call_rainex(
        {"import", (dir / "net.csv").string(), "--list", (dir / "group" / "GAUGES.LST").string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    for (const std::string extend : {"all", "none"}) {
        const std::string ran = "ran-" + extend, net = "net-" + extend;
        const CommandResult r =
            call_rainex({"run", (dir / "group" / "GAUGES.LST").string(), "--label", "same", "--out",
                         (dir / ran).string(), "--extend", extend});
        ASSERT_EQ(r.status, 0) << r.err;
        const CommandResult n = call_rainex(
            {"network", (dir / "net.csv").string(), "--out", (dir / net).string(), "--label",
             "same", "--min-overlap", "120", "--extend", extend, "--csv",
             (dir / (net + ".csv")).string(), "--json", (dir / (net + ".json")).string()});
        ASSERT_EQ(n.status, 0) << extend << ": " << n.err;
        const std::string patched = read_file(dir / net / "ALPHA.PAT");
        EXPECT_EQ(patched, read_file(dir / ran / "ALPHA.PAT")) << extend;
        EXPECT_FALSE(read_file(dir / net / "BETA.PAT").empty());
        const nlohmann::json j = read_json(dir / (net + ".json"));
        EXPECT_EQ(j["network"]["extend"], extend);
        const std::string csv = read_file(dir / (net + ".csv"));
        const std::size_t at = csv.find("Alpha,ALPHA.DAT,1993,7,");
        ASSERT_NE(at, std::string::npos);
        const std::string row = csv.substr(at, csv.find('\r', at) - at);
        if (extend == "none") {
            EXPECT_EQ(j["stations"][0]["months"]["left"], 60);
            EXPECT_EQ(j["stations"][1]["months"]["left"], 48);  // Beta before 1955
            EXPECT_EQ(row, "Alpha,ALPHA.DAT,1993,7,,,,?,not_estimated,,1,3,outside_record");
        } else {
            EXPECT_EQ(j["stations"][0]["months"]["left"], 0);
            EXPECT_NE(row.find(",extended,"), std::string::npos) << row;
        }
    }
}

TEST(NetworkCommand, ShardsMergeIntoTheWholeNetworksFiles) {
    ScratchFolder dir;
    std::vector<Spec> specs = two_clusters();
    specs.push_back({"Lonely", 2, 1900, 1940});
    dir.write("net.csv", network_csv(specs, 0.15, 9));
    const std::string csv = (dir / "net.csv").string();
    const CommandResult whole = call_rainex(
        {"network", csv, "--out", (dir / "whole").string(), "--csv", (dir / "whole.csv").string(),
         "--json", (dir / "whole.json").string(), "--report", (dir / "whole-report").string(),
         "--label", "t", "--neighbours", "4"});
    ASSERT_EQ(whole.status, 3) << whole.err;
    for (const char* shard : {"2/3", "1/3", "3/3"}) {
        const CommandResult r = call_rainex(
            {"network", csv, "--out", (dir / "shards").string(), "--shard", shard, "--report",
             (dir / "shard-report").string(), "--label", "t", "--neighbours", "4", "--jobs", "2"});
        EXPECT_TRUE(r.status == 0 || r.status == 3) << shard << ": " << r.err;
    }
    // A shard missing is refused.
    fs::rename(dir / "shards" / "network-shard-2-of-3.json", dir / "away.json");
    const CommandResult partial = call_rainex({"network-merge", (dir / "shards").string()});
    EXPECT_EQ(partial.status, 1);
    EXPECT_NE(partial.err.find("The shards 2 of 3 are missing"), std::string::npos) << partial.err;
    fs::rename(dir / "away.json", dir / "shards" / "network-shard-2-of-3.json");

    const CommandResult merged = call_rainex(
        {"network-merge", (dir / "shards").string(), "--csv", (dir / "merged.csv").string(),
         "--json", (dir / "merged.json").string(), "--report", (dir / "shard-report").string()});
    ASSERT_EQ(merged.status, 3) << merged.err;
    EXPECT_EQ(read_file(dir / "merged.csv"), read_file(dir / "whole.csv"));
    EXPECT_EQ(read_file(dir / "merged.json"), read_file(dir / "whole.json"));
    EXPECT_EQ(read_file(dir / "shard-report" / "index.html"),
              read_file(dir / "whole-report" / "index.html"));
    // Every station's patched file and page, once, the same in both.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "whole")) {
        const std::string name = e.path().filename().string();
        names.insert(name);
        EXPECT_EQ(read_file(e.path()), read_file(dir / "shards" / name)) << name;
        EXPECT_EQ(read_file(dir / "whole-report" / (name.substr(0, name.find('.')) + ".html")),
                  read_file(dir / "shard-report" / (name.substr(0, name.find('.')) + ".html")));
    }
    EXPECT_EQ(names.size(), 13u);
    // The index is sorted by quality: the station with no neighbour last.
    const std::string index = read_file(dir / "whole-report" / "index.html");
    EXPECT_GT(index.find("Lonely"), index.find("West 1"));
    EXPECT_NE(index.find("RAINEX network report"), std::string::npos);
}

TEST(NetworkCommand, Faults) {
    ScratchFolder dir;
    dir.write("bad.csv", "station,year,month,value\nA,1950,13,10\n");
    dir.write("net.csv", network_csv(two_clusters(), 0.1, 1));
    // A station with no value, as import refuses it; the other's record starts at its first
    // value, not at the padded rows before it.
    dir.write("empty.csv", "date,Dry Gill,Wet Gill\n1948-01,,\n1949-12,NA,\n1950-01,NA,12\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const std::string bad = (dir / "bad.csv").string(), net = (dir / "net.csv").string();
    const std::string out = (dir / "out").string();
    const std::vector<Case> cases = {
        {{"network", bad, "--out", out}, 1, "bad.csv, line 2"},
        {{"network", (dir / "empty.csv").string(), "--out", out},
         1,
         "the station \"Dry Gill\" has no value (every month empty or NA); leave it out or give "
         "its values; nothing was written.\n"},
        {{"network", net, "--shard", "4/3", "--out", out}, 2, "--shard"},
        {{"network", net, "--shard", "1/3"}, 2, "needs --out"},
        {{"network", net, "--shard", "1/3", "--out", out, "--csv", "x.csv"}, 2, "network-merge"},
        {{"network", net, "--neighbours", "10"}, 2, "--neighbours"},
        {{"network", net, "--significance", "0"}, 2, "above 0 and at most 1"},
        {{"network", net, "--level", "1"}, 2, "no logs"},
        {{"network", net, "--out", out, "--csv", net}, 1, "would replace"},
        {{"network-merge", dir.path().string()}, 1, "No network-shard"},
        {{"network-merge", out}, 1, "cannot be read"},
    };
    for (const Case& c : cases) {
        const CommandResult r = call_rainex(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1] << " " << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("written.; nothing"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "out" / "EAST0.PAT"));
    dir.write("padded.csv", "date,Wet Gill\n1948-01,\n1949-12,NA\n1950-01,12\n1951-03,7\n");
    const network::Network padded = network::read_network({(dir / "padded.csv").string()});
    ASSERT_EQ(padded.size(), 1u);
    EXPECT_EQ(padded.stations[0].first, 1950);
    EXPECT_EQ(padded.stations[0].last, 1951);
    // Stations whose data file names would be the same get names of their own.
    dir.write("same.csv", network_csv({{"Llanfair One", 0, 1951, 1990},
                                       {"Llanfair-Two", 0, 1951, 1990},
                                       {"LLANFAIR.", 0, 1951, 1990}},
                                      0.1, 2));
    const network::Network n = network::read_network({(dir / "same.csv").string()});
    EXPECT_EQ(n.stations[0].data_file, "LLANFAIR.DAT");
    EXPECT_EQ(n.stations[1].data_file, "LLANFAI2.DAT");
    EXPECT_EQ(n.stations[2].data_file, "LLANFAI3.DAT");
}

}  // namespace
}  // namespace rainex
