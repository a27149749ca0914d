// The file layer: two names of one file are caught, inputs must be plain files, and a log that
// cannot be written in full ends the run naming it. Patched files, through the real program in
// real folders: a leftover under a temporary name (a link, a hard link, a named pipe) is never
// followed, a failure leaves every earlier file as it was, and runs started together in one
// folder never mix their files.
#include "io/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data_files.h"
#include "io/run_stop.h"
#include "run_folder.h"

namespace rainex::reliability {
namespace {

namespace fs = std::filesystem;

// Runs the body with the folder as the working folder.
template <class Body>
void inside(const RunFolder& folder, Body body) {
    const auto before = fs::current_path();
    fs::current_path(folder.path());
    body();
    fs::current_path(before);
}

TEST(SameFile, CatchesEverySpellingOfOneFileAndNothingElse) {
    RunFolder folder;
    inside(folder, [&] {
        fs::create_directory("sub");
        std::ofstream("A.DAT") << "data\n";
        std::ofstream("sub/B.DAT") << "other data\n";
        fs::create_symlink("A.DAT", "LINK");
        fs::create_directory_symlink("sub", "alias");
        fs::create_hard_link("A.DAT", "HARD");
        const std::string here = fs::current_path().string();
        struct Case {
            const char* a;
            std::string b;
            bool same;
        } cases[] = {
            {"A.DAT", "A.DAT   ", true},         // trailing blanks do not count
            {"A.DAT", "./A.DAT", true},          // two spellings
            {"A.DAT", "sub/../A.DAT", true},     // through a folder and back
            {"A.DAT", here + "/A.DAT", true},    // relative and absolute
            {"A.DAT", "LINK", true},             // a link to it
            {"A.DAT", "HARD", true},             // a second name of it
            {"sub/B.DAT", "alias/B.DAT", true},  // through a linked folder
            {"NEW.LOG", "./NEW.LOG", true},      // a file still to be made, two spellings
            {"sub/NEW.PAT", "alias//NEW.PAT", true},
            {"A.DAT", "sub/B.DAT", false},
            {"A.DAT", "a.dat", false},
            {"NEW.LOG", "NEW.PAT", false},
            {"A.DAT", "", false},  // a blank name is no file
            {"   ", "   ", false},
        };
        for (const Case& c : cases) EXPECT_EQ(same_file(c.a, c.b), c.same) << c.a << " / " << c.b;
    });
}

TEST(OpenInput, RefusesFoldersPipesAndDevices) {
    RunFolder folder;
    inside(folder, [&] {
        fs::create_directory("DIR");
        ASSERT_EQ(::mkfifo("PIPE", 0600), 0);
        std::ofstream("PLAIN") << "x\n";
        struct Case {
            const char* name;
            const char* reason;  // empty: opens
        } cases[] = {
            {"PLAIN", ""},
            {"DIR", "it is a directory"},
            {"PIPE", "it is not a plain file"},       // would wait for a writer for ever
            {"/dev/zero", "it is not a plain file"},  // has no end
            {"NOSUCH", "No such file or directory"},
            {"PLAIN/INSIDE", "Not a directory"},  // the reason the system gave, not a guess
        };
        for (const Case& c : cases) {
            std::ifstream in;
            std::string reason;
            EXPECT_EQ(open_input(in, c.name, &reason), std::string(c.reason).empty()) << c.name;
            EXPECT_EQ(reason, c.reason) << c.name;
        }
    });
}

std::string stop_of(OutputFile& file, void (OutputFile::*step)()) {
    try {
        (file.*step)();
    } catch (const RunStop& stop) {
        return stop.what();
    }
    return "";
}

TEST(OutputFile, AFailedWriteIsReportedNamingTheFileAndTheReason) {
    // Less than the buffer: found when it is handed to the system.
    {
        OutputFile log("printed-output log");
        log.create("/dev/full");
        log.stream() << "a line\n";
        EXPECT_EQ(stop_of(log, &OutputFile::check),
                  "The printed-output log \"/dev/full\" cannot be written (No space left on "
                  "device); the run stops here.");
    }
    // More than the buffer, written before any check: the first failure is kept.
    {
        OutputFile log("plotted-output log");
        log.create("/dev/full");
        const std::string line(999, 'x');
        for (int k = 0; k < 200; ++k) log.stream() << line << '\n';
        EXPECT_FALSE(log.stream().good());
        EXPECT_EQ(stop_of(log, &OutputFile::close),
                  "The plotted-output log \"/dev/full\" cannot be written (No space left on "
                  "device); the run stops here.");
        EXPECT_FALSE(log.is_open());
    }
    // A folder that does not exist: found when the file is created.
    {
        RunFolder folder;
        OutputFile log("printed-output log");
        const std::string name = (folder / "nodir/P.LOG").string();
        try {
            log.create(name);
            ADD_FAILURE() << "no stop";
        } catch (const RunStop& stop) {
            EXPECT_EQ(std::string(stop.what()),
                      "The printed-output log \"" + name +
                          "\" cannot be created (No such file or directory); the run stops here.");
        }
    }
}

TEST(OutputFile, WritesEveryByteAndReplacesEarlierContents) {
    RunFolder folder;
    folder.write("LOG", std::string(300000, 'o'));  // longer than what replaces it
    std::string expected;
    {
        OutputFile log("printed-output log");
        log.create((folder / "LOG").string());
        for (int k = 0; k < 5000; ++k) {  // several buffers' worth
            const std::string line = "line " + std::to_string(k) + std::string(k % 70, '.');
            log.stream() << line << '\n';
            expected += line + '\n';
        }
        log.check();
        log.stream() << "\f\n";
        expected += "\f\n";
        log.close();
        EXPECT_TRUE(stop_of(log, &OutputFile::close).empty());  // closing twice is harmless
    }
    EXPECT_TRUE(folder.read("LOG") == expected);
}

TEST(Console, AConsoleThatCannotTakeTheOutputIsNoSuccess) {
    RunFolder folder;
    folder.write("G.LST", "1 1\n1\n1\nA.DAT\n");
    folder.write("A.DAT", "   A      1950 1951    10.\nA        1950   10\nA        1951    0\n");
    folder.write("ANSWERS", "G.LST\nlabel\n3\nP.LOG\nQ.LOG\nN\n");
    const std::string command = "cd '" + folder.path().string() +
                                "' && '" RAINEX_BINARY "' < ANSWERS > /dev/full 2>/dev/null";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    // The same run to a console that takes it ends well.
    const Outcome o = folder.run_binary("G.LST\nlabel\n3\nP.LOG\nQ.LOG\nN\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(last_line(o.console), "There you go!");
}

// Three gauges, A (in the narrow layout), B (wide, so its patched file is the longest) and C.
void three_gauges(const RunFolder& f) {
    f.write("G.LST", "3 2\n3 3\n12 1 2\n6 7 8\nA.DAT\nB.DAT\nC.DAT\n");
    f.write("A.DAT", observed_data_file("A", 1950, 1989, 1));
    f.write("B.DAT", observed_data_file("B", 1952, 1991, 2, true));
    f.write("C.DAT", observed_data_file("C", 1951, 1990, 3));
}

const char* const kPatched[] = {"A.PAT", "B.PAT", "C.PAT"};

// The patched files of a run alone in a clean folder.
std::map<std::string, std::string> patched_alone(const std::string& answers) {
    RunFolder clean;
    three_gauges(clean);
    const Outcome o = clean.run_binary(answers);
    EXPECT_EQ(o.status, 0) << o.console;
    std::map<std::string, std::string> files;
    for (const char* name : kPatched) files[name] = clean.read(name);
    return files;
}

// The real program started in the folder with the answers on its standard input and its
// console on a pipe; the file size limit, when not 0, makes a write beyond it fail.
struct Child {
    pid_t pid = -1;
    int console = -1;
};

Child start(const RunFolder& folder, const std::string& answers, rlim_t file_limit = 0) {
    folder.write(".answers", answers);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.path().c_str()) != 0) ::_exit(126);
        const int in = ::open(".answers", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        if (file_limit != 0) {
            const rlimit limit{file_limit, file_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails instead
        }
        ::execl(RAINEX_BINARY, RAINEX_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    return {pid, out[0]};
}

// Reads the child's console until it holds the text, or for at most the given time.
bool read_until(const Child& c, std::string& console, const std::string& text,
                std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    while (console.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{c.console, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        const ssize_t n = ::read(c.console, buf, sizeof buf);
        if (n <= 0) return false;
        console.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

Outcome finish(const Child& c, std::string console = {}) {
    char buf[4096];
    for (ssize_t n; (n = ::read(c.console, buf, sizeof buf)) > 0;)
        console.append(buf, static_cast<std::size_t>(n));
    ::close(c.console);
    int raw = 0;
    ::waitpid(c.pid, &raw, 0);
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.console = console;
    return o;
}

// The names in the folder that end in ".tmp".
std::vector<std::string> temporary_files(const RunFolder& f) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(f.path())) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".tmp")) names.push_back(name);
    }
    return names;
}

const std::string kAnswers = "G.LST\nfile tests\n0\nN\n";

TEST(PatchedFiles, WhatStandsAtTheOldTemporaryNameIsNeverOpened) {
    const auto expected = patched_alone(kAnswers);
    RunFolder folder;
    three_gauges(folder);
    folder.write("OTHER1", "unrelated file 1\n");
    folder.write("OTHER2", "unrelated file 2\n");
    folder.write("OTHER3", "unrelated file 3\n");
    fs::create_symlink("OTHER1", folder / "A.PAT.tmp");             // a link
    fs::create_hard_link(folder / "OTHER2", folder / "B.PAT.tmp");  // a second name
    ASSERT_EQ(::mkfifo((folder / "C.PAT.tmp").c_str(), 0600), 0);   // would hang an open
    fs::create_symlink("OTHER3", folder / "C.PAT");                 // the link itself is replaced
    const Outcome o = folder.run_binary(kAnswers);
    EXPECT_EQ(o.status, 0) << o.console;
    EXPECT_EQ(last_line(o.console), "There you go!");
    EXPECT_EQ(folder.read("OTHER1"), "unrelated file 1\n");
    EXPECT_EQ(folder.read("OTHER2"), "unrelated file 2\n");
    EXPECT_EQ(folder.read("OTHER3"), "unrelated file 3\n");
    EXPECT_TRUE(fs::is_symlink(folder / "A.PAT.tmp"));
    EXPECT_EQ(fs::hard_link_count(folder / "OTHER2"), 2u);
    EXPECT_TRUE(fs::is_fifo(folder / "C.PAT.tmp"));
    for (const char* name : kPatched) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / name))) << name;
        EXPECT_TRUE(folder.read(name) == expected.at(name)) << name;
    }
    EXPECT_EQ(temporary_files(folder).size(), 3u) << "only the three left there before";
}

