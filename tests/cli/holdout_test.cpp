// The built-in hold-out of `run` and `batch` and the one name of each gauge: the hold-out ranks
// the gauges as their hidden values' errors do where the leave-one-out figure flatters, the same
// seed gives the same figures (validate's with the same settings), --no-holdout leaves "-", and a
// station name from column 41 of the gauge list names the gauge in every output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/run_holdout.h"
#include "driver/reader.h"
#include "tests/support/command_line_call.h"
#include "tests/support/scratch_folder.h"

namespace rainex::cli {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

fs::path copy_group(const std::string& name, const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy(fs::path(RAINEX_TEST_DATA) / name, folder, fs::copy_options::recursive);
    return folder;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each row of a CSV as its fields by the header's names; quoted fields as RFC 4180 writes them
// (a name may hold a comma).
std::vector<std::map<std::string, std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> lines(1);
    std::string field;
    bool quoted = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (quoted) {
            if (c == '"' && k + 1 < text.size() && text[k + 1] == '"') {
                field += '"';
                ++k;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            lines.back().push_back(field);
            field.clear();
        } else if (c == '\n') {
            lines.back().push_back(field);
            field.clear();
            lines.emplace_back();
        } else if (c != '\r') {
            field += c;
        }
    }
    std::vector<std::map<std::string, std::string>> rows;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        if (lines[n].empty()) continue;
        EXPECT_EQ(lines[n].size(), lines[0].size());
        std::map<std::string, std::string> row;
        for (std::size_t k = 0; k < lines[0].size() && k < lines[n].size(); ++k)
            row[lines[0][k]] = lines[n][k];
        rows.push_back(row);
    }
    return rows;
}

// The gauges' names ordered by a figure, smallest first.
std::vector<std::string> ranked(std::map<std::string, double> figure) {
    std::vector<std::string> names;
    for (const auto& [name, v] : figure) names.push_back(name);
    std::sort(names.begin(), names.end(),
              [&](const std::string& a, const std::string& b) { return figure[a] < figure[b]; });
    return names;
}

