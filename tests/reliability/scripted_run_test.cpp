// Scripted runs against the dialogue, over generated gauge groups at every level: `rainex run`
// started from another folder, with options for the dialogue's answers, must write the same
// console output (less the questions, and up to the summary per gauge that ends a finished run),
// the same logs and the same patched files, byte for byte, and end with the same status. A batch
// of groups on several workers must leave each group exactly what a run of that group alone
// leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/command_line.h"
#include "generated_runs.h"
#include "run_folder.h"
#include "tests/support/command_line_call.h"

namespace rainex::reliability {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBannerLines = 21;  // three empty lines, the box of 17, one empty line

struct Answers {
    int level = 0;
    std::string label;
    int first = 0, last = 0;  // the period to patch, when first is not 0
};

std::string dialogue_answers(const Answers& a) {
    std::string text = "GAUGES.LST\n" + a.label + "\n" + std::to_string(a.level) + "\n";
    if (a.level >= 1) text += "P.LOG\n";
    if (a.level >= 2) text += "Q.LOG\n";
    if (a.first != 0)
        text += "y\n" + std::to_string(a.first) + "\n" + std::to_string(a.last) + "\n";
    else
        text += "n\n";
    return text;
}

void write_group(const fs::path& dir, const Generated& g) {
    fs::create_directories(dir);
    std::ofstream(dir / "GAUGES.LST", std::ios::binary) << g.list;
    for (const auto& [name, text] : g.files) std::ofstream(dir / name, std::ios::binary) << text;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The files of a folder, by name, with their contents.
std::map<std::string, std::string> files_of(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().filename().string()] = read_file(e.path());
    return files;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The console of a finished scripted run ends with its summary per gauge, which the dialogue
// never writes: an empty line, the heading, the column line and one line per gauge. Returns the
// lines before it, and whether it was there.
std::vector<std::string> without_summary(std::vector<std::string> lines, bool& found) {
    found = false;
    for (std::size_t k = lines.size(); k-- > 1;) {
        if (lines[k].starts_with(" Summary per gauge, months of ") && lines[k - 1].empty()) {
            found = k + 2 < lines.size() && lines[k + 1].starts_with(" gauge  observed");
            lines.resize(k - 1);
            break;
        }
    }
    return lines;
}

using Scripted = CommandResult;

Scripted command(const std::vector<std::string>& args) { return call_rainex(args); }

TEST(ScriptedRun, WritesWhatTheDialogueWritesAtEveryLevel) {
    std::mt19937 rng(20261214);
    const Kind kinds[] = {Kind::mixture,     Kind::single_gauge, Kind::wide_large,
                          Kind::empty_gauge, Kind::mixture,      Kind::negative};
    int compared = 0;
    for (int level = 0; level <= 4; ++level) {
        for (const Kind kind : kinds) {
            const Generated g = generate(kind, rng);
            Answers a;
            a.level = level;
            a.label = "scripted against the dialogue, level " + std::to_string(level);
            if (kind == Kind::mixture && rng() % 2 == 0) {
                a.first = 1900 + static_cast<int>(rng() % 150);
                a.last = a.first + static_cast<int>(rng() % 60);
            }
            SCOPED_TRACE(std::string(kind_name(kind)) + " at level " + std::to_string(level) +
                         "; gauge list:\n" + g.list);

            RunFolder dialogue;
            write_group(dialogue.path(), g);
            const Outcome asked = dialogue.run_here(dialogue_answers(a));

            // The scripted run is started from the test's own folder, not the group's.
            RunFolder scripted;
            const fs::path group = scripted / "group";
            write_group(group, g);
            std::vector<std::string> args = {"run",       (group / "GAUGES.LST").string(),
                                             "--level",   std::to_string(level),
                                             "--label",   a.label,
                                             "--printed", (group / "P.LOG").string(),
                                             "--plotted", (group / "Q.LOG").string()};
            if (a.first != 0) {
                args.push_back("--period");
                args.push_back(std::to_string(a.first) + "-" + std::to_string(a.last));
            }
            const Scripted given = command(args);

            EXPECT_EQ(given.status, asked.status);
            // The console: the banner, then the run's lines; the dialogue's questions between.
            // A run that stops writes the dialogue's last line, why, to standard error alone.
            const auto want = lines_of(asked.console);
            const bool finished = given.status == 0 || given.status == 3;
            EXPECT_EQ(given.err, finished ? "" : want.back() + "\n");
            bool summary = false;
            const auto got = without_summary(lines_of(given.out + given.err), summary);
            EXPECT_EQ(summary, given.status == 0 || given.status == 3);
            ASSERT_GT(got.size(), kBannerLines);
            ASSERT_GT(want.size(), got.size());
            for (std::size_t k = 0; k < kBannerLines; ++k) EXPECT_EQ(got[k], want[k]) << k;
            const std::size_t skipped = want.size() - got.size();
            for (std::size_t k = kBannerLines; k < got.size(); ++k)
                ASSERT_EQ(got[k], want[k + skipped]) << "console line " << k + 1;
            EXPECT_EQ(want[kBannerLines], " Enter the name of the file-names file");
            EXPECT_EQ(given.out.back(), '\n');
            // Every file, byte for byte.
            EXPECT_TRUE(files_of(group) == files_of(dialogue.path()))
                << "the files of the scripted run differ from the dialogue's";
            ++compared;
        }
    }
    std::printf("scripted runs compared with the dialogue: %d\n", compared);
}

TEST(Batch, EachGroupGetsWhatItsOwnRunGives) {
    std::mt19937 rng(777);
    RunFolder alone, together;
    std::vector<std::string> items;
    const int kGroups = 12;
    for (int n = 0; n < kGroups; ++n) {
        const Generated g = generate(n % 3 == 0 ? Kind::big : Kind::mixture, rng);
        const std::string name = "g" + std::to_string(n);
        write_group(alone / name, g);
        write_group(together / name, g);
        items.push_back((together / name).string());
    }
    // One group that stops: a data file is missing.
    std::ofstream(together / "g3" / "GAUGES.LST", std::ios::app) << "";
    fs::remove(together / "g3" / "GAUGE0.DAT");
    fs::remove(alone / "g3" / "GAUGE0.DAT");

    cli::RunOptions options;
    options.level = 2;
    const auto results = cli::run_batch(items, options, "batch label", 4);
    ASSERT_EQ(results.size(), items.size());
    for (int n = 0; n < kGroups; ++n) {
        const std::string name = "g" + std::to_string(n);
        SCOPED_TRACE(name);
        const cli::GroupResult one =
            cli::run_group((alone / name).string(), options, "batch label");
        const cli::GroupResult& r = results[static_cast<std::size_t>(n)];
        EXPECT_EQ(r.status, n == 3 ? 1 : 0) << r.message;
        EXPECT_EQ(r.status, one.status);
        EXPECT_EQ(r.message, one.message);
        EXPECT_EQ(r.seasons, one.seasons);
        EXPECT_EQ(r.infilled, one.infilled);
        EXPECT_EQ(r.extended, one.extended);
        EXPECT_EQ(r.not_estimated, one.not_estimated);
        EXPECT_TRUE(files_of(together / name) == files_of(alone / name))
            << "the group's files differ from those of its own run";
    }
    EXPECT_EQ(cli::batch_status(results), 1);
}

}  // namespace
}  // namespace rainex::reliability