TEST(PatchedFiles, AFolderInTheWayStopsTheRunBeforeTheSeasonsNamingIt) {
    RunFolder folder;
    three_gauges(folder);
    folder.write("A.PAT", "earlier A\n");
    folder.write("B.PAT", "earlier B\n");
    fs::create_directory(folder / "C.PAT");
    const Outcome o = folder.run_binary(kAnswers);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(last_line(o.console),
              "The patched file \"C.PAT\" of \"C.DAT\" would replace the folder \"C.PAT\": move "
              "or rename that folder; the run stops here.");
    EXPECT_EQ(o.console.find("Calling Pseudo-EM"), std::string::npos) << "no season is worked";
    EXPECT_EQ(folder.read("A.PAT"), "earlier A\n");
    EXPECT_EQ(folder.read("B.PAT"), "earlier B\n");
    EXPECT_TRUE(temporary_files(folder).empty());
}

TEST(PatchedFiles, AWriteThatFailsLeavesEveryEarlierFileAsItWas) {
    // The file size limit lets A's patched file be written in full and stops B's half way.
    const auto expected = patched_alone(kAnswers);
    ASSERT_LT(expected.at("A.PAT").size(), expected.at("B.PAT").size());
    RunFolder folder;
    three_gauges(folder);
    folder.write("A.PAT", "earlier A\n");
    folder.write("B.PAT", "earlier B\n");
    const Outcome o = finish(start(folder, kAnswers, expected.at("A.PAT").size()));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(last_line(o.console),
              "The patched file \"B.PAT\" cannot be written (File too large); the run stops "
              "here.");
    EXPECT_EQ(folder.read("A.PAT"), "earlier A\n");
    EXPECT_EQ(folder.read("B.PAT"), "earlier B\n");
    EXPECT_FALSE(fs::exists(folder / "C.PAT"));
    EXPECT_TRUE(temporary_files(folder).empty());
}

