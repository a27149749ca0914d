// What a batch writes beside its table: one CSV and one JSON holding what each group's own run
// would write, a report page per group that ran to its end and an index linking them, a group
// that fails stopping nothing; and an output that would replace a file of a group stopping the
// batch before any group runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "tests/support/command_line_call.h"
#include "tests/support/scratch_folder.h"

namespace rainex::cli {
namespace {

namespace fs = std::filesystem;

using Result = CommandResult;

Result rainex(const std::vector<std::string>& args) { return call_rainex(args); }

// A copy of the small test group in folder (made with its parents).
void copy_group(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy(fs::path(RAINEX_TEST_DATA) / "alpha", folder, fs::copy_options::recursive);
}

void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The broken group: its gauge list names a data file that does not exist.
void broken_group(const fs::path& folder) {
    fs::create_directories(folder);
    write(folder / "GAUGES.LST", "1 1\n1\n1\nNOPE.DAT\n");
}

TEST(BatchOutputs, EachGroupHasWhatItsOwnRunWritesAndAFailedGroupStopsNothing) {
    const testing::ScratchFolder dir;
    const fs::path north = dir.path() / "north" / "pen", south = dir.path() / "south" / "pen",
                   broken = dir.path() / "broken";
    copy_group(north);
    copy_group(south);
    broken_group(broken);
    // South's gauge list is given as a file, north's and the broken one's as folders.
    const std::vector<std::string> items{north.string(), (south / "GAUGES.LST").string(),
                                         broken.string()};
    std::vector<std::string> args{"batch"};
    args.insert(args.end(), items.begin(), items.end());
    for (const char* a : {"--jobs", "3", "--level", "1", "--label", "batch outputs"})
        args.push_back(a);
    const fs::path csv = dir.path() / "all.csv", json = dir.path() / "all.json",
                   pages = dir.path() / "pages";
    for (const std::string& a : {std::string("--csv"), csv.string(), std::string("--json"),
                                 json.string(), std::string("--report"), pages.string()})
        args.push_back(a);
    const Result batch = rainex(args);
    EXPECT_EQ(batch.status, 1) << batch.out;

    // Each group's own run, for comparison (it writes the same logs and patched files again).
    std::string rows =
        "group,gauge,data_file,year,month,value,estimate,se,code,origin,code_read,"
        "neighbours,season,se_note,station\r\n";
    std::vector<nlohmann::json> accounts;
    for (std::size_t k = 0; k < 2; ++k) {
        const fs::path list = k == 0 ? north / "GAUGES.LST" : south / "GAUGES.LST";
        const Result run = rainex({"run", list.string(), "--level", "1", "--label", "batch outputs",
                                   "--csv", (dir.path() / "one.csv").string(), "--json",
                                   (dir.path() / "one.json").string()});
        ASSERT_EQ(run.status, 0) << run.out;
        // Each CSV names its group as it was given: the run its gauge list, the batch its item.
        std::istringstream lines(read(dir.path() / "one.csv"));
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line)) rows += items[k] + line.substr(line.find(',')) + "\n";
        nlohmann::json account = nlohmann::json::parse(read(dir.path() / "one.json"));
        account["group"] = items[k];
        accounts.push_back(account);
    }
    EXPECT_EQ(read(csv), rows);

    const nlohmann::json doc = nlohmann::json::parse(read(json));
    ASSERT_EQ(doc["groups"].size(), 3u);
    EXPECT_EQ(doc["groups"][0], accounts[0]);
    EXPECT_EQ(doc["groups"][1], accounts[1]);
    EXPECT_EQ(doc["groups"][2]["group"], items[2]);
    EXPECT_EQ(doc["groups"][2]["exit_status"], 1);
    EXPECT_EQ(doc["groups"][2]["message"], "CANNOT FIND THAT DATA FILE - TRY AGAIN");
    EXPECT_EQ(doc["exit_status"], 1);

    // A page for each group that ran to its end, named by its folders; none for the broken one.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(pages)) files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"index.html", "north-pen.html", "south-pen.html"}));
    EXPECT_NE(read(pages / "north-pen.html").find("There you go!"), std::string::npos);
    const std::string index = read(pages / "index.html");
    EXPECT_NE(index.find("<a href=\"north-pen.html\">" + items[0] + "</a>"), std::string::npos);
    EXPECT_NE(index.find("<a href=\"south-pen.html\">" + items[1] + "</a>"), std::string::npos);
    EXPECT_NE(index.find("<td class=\"t\">" + items[2] + "</td><td class=\"status-1\">1</td>"),
              std::string::npos);
    EXPECT_NE(index.find("CANNOT FIND THAT DATA FILE - TRY AGAIN<br><span class=\"missing\">"
                         "missing data file: NOPE.DAT</span>"),
              std::string::npos);
    // Nothing is left under a temporary name.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST(BatchOutputs, AnOutputThatWouldReplaceAFileOfAGroupStopsTheBatchBeforeAnyRun) {
    struct Case {
        const char* what;
        std::vector<std::string> options;  // "G" stands for the group's folder
        const char* says;
    } cases[] = {
        {"CSV on a data file", {"--csv", "G/ALPHA.DAT"}, "the data file \"ALPHA.DAT\""},
        {"JSON on the gauge list", {"--json", "G/GAUGES.LST"}, "the gauge list"},
        {"CSV on a patched file", {"--csv", "G/BETA.PAT"}, "the patched file \"BETA.PAT\""},
        {"JSON on the console file", {"--json", "G/GAUGES-CONSOLE.LOG"}, "the console file"},
        {"CSV on the printed log",
         {"--csv", "G/GAUGES-PRINTED.LOG", "--level", "1"},
         "the printed-output log"},
        {"CSV and JSON one file", {"--csv", "G/x.out", "--json", "G/x.out"}, "the CSV file"},
        {"CSV on the index page", {"--csv", "G/r/index.html", "--report", "G/r"}, "the CSV file"},
        {"a page on another group's data file", {"--report", "G/.."}, "the data file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::ScratchFolder dir;
        const fs::path group = dir.path() / "g", other = dir.path() / "h";
        copy_group(group);
        copy_group(other);
        // The second group reads ../g.html, where the page of the first would go in "G/..".
        write(dir.path() / "g.html", "2 1\n");
        write(other / "GAUGES.LST", "2 1\n2\n1 2\nALPHA.DAT\n../g.html\n");
        std::vector<std::string> args{"batch", group.string(), other.string()};
        for (std::string o : c.options) {
            if (o.rfind("G/", 0) == 0) o = (group / o.substr(2)).string();
            args.push_back(o);
        }
        const std::string before = read(group / "ALPHA.DAT"), page = read(dir.path() / "g.html");
        const Result r = rainex(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(" would replace " + std::string(c.says)), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("; no group was run."), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(group / "GAUGES-CONSOLE.LOG"));
        EXPECT_EQ(read(group / "ALPHA.DAT"), before);
        EXPECT_EQ(read(dir.path() / "g.html"), page);
    }
}

TEST(BatchOutputs, AnExportThatCannotBeMadeStopsTheBatchBeforeAnyRun) {
    const testing::ScratchFolder dir;
    copy_group(dir.path() / "g");
    const Result r = rainex({"batch", (dir.path() / "g").string(), "--json",
                             (dir.path() / "no" / "such" / "folder.json").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cannot be created"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "g" / "GAUGES-CONSOLE.LOG"));
}

}  // namespace
}  // namespace rainex::cli
