// Every output of every command, through the real program in real folders: what stands in an
// output's place (a link to an input, a link elsewhere, a named pipe, a folder, a device) is
// never followed, written through, waited on or removed; an output pointed at an input is
// refused naming both, with nothing written; two items of a batch that would write the same
// patched files are refused before any group runs; and commands started together never leave a
// file, or a set of files, that mixes them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data_files.h"
#include "run_folder.h"

namespace rainex::reliability {
namespace {

namespace fs = std::filesystem;

// A folder G holding a group of two gauges, and a wide CSV of one station, ALPHA.csv.
void fixture(const RunFolder& f) {
    fs::create_directory(f / "G");
    f.write("G/GAUGES.LST", "2 1\n3\n12 1 2\nA.DAT\nB.DAT\n");
    f.write("G/A.DAT", observed_data_file("A", 1950, 1979, 1));
    f.write("G/B.DAT", observed_data_file("B", 1951, 1980, 2));
    f.write("ALPHA.csv",
            "year,jan,feb,mar,apr,may,jun,jul,aug,sep,oct,nov,dec\n"
            "1990,1,2,3,4,5,6,7,8,9,10,11,12\n1991,2,3,4,5,6,7,8,9,10,11,12,13\n");
}

struct Ran {
    int status = -1;
    std::string out, err;
};

// `rainex ARGS` in the folder, held to 30 seconds: a command that waits on a pipe comes back
// with status 124 instead of holding the tests.
Ran rainex_in(const RunFolder& f, const std::vector<std::string>& args) {
    std::string command = "cd '" + f.path().string() + "' && timeout 30 '" RAINEX_BINARY "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " < /dev/null > .out 2> .err";
    const int raw = std::system(command.c_str());
    Ran r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = f.read(".out");
    r.err = f.read(".err");
    fs::remove(f / ".out");
    fs::remove(f / ".err");
    return r;
}

// One output of one command: the command line, with "@" standing for the output's path, and
// the path itself (relative to the folder).
struct OutputCase {
    const char* name;
    std::vector<std::string> args;
    std::string path;
};

std::vector<OutputCase> every_output() {
    return {
        {"run --printed", {"run", "G/GAUGES.LST", "--level", "2", "--printed", "@"}, "OUT"},
        {"run --plotted", {"run", "G/GAUGES.LST", "--level", "2", "--plotted", "@"}, "OUT"},
        {"run default log", {"run", "G/GAUGES.LST", "--level", "1"}, "G/GAUGES-PRINTED.LOG"},
        {"run patched file", {"run", "G/GAUGES.LST"}, "G/A.PAT"},
        {"run --csv", {"run", "G/GAUGES.LST", "--csv", "@"}, "OUT"},
        {"run --json", {"run", "G/GAUGES.LST", "--json", "@"}, "OUT"},
        {"run --report", {"run", "G/GAUGES.LST", "--report", "@"}, "OUT"},
        {"batch console file", {"batch", "G"}, "G/GAUGES-CONSOLE.LOG"},
        {"batch log", {"batch", "G", "--level", "2"}, "G/GAUGES-PLOTTED.LOG"},
        {"batch patched file", {"batch", "G"}, "G/B.PAT"},
        {"batch --csv", {"batch", "G", "--csv", "@"}, "OUT"},
        {"batch --json", {"batch", "G", "--json", "@"}, "OUT"},
        {"batch --report index", {"batch", "G", "--report", "R"}, "R/index.html"},
        {"batch --report page", {"batch", "G", "--report", "R"}, "R/G.html"},
        {"import data file", {"import", "ALPHA.csv", "--list", "I/L.LST"}, "I/ALPHA.DAT"},
        {"import --list", {"import", "ALPHA.csv", "--list", "@"}, "I/OUT"},
        {"validate --csv", {"validate", "G/GAUGES.LST", "--csv", "@"}, "OUT"},
    };
}

std::vector<std::string> with_path(const OutputCase& c) {
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
        if (a == "@") a = c.path;
    return args;
}

// The folder of a path, made (for outputs in folders of their own: I, R).
void make_folder_of(const RunFolder& f, const std::string& path) {
    const fs::path folder = (f / path).parent_path();
    fs::create_directories(folder);
}

// What stands in an output's place before the command; check tells whether it was left alone.
struct Standing {
    const char* kind;
    std::function<bool(const RunFolder&, const fs::path&)> make;  // false: cannot be made here
    std::function<void(const RunFolder&, const fs::path&)> check;
    bool refused;  // the command must stop (status 1); else it may replace the link itself
    std::vector<std::string> says;  // one of these is in the message
};

std::vector<Standing> every_kind() {
    const std::string a_dat = observed_data_file("A", 1950, 1979, 1);
    return {
        {"a link to an input",
         [](const RunFolder& f, const fs::path& p) {
             // The data file of the group, or the CSV of the import.
             const bool import = p.parent_path().filename() == "I";
             fs::create_symlink(import ? f / "ALPHA.csv" : f / "G/A.DAT", p);
             return true;
         },
         [a_dat](const RunFolder& f, const fs::path& p) {
             EXPECT_TRUE(fs::is_symlink(p));
             EXPECT_EQ(f.read("G/A.DAT"), a_dat);
             EXPECT_NE(f.read("ALPHA.csv").find("1991,2,3"), std::string::npos);
         },
         // A run's own files among themselves are refused with the dialogue's words.
         true,
         {" would replace the ", "THAT FILE IS THE DATA FILE"}},
        {"a link elsewhere",
         [](const RunFolder& f, const fs::path& p) {
             f.write("ELSEWHERE", "kept\n");
             fs::create_symlink(f / "ELSEWHERE", p);
             return true;
         },
         [](const RunFolder& f, const fs::path&) { EXPECT_EQ(f.read("ELSEWHERE"), "kept\n"); },
         false,
         {}},
        {"a named pipe",
         [](const RunFolder&, const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         [](const RunFolder&, const fs::path& p) { EXPECT_TRUE(fs::is_fifo(p)); },
         true,
         {"named pipe"}},
        {"a folder",
         [](const RunFolder&, const fs::path& p) {
             fs::create_directory(p);
             std::ofstream(p / "inside") << "kept\n";
             return true;
         },
         [](const RunFolder& f, const fs::path& p) {
             EXPECT_TRUE(fs::is_directory(p));
             EXPECT_EQ(f.read(fs::relative(p / "inside", f.path()).string()), "kept\n");
         },
         true,
         {"folder"}},
        {"a device",
         // The null device's own numbers, made in the folder (where the system allows it).
         [](const RunFolder&, const fs::path& p) {
             return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
         },
         [](const RunFolder&, const fs::path& p) {
             EXPECT_TRUE(fs::is_character_file(fs::symlink_status(p)));
         },
         true,
         {"device"}},
    };
}

// The names in the folder and below it that end in ".tmp".
std::vector<std::string> temporaries(const RunFolder& f) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(f.path()))
        if (e.path().filename().string().ends_with(".tmp")) names.push_back(e.path().string());
    return names;
}

// Everything under the folder: each plain file's contents, and the kind of everything else
// (never followed).
std::map<std::string, std::string> snapshot(const RunFolder& f) {
    std::map<std::string, std::string> all;
    for (auto it = fs::recursive_directory_iterator(f.path()); it != fs::end(it); ++it) {
        const fs::file_status st = it->symlink_status();
        const std::string name = fs::relative(it->path(), f.path()).string();
        if (fs::is_regular_file(st)) {
            all[name] = f.read(name);
        } else {
            all[name] = "kind " + std::to_string(static_cast<int>(st.type()));
        }
    }
    return all;
}

TEST(Outputs, WhatStandsInAnOutputsPlaceIsNeverFollowedWaitedOnOrRemoved) {
    for (const Standing& kind : every_kind()) {
        for (const OutputCase& c : every_output()) {
            SCOPED_TRACE(std::string(c.name) + " on " + kind.kind);
            RunFolder f;
            fixture(f);
            make_folder_of(f, c.path);
            const fs::path place = f / c.path;
            if (!kind.make(f, place)) {
                std::printf("%s cannot be made here: not tried\n", kind.kind);
                continue;
            }
            const auto before = snapshot(f);
            const Ran r = rainex_in(f, with_path(c));
            ASSERT_NE(r.status, 124) << "the command waited on what stands there";
            kind.check(f, place);
            if (kind.refused) {
                EXPECT_EQ(r.status, 1) << r.out << r.err;
                const std::string said = r.out + r.err;
                EXPECT_TRUE(std::any_of(kind.says.begin(), kind.says.end(), [&](const auto& s) {
                    return said.find(s) != std::string::npos;
                })) << said;
                EXPECT_EQ(snapshot(f), before) << "refused, yet something was written: " << said;
            } else if (fs::is_symlink(place)) {
                EXPECT_EQ(r.status, 1) << "a link left in place is a refusal: " << r.out << r.err;
            } else {
                // The link itself was replaced by the output.
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(place)));
            }
            EXPECT_TRUE(temporaries(f).empty());
        }
    }
}