TEST(PatchedFiles, ARunThatMeetsAnotherSaysSoAndWaitsForIt) {
    const auto expected = patched_alone(kAnswers);
    RunFolder folder;
    three_gauges(folder);
    // Another run, as this test, holds the folder.
    const int held = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const Child c = start(folder, kAnswers);
    const std::string waiting =
        " Another run is writing patched files in the folder \".\"; this run waits until it has "
        "finished.\n";
    std::string console;
    EXPECT_TRUE(read_until(c, console, waiting, std::chrono::seconds(20))) << console;
    EXPECT_EQ(console.find("Calling Pseudo-EM"), std::string::npos)
        << "it waits before the seasons";
    for (const char* name : kPatched) EXPECT_FALSE(fs::exists(folder / name)) << name;
    ::close(held);
    const Outcome o = finish(c, console);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(last_line(o.console), "There you go!");
    for (const char* name : kPatched) EXPECT_TRUE(folder.read(name) == expected.at(name)) << name;
}

TEST(PatchedFiles, RunsStartedTogetherInOneFolderNeverMixTheirFiles) {
    // Each run has a label and a period of its own, so that every patched file tells which run
    // wrote it, values and label alike.
    constexpr int kRuns = 3;
    constexpr int kTrials = 20;
    std::vector<std::string> answers;
    std::vector<std::map<std::string, std::string>> alone;
    for (int r = 0; r < kRuns; ++r) {
        answers.push_back("G.LST\nrun " + std::to_string(r) + "\n0\nY\n" +
                          std::to_string(1952 + r) + "\n1989\n");
        alone.push_back(patched_alone(answers.back()));
    }
    int waited = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        RunFolder folder;
        three_gauges(folder);
        // All runs wait at a gate (a lock this test holds on the file GATE) and are let go at
        // once when it is released.
        folder.write("GATE", "");
        const int gate = ::open((folder / "GATE").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(gate, LOCK_EX), 0);
        std::string script = "cd '" + folder.path().string() + "' || exit 1; ";
        for (int r = 0; r < kRuns; ++r) {
            const std::string n = std::to_string(r);
            folder.write("answers" + n, answers[static_cast<std::size_t>(r)]);
            script += "(flock -s GATE true; timeout 60 '" RAINEX_BINARY "' < answers" + n +
                      " > console" + n + " 2>&1; echo $? > status" + n + ") & ";
        }
        script += "wait";
        FILE* runs = ::popen(script.c_str(), "r");
        ASSERT_NE(runs, nullptr);
        ::usleep(100000);  // time for every run to reach the gate
        ::close(gate);
        ASSERT_EQ(::pclose(runs), 0);
        for (int r = 0; r < kRuns; ++r) {
            const std::string n = std::to_string(r);
            EXPECT_EQ(folder.read("status" + n), "0\n") << folder.read("console" + n);
            EXPECT_EQ(last_line(folder.read("console" + n)), "There you go!");
            if (folder.read("console" + n).find("Another run is writing") != std::string::npos)
                ++waited;
        }
        // The patched files are all those of one run, each complete.
        int writer = -1;
        for (int r = 0; r < kRuns; ++r)
            if (folder.read("A.PAT") == alone[static_cast<std::size_t>(r)].at("A.PAT")) writer = r;
        ASSERT_GE(writer, 0) << "A.PAT is no run's output:\n" << folder.read("A.PAT");
        for (const char* name : kPatched) {
            EXPECT_TRUE(folder.read(name) == alone[static_cast<std::size_t>(writer)].at(name))
                << name << " is not the output of run " << writer;
        }
        EXPECT_TRUE(temporary_files(folder).empty());
    }
    std::printf("runs that waited for another: %d of %d\n", waited, kRuns * kTrials);
}

