// Stopped from outside: the real program, started on generated groups of 10 gauges over up to 200
// years, is sent SIGINT or SIGTERM at a named point of its work (RAINEX_TEST_PAUSE_AT holds it
// there until the signal comes), while it waits for an answer or for another run's folder lock,
// or twice while it stalls (the last resort). Each case checks the status (130 or 143), that no
// temporary file is left anywhere, that every file that stood before is byte for byte as it was
// (the earlier patched files, logs, CSV, JSON and data files) but for what the command finished,
// and
// what standard error (the dialogue: its console) says was left unfinished.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/generated_runs.h"
#include "tests/support/scratch_folder.h"

namespace rainex::reliability {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Files = std::map<std::string, std::string>;

constexpr auto kLimit = std::chrono::seconds(30);  // no wait of a test is longer

// A generated group of 10 gauges with at least three seasons, so that a pause at the second
// season of the second group is reached.
Generated big_group(unsigned seed) {
    std::mt19937 rng(seed);
    for (;;) {
        Generated g = generate(Kind::big, rng);
        const int seasons = std::stoi(g.list.substr(g.list.find(' ') + 1));
        if (seasons >= 3) return g;
    }
}

int seasons_of(const Generated& g) { return std::stoi(g.list.substr(g.list.find(' ') + 1)); }

// Every plain file under the folder, by its path relative to it, with its contents.
Files snapshot(const fs::path& root) {
    Files all;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        all[fs::relative(e.path(), root).string()] = {std::istreambuf_iterator<char>(in),
                                                      std::istreambuf_iterator<char>()};
    }
    return all;
}

std::vector<std::string> temporaries(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().extension() == ".tmp") found.push_back(e.path().string());
    return found;
}

bool starts_with_any(const std::string& path, const std::vector<std::string>& prefixes) {
    for (const std::string& p : prefixes)
        if (path.rfind(p, 0) == 0) return true;
    return false;
}

// The folder of the cases: groups g1, g2, g3 beside each other, each with earlier patched files
// of its own (text no run writes), and earlier results as data in the folder itself.
class Folder : public rainex::testing::ScratchFolder {
public:
    Folder() : ScratchFolder("rainex-interruption") {
        for (int k = 1; k <= 3; ++k) {
            const std::string g = "g" + std::to_string(k);
            fs::create_directory(path() / g);
            const Generated group = big_group(static_cast<unsigned>(k));
            seasons[g] = seasons_of(group);
            write(g + "/GAUGES.LST", group.list);
            for (const auto& [name, text] : group.files) {
                write(g + "/" + name, text);
                const std::string patched = name.substr(0, name.find('.')) + ".PAT";
                write(g + "/" + patched, "earlier patched file " + g + "/" + patched + "\n");
            }
            answers[g] = group.answers;
        }
        for (const char* name : {"old.csv", "old.json", "v.csv", "run.html", "g3/P.LOG"})
            write(name, std::string("earlier ") + name + "\n");
        // Monthly rainfall of three stations as CSV, for the import.
        std::string csv = "station,year,month,value\n";
        std::minstd_rand lcg(7);
        for (const char* station : {"Alder", "Birch", "Cedar"})
            for (int y = 1901; y <= 2000; ++y)
                for (int m = 1; m <= 12; ++m)
                    csv += std::string(station) + "," + std::to_string(y) + "," +
                           std::to_string(m) + "," + std::to_string(lcg() % 200) + "\n";
        write("rain.csv", csv);
        fs::create_directory(path() / "imp");
        for (const char* name : {"GAUGES.LST", "ALDER.DAT", "BIRCH.DAT", "CEDAR.DAT"})
            write(std::string("imp/") + name, std::string("earlier imp/") + name + "\n");
    }
    std::map<std::string, int> seasons;
    std::map<std::string, std::string> answers;
};

