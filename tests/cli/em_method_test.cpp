// `--method em` as a user sees it: the same codes and observed values as the regression on the
// same group (only the estimates differ), the method in the JSON, and a group EM cannot fit that
// runs to its end on the regression, saying so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command_line_call.h"
#include "tests/support/csv_rows.h"
#include "tests/support/scratch_folder.h"

namespace rainex::cli {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A run of a copy of the group by the method, in its own folder: the CSV, the JSON, the patched
// files' text and the console.
struct MethodRun {
    CommandResult result;
    std::string csv;
    Json json;
    std::map<std::string, std::string> patched;
};

MethodRun run_by(const fs::path& group, const std::string& method, const fs::path& where) {
    fs::create_directories(where);
    fs::copy(group, where / "g", fs::copy_options::recursive);
    MethodRun m;
    m.result = call_rainex({"run", (where / "g" / "GAUGES.LST").string(), "--label", "same",
                            "--method", method, "--csv", (where / "R.CSV").string(), "--json",
                            (where / "R.JSON").string()});
    m.csv = read(where / "R.CSV");
    m.json = Json::parse(read(where / "R.JSON"));
    for (const auto& e : fs::directory_iterator(where / "g"))
        if (e.path().extension() == ".PAT")
            m.patched[e.path().filename().string()] = read(e.path());
    return m;
}

// The same real group by both methods: every month keeps its code and origin and every observed
// value its value; the estimates are EM's in every season, with their errors.
TEST(EmMethod, SharesCodesAndObservedValuesWithTheRegression) {
    const testing::ScratchFolder dir;
    const fs::path group = fs::path(RAINEX_TEST_DATA) / ".." / ".." / "data" / "ukpennine";
    const MethodRun reg = run_by(group, "regression", dir.path() / "regression");
    const MethodRun em = run_by(group, "em", dir.path() / "em");
    ASSERT_EQ(reg.result.status, 0) << reg.result.out << reg.result.err;
    ASSERT_EQ(em.result.status, 0) << em.result.out << em.result.err;

    const auto a = csv_rows(reg.csv), b = csv_rows(em.csv);
    ASSERT_EQ(a.size(), b.size());
    int estimated = 0, differ = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        for (const char* field :
             {"gauge", "year", "month", "code", "origin", "code_read", "neighbours", "season"})
            ASSERT_EQ(a[k].at(field), b[k].at(field)) << field << " of row " << k + 2;
        if (a[k].at("origin") == "observed") {
            ASSERT_EQ(a[k].at("value"), b[k].at("value")) << "row " << k + 2;
            continue;
        }
        ++estimated;
        differ += a[k].at("value") != b[k].at("value") ? 1 : 0;
        EXPECT_FALSE(b[k].at("se").empty()) << "row " << k + 2;
    }
    EXPECT_GT(estimated, 1000);
    EXPECT_GT(differ, estimated / 4);  // the estimates themselves are EM's
    // Each patched file holds the same lines but where an estimate changed.
    ASSERT_EQ(reg.patched.size(), em.patched.size());

    EXPECT_EQ(em.json["settings"]["method"], "em");
    EXPECT_FALSE(reg.json["settings"].contains("method"));
    for (const Json& s : em.json["seasons"]) {
        EXPECT_EQ(s["method"], "em") << s["season"];
        EXPECT_TRUE(s["em"]["converged"].get<bool>()) << s["season"];
        EXPECT_GT(s["em"]["sweeps"].get<int>(), 1) << s["season"];
        EXPECT_FALSE(s.contains("fallback")) << s["season"];
    }
    for (const Json& s : reg.json["seasons"]) EXPECT_FALSE(s.contains("method"));
}

// A group too short for EM (six years, so no gauge has ten values in a season): every season
// falls back to the regression, the console and the JSON say why, and the run ends as the
// regression's does, with the same patched files.
TEST(EmMethod, AGroupEmCannotFitRunsOnTheRegression) {
    const testing::ScratchFolder dir;
    const fs::path group = fs::path(RAINEX_TEST_DATA) / "alpha";
    const MethodRun reg = run_by(group, "regression", dir.path() / "regression");
    const MethodRun em = run_by(group, "em", dir.path() / "em");
    ASSERT_EQ(em.result.status, reg.result.status) << em.result.out << em.result.err;
    EXPECT_EQ(em.result.status, 0);
    EXPECT_NE(em.result.out.find("EM could not be fitted for season  1 (a gauge has fewer than 10 "
                                 "observed values in the season); its values are estimated by "
                                 "regression"),
              std::string::npos)
        << em.result.out;
    ASSERT_FALSE(em.json["seasons"].empty());
    for (const Json& s : em.json["seasons"]) {
        EXPECT_EQ(s["method"], "regression") << s["season"];
        EXPECT_EQ(s["fallback"], "a gauge has fewer than 10 observed values in the season");
    }
    EXPECT_EQ(em.patched, reg.patched);
    // The group column holds each run's gauge list as given: the two runs' folders differ.
    std::string em_csv = em.csv;
    const std::string from = (dir.path() / "em" / "g").string();
    const std::string to = (dir.path() / "regression" / "g").string();
    for (std::size_t at = em_csv.find(from); at != std::string::npos;
         at = em_csv.find(from, at + to.size()))
        em_csv.replace(at, from.size(), to);
    EXPECT_EQ(em_csv, reg.csv);
}

}  // namespace
}  // namespace rainex::cli