TEST(PatchedFiles, ADataFileNamedWithAFolderIsPatchedBesideItUnderItsOwnName) {
    RunFolder folder;
    fs::create_directories(folder / "data");
    fs::create_directories(folder / "data.v2");
    // A short absolute folder of its own, for a name within the 40 columns of the gauge list.
    char abs_template[] = "/tmp/rxXXXXXX";
    ASSERT_NE(::mkdtemp(abs_template), nullptr);
    const fs::path abs_folder = abs_template;
    struct Removed {
        fs::path path;
        ~Removed() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } removed{abs_folder};
    const std::string absolute = (abs_folder / "C.DAT").string();
    folder.write("G.LST",
                 "3 2\n3 3\n12 1 2\n6 7 8\n./data/A.DAT\ndata.v2/B.DAT\n" + absolute + "\n");
    folder.write("data/A.DAT", observed_data_file("A", 1950, 1989, 1));
    folder.write("data.v2/B.DAT", observed_data_file("B", 1952, 1991, 2, true));
    std::ofstream(abs_folder / "C.DAT") << observed_data_file("C", 1951, 1990, 3);
    const Outcome o = folder.run_binary(kAnswers);
    ASSERT_EQ(o.status, 0) << o.console;
    EXPECT_NE(o.console.find(" Computation done - writing PATCHED values to ./data/A.PAT "),
              std::string::npos);
    // The files of the same gauges named without folders, run alone.
    const auto expected = patched_alone(kAnswers);
    const std::pair<const char*, std::string> written[] = {
        {"A.PAT", (folder / "data/A.PAT").string()},
        {"B.PAT", (folder / "data.v2/B.PAT").string()},
        {"C.PAT", (abs_folder / "C.PAT").string()}};
    for (const auto& [name, path] : written) {
        SCOPED_TRACE(path);
        const auto lines = [](const std::string& text) {
            std::vector<std::string> v;
            std::istringstream in(text);
            for (std::string l; std::getline(in, l);) v.push_back(l);
            return v;
        };
        std::ifstream in(path);
        const auto got = lines({std::istreambuf_iterator<char>(in), {}});
        const auto want = lines(expected.at(name));
        ASSERT_EQ(got.size(), want.size());
        // Only the line naming the file differs; the labels and values are those of the gauge.
        for (std::size_t k = 0; k < got.size(); ++k) {
            if (k == 1) {
                EXPECT_TRUE(got[k].starts_with(" THE CONTENTS OF THE FILE ")) << got[k];
                continue;
            }
            EXPECT_EQ(got[k], want[k]) << "line " << k + 1;
        }
    }
    EXPECT_FALSE(fs::exists(folder / ".PAT"));
    EXPECT_FALSE(fs::exists(folder / "data.PAT"));
}