// Per gauge over every season: the validate CSV's RMSE of the patched values.
std::map<std::string, double> validate_rmse(const fs::path& list,
                                            const std::vector<std::string>& more,
                                            const fs::path& csv) {
    std::vector<std::string> args{"validate", "-q", list.string(), "--csv", csv.string()};
    args.insert(args.end(), more.begin(), more.end());
    const CommandResult r = call_rainex(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, double> rmse;
    for (const auto& row : csv_rows(read(csv)))
        if (row.at("season") == "all" && row.at("neighbours") == "all" && row.at("gauge") != "all")
            rmse[row.at("gauge")] = std::stod(row.at("rmse"));
    return rmse;
}

// NORTH is observed throughout while EAST and WEST are observed in a fifth of their months: their
// other months are estimated from NORTH and SOUTH, so that NORTH's final regression on them fits
// its own values again. Its leave-one-out RMSE is the smallest of the four by far; hiding its
// values shows it is not the best estimated gauge.
TEST(Holdout, RanksTheGaugesAsTheirHiddenValuesDoWhereTheLeaveOneOutFlatters) {
    const testing::ScratchFolder dir;
    const fs::path group = copy_group("flatter", dir.path() / "flatter");
    const CommandResult r = call_rainex({"run", "-q", (group / "GAUGES.LST").string(), "--label",
                                         "x", "--json", (dir.path() / "r.json").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json j = Json::parse(read(dir.path() / "r.json"));
    std::map<std::string, double> loo, holdout;
    for (const Json& g : j["seasons"][0]["gauges"])
        loo[g["station"]] = g["skill"]["loo_rmse"].get<double>();
    for (const Json& g : j["gauges"]) holdout[g["station"]] = g["holdout"]["rmse"].get<double>();
    EXPECT_EQ(ranked(loo).front(), "NORTH.DAT");

    // The truth: many masks of another seed.
    const auto truth = validate_rmse(group / "GAUGES.LST", {"--repeats", "40", "--seed", "7"},
                                     dir.path() / "v.csv");
    // The hold-out ranks as the truth does where the truth is clear: EAST best, SOUTH worst and
    // NORTH behind EAST (NORTH and WEST lie within a few per cent of each other).
    const std::vector<std::string> by_holdout = ranked(holdout), by_truth = ranked(truth);
    EXPECT_EQ(by_truth.front(), "EAST.DAT");
    EXPECT_EQ(by_truth.back(), "SOUTH.DAT");
    EXPECT_EQ(by_holdout.front(), "EAST.DAT");
    EXPECT_EQ(by_holdout.back(), "SOUTH.DAT");
    EXPECT_GT(holdout.at("NORTH.DAT"), holdout.at("EAST.DAT"));
    for (const auto& [name, v] : holdout) EXPECT_NEAR(v / truth.at(name), 1.0, 0.2) << name;
}

TEST(Holdout, TheSameSeedGivesTheSameFiguresAsValidateWithItsSettings) {
    const testing::ScratchFolder dir;
    const fs::path group = copy_group("flatter", dir.path() / "flatter");
    std::vector<Json> runs;
    std::vector<std::string> summaries;
    for (const char* name : {"a.json", "b.json"}) {
        const CommandResult r =
            call_rainex({"run", "-q", (group / "GAUGES.LST").string(), "--label", "x", "--json",
                         (dir.path() / name).string()});
        ASSERT_EQ(r.status, 0) << r.err;
        runs.push_back(Json::parse(read(dir.path() / name)));
        summaries.push_back(r.out);
    }
    EXPECT_EQ(summaries[0], summaries[1]);
    EXPECT_EQ(runs[0]["holdout"], runs[1]["holdout"]);
    EXPECT_EQ(runs[0]["gauges"], runs[1]["gauges"]);
    // Few observed months of EAST and WEST: the most repeats.
    ASSERT_EQ(runs[0]["holdout"]["repeats"], 16);
    EXPECT_EQ(runs[0]["holdout"]["share"], 0.1);
    EXPECT_EQ(runs[0]["holdout"]["seed"], 1);
    // Each gauge-season's figure stands beside the gauge's own in its season.
    for (const Json& g : runs[0]["seasons"][0]["gauges"]) {
        EXPECT_GT(g["holdout"]["n"].get<int>(), 0);
        EXPECT_GE(g["holdout"]["cover"].get<double>(), 0.5);
        EXPECT_LE(g["holdout"]["cover"].get<double>(), 1.0);
    }
    // What validate shows with the hold-out's settings.
    const auto same = validate_rmse(group / "GAUGES.LST", {"--repeats", "16", "--seed", "1"},
                                    dir.path() / "v.csv");
    for (const Json& g : runs[0]["gauges"])
        EXPECT_NEAR(g["holdout"]["rmse"].get<double>(), same.at(g["station"]), 1e-3)
            << g["station"];
}

TEST(Holdout, NoHoldoutLeavesEveryFigureADash) {
    const testing::ScratchFolder dir;
    const fs::path group = copy_group("flatter", dir.path() / "flatter");
    const CommandResult r = call_rainex(
        {"run", "-q", (group / "GAUGES.LST").string(), "--label", "x", "--no-holdout", "--json",
         (dir.path() / "r.json").string(), "--report", (dir.path() / "r.html").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("     1       480         0         0              0                  -"
                         "                 -      -  NORTH.DAT\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(" Hold-out not formed"), std::string::npos) << r.out;
    const Json j = Json::parse(read(dir.path() / "r.json"));
    EXPECT_TRUE(j["holdout"].is_null());
    for (const Json& g : j["gauges"]) EXPECT_TRUE(g["holdout"].is_null());
    for (const Json& g : j["seasons"][0]["gauges"]) {
        EXPECT_TRUE(g["holdout"].is_null());
        EXPECT_TRUE(g["skill"]["loo_rmse"].is_number());  // the leave-one-out stays, by its name
    }
    const std::string page = read(dir.path() / "r.html");
    EXPECT_NE(page.find("<th class=\"t\">hold-out</th><td class=\"t\">not formed</td>"),
              std::string::npos);
    EXPECT_EQ(page.find("hold-out RMSE 1"), std::string::npos);

    const CommandResult b =
        call_rainex({"batch", "-q", group.string(), "--label", "x", "--no-holdout"});
    ASSERT_EQ(b.status, 0) << b.err << b.out;
    EXPECT_NE(b.out.find("                     -      -"), std::string::npos) << b.out;
}

// As many repeats as give the gauge with the fewest observed months about 800 hidden values, from
// 4 to 16.
TEST(Holdout, RepeatsFollowTheFewestObservedMonths) {
    EXPECT_EQ(holdout_repeats(100), 16);
    EXPECT_EQ(holdout_repeats(0), 16);
    EXPECT_EQ(holdout_repeats(800), 10);
    EXPECT_EQ(holdout_repeats(1143), 7);
    EXPECT_EQ(holdout_repeats(2400), 4);
    EXPECT_EQ(holdout_repeats(24000), 4);
}

TEST(StationNames, ColumnsFortyOneOnNameTheGaugeElseItsDataFileName) {
    const std::string file = "BETA.DAT" + std::string(32, ' ');
    EXPECT_EQ(station_name(file), "BETA.DAT");
    EXPECT_EQ(station_name("  BETA.DAT  "), "BETA.DAT");
    EXPECT_EQ(station_name(file + "  Beta Hill, upper  \r"), "Beta Hill, upper");
    EXPECT_EQ(station_name(file + "M\xfcnster"), "M\xc3\xbcnster");  // Latin-1 read as such
    EXPECT_EQ(station_name(file + std::string(300, 'x')), std::string(kMaxStationName, 'x'));
    EXPECT_EQ(station_name(""), "");
}

// BETA's gauge list line carries a long station name: every output that is not fixed-width
// names BETA by it.
TEST(StationNames, ALongStationNameNamesTheGaugeInEveryOutput) {
    const testing::ScratchFolder dir;
    const fs::path group = copy_group("alpha", dir.path() / "alpha");
    const std::string name = "Beta Reservoir, upper dam & spillway <no. 2> at Llyn Br\xc3\xa2n";
    {
        std::ofstream list(group / "GAUGES.LST", std::ios::trunc);
        list << "2 1\n2\n1 2\nALPHA.DAT\n"
             << "BETA.DAT" << std::string(32, ' ') << name << "\n";
    }
    const fs::path list = group / "GAUGES.LST";
    const CommandResult r = call_rainex(
        {"run", list.string(), "--label", "x", "--csv", (dir.path() / "r.csv").string(), "--json",
         (dir.path() / "r.json").string(), "--report", (dir.path() / "r.html").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("%  " + name + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("%  ALPHA.DAT\n"), std::string::npos) << r.out;

    const auto rows = csv_rows(read(dir.path() / "r.csv"));
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        EXPECT_EQ(row.at("group"), list.string());
        EXPECT_EQ(row.at("station"), row.at("data_file") == "BETA.DAT" ? name : "ALPHA.DAT");
    }
    const Json j = Json::parse(read(dir.path() / "r.json"));
    EXPECT_EQ(j["gauges"][1]["station"], name);
    EXPECT_EQ(j["seasons"][0]["gauges"][1]["station"], name);
    const std::string page = read(dir.path() / "r.html");
    const std::string escaped =
        "Beta Reservoir, upper dam &amp; spillway &lt;no. 2&gt; at Llyn Br\xc3\xa2n";
    EXPECT_NE(page.find("<td class=\"t\">" + escaped + "</td>"), std::string::npos);
    EXPECT_NE(page.find("Gauge 2: " + escaped + "</h2>"), std::string::npos);

    const CommandResult v = call_rainex(
        {"validate", list.string(), "--fraction", "0.5", "--csv", (dir.path() / "v.csv").string()});
    ASSERT_EQ(v.status, 0) << v.err;
    EXPECT_NE(v.out.find("\n " + name + "      1   all"), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("\n ALPHA.DAT" + std::string(name.size() - 10 - 1, ' ')),
              std::string::npos)
        << v.out;
    bool named = false;
    for (const auto& row : csv_rows(read(dir.path() / "v.csv")))
        named = named || row.at("gauge") == name;
    EXPECT_TRUE(named);

    const CommandResult b =
        call_rainex({"batch", "-q", group.string(), "--label", "x", "--csv",
                     (dir.path() / "b.csv").string(), "--json", (dir.path() / "b.json").string()});
    ASSERT_EQ(b.status, 0) << b.err << b.out;
    const Json bj = Json::parse(read(dir.path() / "b.json"));
    EXPECT_EQ(bj["groups"][0]["gauges"][1]["station"], name);
    bool in_batch_csv = false;
    for (const auto& row : csv_rows(read(dir.path() / "b.csv")))
        in_batch_csv = in_batch_csv || row.at("station") == name;
    EXPECT_TRUE(in_batch_csv);
    // The batch table names the group's worst gauge by its name.
    EXPECT_TRUE(b.out.find("(" + name + ")") != std::string::npos ||
                b.out.find("(ALPHA.DAT)") != std::string::npos)
        << b.out;
}

}  // namespace
}  // namespace rainex::cli