// The program running in the folder, its standard output and error in files of a folder apart.
class Child {
public:
    // args empty: the dialogue. input: the answers, or nothing to keep standard input open and
    // silent (a pipe no one writes to) until the program ends.
    Child(const fs::path& cwd, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env, const std::string* input) {
        out_ = logs_.path() / "out";
        err_ = logs_.path() / "err";
        int in[2];
        if (::pipe(in) != 0) throw std::runtime_error("no pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(cwd.c_str()) != 0) ::_exit(126);
            ::dup2(in[0], 0);
            ::close(in[0]);
            ::close(in[1]);
            const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(err, 2);
            for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(RAINEX_BINARY)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(RAINEX_BINARY, argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        input_ = in[1];
        if (input != nullptr) {
            const ssize_t n = ::write(input_, input->data(), input->size());
            (void)n;
            ::close(input_);
            input_ = -1;
        }
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (input_ >= 0) ::close(input_);
    }

    std::string out() const { return logs_.read("out"); }
    std::string err() const { return logs_.read("err"); }

    // Waits until the text is on standard output or error; false when it does not come in time.
    bool wait_for(const std::string& text) const {
        for (const auto end = Clock::now() + kLimit; Clock::now() < end;) {
            if (out().find(text) != std::string::npos || err().find(text) != std::string::npos)
                return true;
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) return false;  // ended before it came
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    void signal(int sig) const { ::kill(pid_, sig); }

    // The exit status, or -1 for a program killed by a signal or still running after the limit
    // (then killed).
    int status() {
        int raw = 0;
        for (const auto end = Clock::now() + kLimit; Clock::now() < end;) {
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

private:
    rainex::testing::ScratchFolder logs_{"rainex-interruption-logs"};
    fs::path out_, err_;
    pid_t pid_ = -1;
    int input_ = -1;
};

enum class Start { pause, stall, answer_wait, lock_wait };

struct Case {
    const char* name;
    std::vector<std::string> args;  // empty: the dialogue on g1's answers (or none)
    Start start;
    std::string point;  // RAINEX_TEST_PAUSE_AT or RAINEX_TEST_STALL_AT
    int sig;
    bool temporaries_at_pause;            // the pause comes when temporary files stand
    std::vector<std::string> may_change;  // paths (prefixes) the command finished or writes anew
    std::vector<std::string> message;     // texts of its last words (standard error; dialogue: out)
    std::vector<std::string> not_said = {};  // texts they must not hold
};

std::string season_of_second_group(const Folder& f, int k) {
    return "season:" + std::to_string(f.seasons.at("g1") + k);
}

// Where the seasons are worked on several lanes at once (the dialogue, run), the second season to
// reach its safe point may be any of the first few; the batch works each group's in order.
std::vector<Case> cases(const Folder& f) {
    return {
        {"run, early",
         {"run", "g1/GAUGES.LST", "--csv", "old.csv", "--json", "old.json"},
         Start::pause,
         "start",
         SIGINT,
         false,
         {},
         {"The run was interrupted by SIGINT before the data files were read; no patched file was "
          "replaced.",
          "The CSV file \"old.csv\" and the JSON file \"old.json\" were not written; files of "
          "those names are as they were."}},
        {"run, during the seasons",
         {"run", "g1/GAUGES.LST", "--csv", "old.csv", "--report", "run.html"},
         Start::pause,
         "season:2",
         SIGTERM,
         false,
         {},
         {"The run was interrupted by SIGTERM before season ", "no patched file was replaced.",
          "The CSV file \"old.csv\" and the report \"run.html\" were not written"}},
        {"run with a log, during the seasons",
         {"run", "g3/GAUGES.LST", "--level", "1", "--printed", "g3/P.LOG"},
         Start::pause,
         "season:2",
         SIGINT,
         true,  // the log, under its temporary name
         {},
         {"The run was interrupted by SIGINT before season "}},
        {"run, while the patched files are written",
         {"run", "g1/GAUGES.LST", "--json", "old.json"},
         Start::pause,
         "patched:3",
         SIGINT,
         true,
         {},
         {"The run was interrupted by SIGINT while the patched files were written; no patched "
          "file was replaced.",
          "The JSON file \"old.json\" was not written; a file of that name is as it was."}},
        {"run, before its exports",
         {"run", "g1/GAUGES.LST", "--csv", "old.csv", "--json", "old.json"},
         Start::pause,
         "exports",
         SIGTERM,
         false,
         {"g1/"},  // the run itself was done: its patched files are in place
         {"The run was interrupted by SIGTERM once the run itself was done",
          "The CSV file \"old.csv\" and the JSON file \"old.json\" were not written"}},
        {"run, stalled: the second signal",
         {"run", "g1/GAUGES.LST", "--csv", "old.csv"},
         Start::stall,
         "patched:2",
         SIGINT,
         true,
         {},
         {"rainex: a second SIGINT ended the program at once; its temporary files were removed"}},
        {"run, waiting for another run's folder lock",
         {"run", "g1/GAUGES.LST", "--csv", "old.csv"},
         Start::lock_wait,
         "",
         SIGTERM,
         false,
         {},
         {"The run was interrupted by SIGTERM while it waited for another run to finish in the "
          "folder \"g1\"; no patched file was replaced."}},
        {"batch, in its second group",
         {"batch", "g1", "g2", "g3", "--jobs", "1", "--csv", "old.csv", "--json", "old.json",
          "--no-holdout"},
         Start::pause,
         season_of_second_group(f, 2),
         SIGINT,
         true,  // the batch's CSV and JSON are written as its groups end
         {"g1/", "g2/GAUGES-CONSOLE.LOG"},
         {"The batch was interrupted by SIGINT: 1 of 3 groups ran to their end; stopped "
          "unfinished: g2 (The run was interrupted by SIGINT before season 2 of ",
          "not started: g3.",
          "The CSV file \"old.csv\" and the JSON file \"old.json\" were not written; files of "
          "those names are as they were."}},
        // The repeats are worked beside the run's seasons; the pause comes once the run is done
        // and its repeats are too, before their figures are shown.
        {"run, at the end of its hold-out",
         {"run", "g2/GAUGES.LST", "--csv", "old.csv", "--json", "old.json"},
         Start::pause,
         "holdout",
         SIGTERM,
         false,
         {"g2/"},
         {"The run was interrupted by SIGTERM at the end of its hold-out, once the run itself was "
          "done (\"There you go!\"). No summary was written. The CSV file \"old.csv\" and the "
          "JSON file \"old.json\" were not written; files of those names are as they were."},
         {"before season"}},
        // The batch works a group's hold-out after its run.
        {"batch, in a group's hold-out",
         {"batch", "g2", "--jobs", "1", "--csv", "old.csv"},
         Start::pause,
         "repeat:2",
         SIGTERM,
         false,
         {"g2/"},
         // The repeats are worked on several threads: the signal may be seen first between
         // repeats or between the seasons of one, and the repeat may be any.
         {"The batch was interrupted by SIGTERM", " repeat ",
          " of its hold-out, once the run itself was done"},
         // A stop inside a repeat is named by the repeat, not by a season of its masked copy.
         {"before season"}},
        {"validate, between repeats",
         {"validate", "g2/GAUGES.LST", "--jobs", "1", "--csv", "v.csv"},
         Start::pause,
         "repeat:2",
         SIGTERM,
         false,
         {},
         {"The validation was interrupted by SIGTERM before repeat 2; no table was written.",
          "The CSV file \"v.csv\" was not written; a file of that name is as it was."}},
        {"import, while its files are written",
         {"import", "rain.csv", "--list", "imp/GAUGES.LST", "--replace"},
         Start::pause,
         "import-write:2",
         SIGINT,
         true,
         {},
         {"The import was interrupted by SIGINT while the files were written; no data file and "
          "no gauge list was written"}},
        {"dialogue, during the seasons",
         {},
         Start::pause,
         "season:2",
         SIGINT,
         false,
         {"g1/P.LOG"},  // the dialogue's log, made in place as the dialogue makes it
         {"The run was interrupted by SIGINT before season "}},
        {"dialogue, waiting for an answer",
         {},
         Start::answer_wait,
         "",
         SIGTERM,
         false,
         {},
         {" Enter the name of the file-names file\n ? \nThe run was interrupted by SIGTERM while "
          "waiting for the name of the gauge list file; no patched file was replaced.\n"}},
    };
}

TEST(Interruption, EveryCaseLeavesNoTemporaryAndEveryEarlierFileAsItWas) {
    const std::size_t count = [] {
        const Folder f;
        return cases(f).size();
    }();
    for (std::size_t k = 0; k < count; ++k) {
        Folder f;
        const Case c = cases(f)[k];
        SCOPED_TRACE(c.name);
        const Files before = snapshot(f.path());

        std::map<std::string, std::string> env;
        if (c.start == Start::pause) env["RAINEX_TEST_PAUSE_AT"] = c.point;
        if (c.start == Start::stall) env["RAINEX_TEST_STALL_AT"] = c.point;
        // The dialogue is started in the folder g1, on its answers.
        const std::string answers = f.answers.at("g1");
        const bool dialogue = c.args.empty();
        int lock = -1;
        if (c.start == Start::lock_wait) {
            lock = ::open((f.path() / "g1").c_str(), O_RDONLY | O_DIRECTORY);
            ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        }
        Child child(dialogue ? f.path() / "g1" : f.path(), c.args, env,
                    dialogue && c.start != Start::answer_wait ? &answers : nullptr);
        const std::string ready = c.start == Start::lock_wait ? "Another run is writing"
                                  : c.start == Start::answer_wait
                                      ? "Enter the name of the file-names"
                                      : "rainex test: paused at";
        ASSERT_TRUE(child.wait_for(ready)) << child.out() << child.err();
        if (c.temporaries_at_pause) {
            EXPECT_FALSE(temporaries(f.path()).empty());
        }
        child.signal(c.sig);
        if (c.start == Start::stall) {
            // The first signal is recorded, but the stalled work never looks at it.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(temporaries(f.path()).empty());
            child.signal(c.sig);
        }
        const int status = child.status();
        if (lock >= 0) ::close(lock);

        EXPECT_EQ(status, 128 + c.sig) << child.out() << child.err();
        EXPECT_EQ(temporaries(f.path()), std::vector<std::string>());
        const Files after = snapshot(f.path());
        for (const auto& [name, text] : before) {
            if (starts_with_any(name, c.may_change)) continue;
            ASSERT_TRUE(after.count(name)) << name << " was removed";
            EXPECT_EQ(after.at(name), text) << name << " was changed";
        }
        for (const auto& [name, text] : after)
            EXPECT_TRUE(before.count(name) || starts_with_any(name, c.may_change))
                << name << " was written";
        const std::string said = dialogue ? child.out() : child.err();
        for (const std::string& text : c.message)
            EXPECT_NE(said.find(text), std::string::npos) << "missing: " << text << "\nin:\n"
                                                          << said;
        for (const std::string& text : c.not_said)
            EXPECT_EQ(said.find(text), std::string::npos) << "said: " << text << "\nin:\n" << said;
    }
}

}  // namespace
}  // namespace rainex::reliability