// True when the text is valid UTF-8 throughout.
bool valid_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t n = b < 0x80                 ? 1
                        : b >= 0xC2 && b <= 0xDF ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

TEST(PatchedFiles, ARunLabelAndNamesInUtf8AreCutBetweenCharacters) {
    const std::string name = "A\xC3\x84\xC3\x96\xC3\x9C\xC3\x89XYZW";  // AÄÖÜÉXYZW
    RunFolder folder;
    folder.write("G.LST", "1 1\n3\n12 1 2\n" + name + ".RAN\n");
    folder.write(name + ".RAN", observed_data_file("A", 1950, 1959, 1));
    // 64 letters and then Ä, Ö: cut after the Ä (65 characters, 66 bytes).
    const std::string label = std::string(64, 'x') + "\xC3\x84\xC3\x96";
    const Outcome o = folder.run_binary("G.LST\n" + label + "\n1\nP.LOG\nN\n");
    ASSERT_EQ(o.status, 0) << o.console;
    const std::string patched = name.substr(0, 12) + ".PAT";  // AÄÖÜÉXYZ.PAT
    ASSERT_TRUE(fs::exists(folder / patched));
    const std::string text = folder.read(patched);
    EXPECT_TRUE(valid_utf8(text));
    EXPECT_TRUE(valid_utf8(folder.read("P.LOG")));
    EXPECT_TRUE(valid_utf8(o.console));
    EXPECT_NE(text.find("\n AT DATE & TIME " + std::string(64, 'x') + "\xC3\x84\n"),
              std::string::npos);
    // The records keep their byte columns (a reader of the file counts bytes): the label is the
    // whole characters that fit its 8 bytes.
    EXPECT_NE(text.find("\n    \xC3\x96\xC3\x9C\xC3\x89 1950 1959"), std::string::npos);
}

}  // namespace
}  // namespace rainex::reliability
