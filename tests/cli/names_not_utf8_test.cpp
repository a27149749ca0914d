// Names that are not UTF-8 (a gauge list, its data files and a label written in Latin-1): every
// command ends by itself, and its CSV, JSON and report are valid UTF-8 that says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "io/utf8.h"
#include "tests/support/command_line_call.h"
#include "tests/support/scratch_folder.h"

namespace rainex::cli {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// The small test group with its data files named in Latin-1 ("ÅLPHA.DAT", "BÉTA.DAT"), in a
// folder whose name is Latin-1 too.
fs::path latin1_group(const fs::path& dir) {
    const fs::path folder = dir / "gr\xF8n";
    fs::create_directories(folder);
    const fs::path alpha = fs::path(RAINEX_TEST_DATA) / "alpha";
    fs::copy_file(alpha / "ALPHA.DAT", folder / "\xC5LPHA.DAT");
    fs::copy_file(alpha / "BETA.DAT", folder / "B\xC9TA.DAT");
    write(folder / "GAUGES.LST", "2 1\n2\n1 2\n\xC5LPHA.DAT\nB\xC9TA.DAT\n");
    return folder / "GAUGES.LST";
}

void expect_utf8_csv(const fs::path& p) {
    const std::string text = read(p);
    EXPECT_FALSE(text.empty()) << p;
    EXPECT_TRUE(utf8_valid(text)) << p;
}

// Parses the JSON as a strict reader does, and finds the Latin-1 names read as meant.
nlohmann::json expect_utf8_json(const fs::path& p) {
    const std::string text = read(p);
    EXPECT_TRUE(utf8_valid(text)) << p;
    nlohmann::json doc;
    EXPECT_NO_THROW(doc = nlohmann::json::parse(text)) << p;
    EXPECT_NO_THROW((void)doc.dump()) << p;
    return doc;
}

TEST(NamesNotUtf8, RunBatchAndValidateEndWithValidUtf8Outputs) {
    const testing::ScratchFolder dir;
    const fs::path list = latin1_group(dir.path());
    const std::string label = "r\xE9sum\xE9 \x80";  // Latin-1 and a Windows-1252 euro sign
    const fs::path csv = dir.path() / "run.csv", json = dir.path() / "run.json",
                   page = dir.path() / "run.html";

    const CommandResult run =
        call_rainex({"run", list.string(), "--label", label, "--csv", csv.string(), "--json",
                     json.string(), "--report", page.string()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    expect_utf8_csv(csv);
    EXPECT_NE(read(csv).find(",\xC3\x85LPHA,"), std::string::npos);
    const nlohmann::json account = expect_utf8_json(json);
    EXPECT_EQ(account["settings"]["label"], "r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(account["gauges"][1]["gauge"], "B\xC3\x89TA");
    EXPECT_TRUE(account.contains("text_note"));
    EXPECT_TRUE(utf8_valid(read(page)));
    EXPECT_NE(read(page).find("r\xC3\xA9sum\xC3\xA9"), std::string::npos);

    // A batch of the group and of a group that fails on a name that is not UTF-8.
    const fs::path broken = dir.path() / "br\xF6ken";
    fs::create_directories(broken);
    write(broken / "GAUGES.LST", "1 1\n1\n1\nN\xD6PE.DAT\n");
    const fs::path bcsv = dir.path() / "batch.csv", bjson = dir.path() / "batch.json";
    const CommandResult batch =
        call_rainex({"batch", list.string(), broken.string(), "--label", label, "--csv",
                     bcsv.string(), "--json", bjson.string()});
    EXPECT_EQ(batch.status, 1) << batch.out << batch.err;
    expect_utf8_csv(bcsv);
    const nlohmann::json doc = expect_utf8_json(bjson);
    ASSERT_EQ(doc["groups"].size(), 2u);
    EXPECT_EQ(doc["groups"][0]["gauges"][0]["gauge"], "\xC3\x85LPHA");
    EXPECT_EQ(doc["groups"][1]["exit_status"], 1);
    EXPECT_TRUE(doc["groups"][1].contains("text_note"));

    const fs::path vcsv = dir.path() / "validate.csv";
    const CommandResult validate =
        call_rainex({"validate", list.string(), "--repeats", "1", "--csv", vcsv.string()});
    EXPECT_EQ(validate.status, 0) << validate.out << validate.err;
    expect_utf8_csv(vcsv);
}

}  // namespace
}  // namespace rainex::cli