// Every output option pointed at every input of its command: refused naming both, before
// anything is written.
TEST(Outputs, AnOutputOnAnInputIsRefusedNamingBothAndNothingIsWritten) {
    struct Case {
        std::vector<std::string> args;
        const char* output;  // as the message names it
        const char* input;
    } cases[] = {
        {{"run", "G/GAUGES.LST", "--csv", "G/GAUGES.LST"}, "CSV file", "gauge list file"},
        {{"run", "G/GAUGES.LST", "--csv", "G/./A.DAT"}, "CSV file", "data file \"A.DAT\""},
        {{"run", "G/GAUGES.LST", "--json", "G/B.DAT"}, "JSON file", "data file \"B.DAT\""},
        {{"run", "G/GAUGES.LST", "--report", "G/GAUGES.LST"}, "report", "gauge list file"},
        {{"run", "G/GAUGES.LST", "--report", "G/A.DAT"}, "report", "data file \"A.DAT\""},
        {{"run", "G/GAUGES.LST", "--csv", "G/A.PAT"}, "CSV file", "patched file \"A.PAT\""},
        {{"run", "G/GAUGES.LST", "--level", "1", "--json", "G/GAUGES-PRINTED.LOG"},
         "JSON file",
         "printed-output log"},
        {{"run", "G/GAUGES.LST", "--csv", "X", "--report", "./X"}, "report", "CSV file"},
        {{"batch", "G", "--csv", "G/GAUGES.LST"}, "CSV file", "gauge list file"},
        {{"batch", "G", "--json", "G/A.DAT"}, "JSON file", "data file \"A.DAT\""},
        {{"batch", "G", "--csv", "G/GAUGES-CONSOLE.LOG"}, "CSV file", "console file"},
        {{"batch", "G", "--report", "G/..", "--csv", "G.html"}, "report page", "CSV file"},
        {{"import", "ALPHA.csv", "--list", "ALPHA.csv"}, "gauge list", "CSV file"},
        {{"import", "ALPHA.csv", "--list", "ALPHA.DAT"}, "gauge list", "data file"},
        {{"import", "ALPHA.DAT"}, "data file", "CSV file \"ALPHA.DAT\""},
        {{"validate", "G/GAUGES.LST", "--csv", "G/GAUGES.LST"}, "CSV file", "gauge list file"},
        {{"validate", "G/GAUGES.LST", "--csv", "G/B.DAT"}, "CSV file", "data file \"B.DAT\""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        RunFolder f;
        fixture(f);
        f.write("ALPHA.DAT", f.read("ALPHA.csv"));  // a CSV named as the data file it gives
        const auto before = f.files();
        const auto group_before = [&] {
            std::map<std::string, std::string> g;
            for (const auto& e : fs::directory_iterator(f / "G"))
                g[e.path().filename().string()] = f.read("G/" + e.path().filename().string());
            return g;
        }();
        const Ran r = rainex_in(f, c.args);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        const std::string said = r.out + r.err;
        EXPECT_NE(said.find("The " + std::string(c.output)), std::string::npos) << said;
        EXPECT_NE(said.find(" would replace the " + std::string(c.input)), std::string::npos)
            << said;
        EXPECT_EQ(f.files(), before) << "a file of the folder was written";
        std::map<std::string, std::string> group_after;
        for (const auto& e : fs::directory_iterator(f / "G"))
            group_after[e.path().filename().string()] = f.read("G/" + e.path().filename().string());
        EXPECT_EQ(group_after, group_before) << "a file of the group was written";
    }
}

TEST(Outputs, TwoBatchItemsThatWouldWriteTheSamePatchedFilesAreRefusedBeforeAnyRuns) {
    RunFolder f;
    fixture(f);
    // Two gauge lists of one folder naming the same data file: both would patch it to A.PAT.
    f.write("G/ONE.LST", "1 1\n3\n12 1 2\nA.DAT\n");
    f.write("G/TWO.LST", "2 1\n3\n12 1 2\nB.DAT\nA.DAT\n");
    const Ran r = rainex_in(f, {"batch", "G/ONE.LST", "G/TWO.LST"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("The patched file \"A.PAT\" of \"A.DAT\" of the group \"G/TWO.LST\" "
                         "would replace the patched file \"A.PAT\" of \"A.DAT\" of the group "
                         "\"G/ONE.LST\"; no group was run."),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(f / "G/A.PAT"));
    EXPECT_FALSE(fs::exists(f / "G/ONE-CONSOLE.LOG"));
    EXPECT_FALSE(fs::exists(f / "G/TWO-CONSOLE.LOG"));
    // A group whose patched file is another group's data file is refused as well.
    fs::create_directory(f / "H");
    f.write("H/GAUGES.LST", "1 1\n3\n12 1 2\n../G/A.PAT\n");
    f.write("G/A.PAT", observed_data_file("A", 1950, 1979, 3));
    const Ran r2 = rainex_in(f, {"batch", "G", "H"});
    EXPECT_EQ(r2.status, 1) << r2.out << r2.err;
    EXPECT_NE(r2.err.find("would replace the data file \"../G/A.PAT\" of the group \"H\""),
              std::string::npos)
        << r2.err;
    EXPECT_EQ(f.read("G/A.PAT"), observed_data_file("A", 1950, 1979, 3));
}

// Starts the commands at once (each after a gate this test opens) and waits for them.
void all_at_once(const RunFolder& f, const std::vector<std::vector<std::string>>& commands) {
    f.write("GATE", "");
    const int gate = ::open((f / "GATE").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(gate, LOCK_EX), 0);
    std::string script = "cd '" + f.path().string() + "' || exit 1; ";
    for (std::size_t k = 0; k < commands.size(); ++k) {
        script += "(flock -s GATE true; timeout 60 '" RAINEX_BINARY "'";
        for (const std::string& a : commands[k]) script += " '" + a + "'";
        script +=
            " > out" + std::to_string(k) + " 2>&1; echo $? > status" + std::to_string(k) + ") & ";
    }
    script += "wait";
    FILE* runs = ::popen(script.c_str(), "r");
    ASSERT_NE(runs, nullptr);
    ::usleep(100000);
    ::close(gate);
    ASSERT_EQ(::pclose(runs), 0);
}

TEST(Outputs, TwoImportsIntoOneFolderAtOnceLeaveTheFilesOfOne) {
    // Each import has the same stations with values of its own: every data file and the gauge
    // list must come from one of them.
    const auto csv = [](int base) {
        std::string text = "station,year,month,value\n";
        for (const char* s : {"ALPHA", "BETA", "GAMMA"})
            for (int m = 1; m <= 12; ++m)
                text += std::string(s) + ",1990," + std::to_string(m) + "," +
                        std::to_string(base + m) + "\n";
        return text;
    };
    for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        RunFolder f;
        f.write("one.csv", csv(100));
        f.write("two.csv", csv(500));
        all_at_once(f, {{"import", "one.csv", "--replace", "--list", "D/G.LST"},
                        {"import", "two.csv", "--replace", "--list", "D/G.LST"}});
        EXPECT_EQ(f.read("status0"), "0\n") << f.read("out0");
        EXPECT_EQ(f.read("status1"), "0\n") << f.read("out1");
        const std::string alpha = f.read("D/ALPHA.DAT");
        const bool first = alpha.find(" 101") != std::string::npos;
        ASSERT_TRUE(first || alpha.find(" 501") != std::string::npos) << alpha;
        for (const char* name : {"D/BETA.DAT", "D/GAMMA.DAT"}) {
            EXPECT_NE(f.read(name).find(first ? " 101" : " 501"), std::string::npos)
                << name << " is of the other import";
        }
        EXPECT_TRUE(temporaries(f).empty());
    }
}

TEST(Outputs, TwoBatchesOfOneGroupAtOnceLeaveWholeFilesOfOne) {
    // Two periods, so that each batch's console file, logs and patched files tell which wrote
    // them; each alone first.
    const std::vector<std::string> periods = {"1952-1975", "1955-1978"};
    const std::vector<std::string> files = {"G/GAUGES-CONSOLE.LOG", "G/GAUGES-PRINTED.LOG",
                                            "G/A.PAT", "G/B.PAT", "out.csv"};
    std::vector<std::map<std::string, std::string>> alone;
    for (const std::string& p : periods) {
        RunFolder f;
        fixture(f);
        const Ran r = rainex_in(
            f, {"batch", "G", "--level", "1", "--label", "x", "--period", p, "--csv", "out.csv"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        std::map<std::string, std::string> m;
        for (const std::string& name : files) m[name] = f.read(name);
        alone.push_back(m);
    }
    for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        RunFolder f;
        fixture(f);
        std::vector<std::vector<std::string>> commands;
        for (const std::string& p : periods)
            commands.push_back(
                {"batch", "G", "--level", "1", "--label", "x", "--period", p, "--csv", "out.csv"});
        all_at_once(f, commands);
        for (const std::string& name : files) {
            // A batch that met the other says so in its console file, and waited.
            std::string text = f.read(name);
            const std::string waited =
                " Another run is writing patched files in the folder \"G\"; this run waits "
                "until it has finished.\n";
            if (const auto at = text.find(waited); at != std::string::npos)
                text.erase(at, waited.size());
            EXPECT_TRUE(text == alone[0].at(name) || text == alone[1].at(name))
                << name << " is no batch's whole file:\n"
                << text;
        }
        EXPECT_TRUE(temporaries(f).empty());
    }
}

}  // namespace
}  // namespace rainex::reliability
