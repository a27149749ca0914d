// What the commands show a user, read back from the files and statuses they leave: the JSON's
// flags at every level and option and the files they speak of, the years of months not
// estimated, a period of one year, the validation's share, and the number of batch workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch.h"
#include "tests/support/command_line_call.h"
#include "tests/support/csv_rows.h"
#include "tests/support/scratch_folder.h"

namespace rainex::cli {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A copy of a test group (tests/cli/data/NAME) in folder.
void copy_group(const std::string& name, const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy(fs::path(RAINEX_TEST_DATA) / name, folder, fs::copy_options::recursive);
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> patched_files_in(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::is_directory(folder)) return names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".PAT") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each estimated row of a results CSV has its estimate and its standard error.
void expect_errors_in_csv(const std::string& text, const std::string& what) {
    int estimated = 0;
    for (const auto& row : csv_rows(text)) {
        if (row.at("origin") != "infilled" && row.at("origin") != "extended") continue;
        ++estimated;
        EXPECT_FALSE(row.at("estimate").empty()) << what;
        EXPECT_FALSE(row.at("se").empty())
            << what << " " << row.at("gauge") << " " << row.at("year") << "-" << row.at("month");
    }
    EXPECT_GT(estimated, 0) << what;
}

// At every level, with every output option: the patched files are made at levels 0 to 2 only,
// where --out puts them, and the JSON says so; the standard errors are formed for every output
// that shows them (the CSV's se column, the JSON's flag, the report's bands).
TEST(UserOutputs, FlagsAtEveryLevelAndOptionMatchWhatWasWritten) {
    struct Option {
        const char* name;
        bool csv, json, report, out;
    } options[] = {
        {"nothing", false, false, false, false},
        {"--csv", true, false, false, false},
        {"--json", false, true, false, false},
        {"--report", false, false, true, false},
        {"--csv --json --report", true, true, true, false},
        {"--json --out", false, true, false, true},
    };
    for (int level = 0; level <= 4; ++level) {
        for (const Option& o : options) {
            const std::string what = "level " + std::to_string(level) + ", " + o.name;
            const testing::ScratchFolder dir;
            const fs::path g = dir.path() / "g", out = dir.path() / "patched";
            copy_group("alpha", g);
            std::vector<std::string> args{"run",     (g / "GAUGES.LST").string(),
                                          "--level", std::to_string(level),
                                          "--label", "flags"};
            if (o.csv) args.insert(args.end(), {"--csv", (dir.path() / "R.CSV").string()});
            if (o.json) args.insert(args.end(), {"--json", (dir.path() / "R.JSON").string()});
            if (o.report) args.insert(args.end(), {"--report", (dir.path() / "R.html").string()});
            if (o.out) args.insert(args.end(), {"--out", out.string()});
            const CommandResult r = call_rainex(args);
            ASSERT_EQ(r.status, 0) << what << "\n" << r.out << r.err;

            const bool patched = level <= 2;
            const std::vector<std::string> made = patched_files_in(o.out ? out : g);
            const std::vector<std::string> none;
            const std::vector<std::string> both{"ALPHA.PAT", "BETA.PAT"};
            EXPECT_EQ(made, patched ? both : none) << what;
            if (o.out) {
                EXPECT_TRUE(patched_files_in(g).empty()) << what;
            }
            EXPECT_EQ(fs::exists(g / "GAUGES-PRINTED.LOG"), level >= 1) << what;
            EXPECT_EQ(fs::exists(g / "GAUGES-PLOTTED.LOG"), level >= 2) << what;

            EXPECT_EQ(fs::exists(dir.path() / "R.CSV"), o.csv) << what;
            EXPECT_EQ(fs::exists(dir.path() / "R.JSON"), o.json) << what;
            EXPECT_EQ(fs::exists(dir.path() / "R.html"), o.report) << what;
            if (o.json) {
                const Json j = Json::parse(read(dir.path() / "R.JSON"));
                EXPECT_EQ(j["settings"]["level"], level) << what;
                EXPECT_EQ(j["settings"]["patched_files"], patched) << what;
                EXPECT_EQ(j["settings"]["patched_folder"],
                          o.out ? Json(out.string()) : Json(nullptr))
                    << what;
                EXPECT_EQ(j["settings"]["printed_log"].is_null(), level < 1) << what;
                EXPECT_EQ(j["settings"]["plotted_log"].is_null(), level < 2) << what;
                EXPECT_EQ(j["standard_errors"], true) << what;
                EXPECT_EQ(j["exit_status"], 0) << what;
                // Each gauge with estimates has its residuals' SE.
                for (const Json& s : j["seasons"])
                    for (const Json& gauge : s["gauges"])
                        EXPECT_FALSE(gauge["se_residuals"].is_null()) << what;
            }
            if (o.csv) expect_errors_in_csv(read(dir.path() / "R.CSV"), what);
            if (o.report) {
                const std::string page = read(dir.path() / "R.html");
                EXPECT_NE(page.find("<path class=\"band\""), std::string::npos) << what;
            }
        }
    }
}

// A batch's JSON says the same of each group at every level, and its CSV has the errors.
TEST(UserOutputs, BatchFlagsAtEveryLevelMatchWhatWasWritten) {
    for (int level = 0; level <= 4; ++level) {
        const std::string what = "level " + std::to_string(level);
        const testing::ScratchFolder dir;
        copy_group("alpha", dir.path() / "a");
        copy_group("alpha", dir.path() / "b");
        const CommandResult r = call_rainex(
            {"batch", (dir.path() / "a").string(), (dir.path() / "b").string(), "--level",
             std::to_string(level), "--label", "flags", "--json", (dir.path() / "B.JSON").string(),
             "--csv", (dir.path() / "B.CSV").string()});
        ASSERT_EQ(r.status, 0) << what << "\n" << r.out << r.err;
        const Json j = Json::parse(read(dir.path() / "B.JSON"));
        ASSERT_EQ(j["groups"].size(), 2u) << what;
        for (const Json& g : j["groups"]) {
            EXPECT_EQ(g["settings"]["level"], level) << what;
            EXPECT_EQ(g["settings"]["patched_files"], level <= 2) << what;
            EXPECT_EQ(g["standard_errors"], true) << what;
        }
        for (const char* group : {"a", "b"})
            EXPECT_EQ(patched_files_in(dir.path() / group).size(), level <= 2 ? 2u : 0u) << what;
        expect_errors_in_csv(read(dir.path() / "B.CSV"), what);
    }
}

// A gauge no season can estimate (BETA has no July at all): the JSON lists the calendar years of
// its months not estimated, as the CSV rows give them, for the whole span and for a period.
TEST(UserOutputs, MonthsNotEstimatedAreListedByCalendarYear) {
    struct Case {
        std::vector<std::string> period;
        int first, last;
    } cases[] = {
        {{}, 2001, 2006},
        {{"--period", "2002-2004"}, 2002, 2004},
        {{"--period", "2005-2005"}, 2005, 2005},
    };
    for (const Case& c : cases) {
        const std::string what = c.period.empty() ? "whole span" : c.period[1];
        const testing::ScratchFolder dir;
        const fs::path g = dir.path() / "gap";
        copy_group("gap", g);
        std::vector<std::string> args{"run",    (g / "GAUGES.LST").string(),
                                      "--csv",  (dir.path() / "R.CSV").string(),
                                      "--json", (dir.path() / "R.JSON").string()};
        args.insert(args.end(), c.period.begin(), c.period.end());
        const CommandResult r = call_rainex(args);
        ASSERT_EQ(r.status, 3) << what << "\n" << r.out << r.err;

        std::vector<int> years;
        for (int y = c.first; y <= c.last; ++y) years.push_back(y);
        const Json j = Json::parse(read(dir.path() / "R.JSON"));
        EXPECT_EQ(j["settings"]["period"], Json({{"first", c.first}, {"last", c.last}})) << what;
        EXPECT_EQ(j["exit_status"], 3) << what;
        ASSERT_EQ(j["not_estimated"].size(), 1u) << what << j["not_estimated"].dump();
        const Json& ne = j["not_estimated"][0];
        EXPECT_EQ(ne["gauge"], "BETA") << what;
        EXPECT_EQ(ne["months"], static_cast<int>(years.size())) << what;
        EXPECT_EQ(ne["seasons"], Json({2})) << what;
        EXPECT_EQ(ne["years"], Json(years)) << what;

        std::vector<int> csv_years;
        int rows = 0;
        for (const auto& row : csv_rows(read(dir.path() / "R.CSV"))) {
            ++rows;
            const int year = std::stoi(row.at("year"));
            EXPECT_GE(year, c.first) << what;
            EXPECT_LE(year, c.last) << what;
            if (row.at("origin") != "not_estimated") continue;
            EXPECT_EQ(row.at("gauge"), "BETA") << what;
            EXPECT_EQ(row.at("month"), "7") << what;
            EXPECT_EQ(row.at("season"), "2") << what;
            csv_years.push_back(year);
        }
        EXPECT_EQ(rows, 2 * 12 * static_cast<int>(years.size())) << what;
        EXPECT_EQ(csv_years, years) << what;
    }
}

// A period of one year is a period: run, batch and validate take it.
TEST(UserOutputs, APeriodOfOneYearIsTakenByEveryCommand) {
    const testing::ScratchFolder dir;
    const fs::path g = dir.path() / "g";
    copy_group("alpha", g);
    const std::string list = (g / "GAUGES.LST").string();

    const CommandResult run =
        call_rainex({"run", list, "--period", "2003-2003", "--json",
                     (dir.path() / "R.JSON").string(), "--csv", (dir.path() / "R.CSV").string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const Json j = Json::parse(read(dir.path() / "R.JSON"));
    EXPECT_EQ(j["settings"]["period_asked"], Json({{"first", 2003}, {"last", 2003}}));
    EXPECT_EQ(j["settings"]["period"], Json({{"first", 2003}, {"last", 2003}}));
    const auto rows = csv_rows(read(dir.path() / "R.CSV"));
    EXPECT_EQ(rows.size(), 24u);
    for (const auto& row : rows) EXPECT_EQ(row.at("year"), "2003");
    // The patched file holds its head and the one year.
    const std::string patched = read(g / "ALPHA.PAT");
    EXPECT_NE(patched.find("ALPHA 2003 "), std::string::npos) << patched;
    EXPECT_EQ(patched.find("ALPHA 2002 "), std::string::npos) << patched;
    EXPECT_EQ(patched.find("ALPHA 2004 "), std::string::npos) << patched;

    const CommandResult batch = call_rainex({"batch", g.string(), "--period", "2003-2003"});
    EXPECT_EQ(batch.status, 0) << batch.out << batch.err;

    const CommandResult validate =
        call_rainex({"validate", list, "--period", "2003-2003", "--fraction", "0.5"});
    EXPECT_EQ(validate.status, 0) << validate.out << validate.err;
    EXPECT_NE(validate.out.find(list + ", 2003-2003:"), std::string::npos) << validate.out;

    // A period that ends before it starts is a usage error of each.
    for (const char* command : {"run", "batch", "validate"}) {
        const CommandResult r = call_rainex({command, list, "--period", "2004-2003"});
        EXPECT_EQ(r.status, 2) << command << "\n" << r.out << r.err;
    }
}

// The validation's period in its heading is the period asked, in calendar years.
TEST(UserOutputs, TheValidationHeadingGivesThePeriodValidated) {
    const testing::ScratchFolder dir;
    copy_group("alpha", dir.path() / "g");
    const std::string list = (dir.path() / "g" / "GAUGES.LST").string();
    struct Case {
        std::vector<std::string> period;
        std::string shown;
    } cases[] = {{{}, "2001-2006"}, {{"--period", "2002-2005"}, "2002-2005"}};
    for (const Case& c : cases) {
        std::vector<std::string> args{"validate", list, "--fraction", "0.5"};
        args.insert(args.end(), c.period.begin(), c.period.end());
        const CommandResult r = call_rainex(args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(list + ", " + c.shown + ":"), std::string::npos) << r.out;
    }
}

// The share hidden lies strictly between 0 and 1: anything else is a usage error (status 2,
// nothing on standard output), whatever the words of the message.
TEST(UserOutputs, ValidateTakesAShareAbove0AndBelow1Only) {
    const testing::ScratchFolder dir;
    copy_group("alpha", dir.path() / "g");
    const std::string list = (dir.path() / "g" / "GAUGES.LST").string();
    struct Case {
        const char* fraction;
        int status;
    } cases[] = {
        {"0", 2},   {"0.0", 2}, {"-0.1", 2}, {"1", 2},   {"1.0", 2},
        {"1.5", 2}, {"x", 2},   {"", 2},     {"0.5", 0}, {"0.999", 0},
    };
    for (const Case& c : cases) {
        const CommandResult r = call_rainex({"validate", list, "--fraction", c.fraction});
        EXPECT_EQ(r.status, c.status) << "--fraction \"" << c.fraction << "\"\n" << r.out << r.err;
        if (c.status == 2) {
            EXPECT_EQ(r.out, "") << c.fraction;
        }
    }
}

// --jobs N runs the groups on N workers (fewer when there are fewer groups), all at work at once:
// each worker, as it starts, waits until the number asked for have started, so that too few
// workers fail here rather than only run slower; too many are counted.
TEST(UserOutputs, BatchJobsMeansThatManyWorkers) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    struct Case {
        std::vector<std::string> jobs;
        std::size_t workers;
    } cases[] = {
        {{"--jobs", "1"}, 1},
        {{"--jobs", "2"}, 2},
        {{"--jobs", "3"}, 3},
        {{"--jobs", "9"}, 5},  // five groups
        {{}, std::min<std::size_t>(cores, 5)},
    };
    for (const Case& c : cases) {
        const std::string what = c.jobs.empty() ? "default" : c.jobs[1];
        const testing::ScratchFolder dir;
        std::vector<std::string> args{"batch"};
        for (int k = 1; k <= 5; ++k) {
            const fs::path g = dir.path() / ("g" + std::to_string(k));
            copy_group("alpha", g);
            args.push_back(g.string());
        }
        args.insert(args.end(), c.jobs.begin(), c.jobs.end());

        std::mutex mutex;
        std::condition_variable all_started;
        std::size_t started = 0;
        set_batch_worker_hook([&] {
            std::unique_lock<std::mutex> lock(mutex);
            ++started;
            all_started.notify_all();
            all_started.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return started >= c.workers; });
        });
        const CommandResult r = call_rainex(args);
        set_batch_worker_hook({});
        EXPECT_EQ(r.status, 0) << what << "\n" << r.out << r.err;
        EXPECT_EQ(started, c.workers) << what;
        EXPECT_NE(r.out.find(" 5 groups, 0 failed"), std::string::npos) << what << r.out;
    }
}

}  // namespace
}  // namespace rainex::cli
