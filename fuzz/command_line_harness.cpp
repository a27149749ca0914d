/*
 * Runs one fuzzed command line to its end and checks how it behaved. arguments splits the input at
 * NUL bytes and breaks up "/" and "..", Jail makes a fresh temporary folder whose "work" folder
 * holds the fixed inputs, and command_line_one runs cli::command_line with the current folder
 * moved into "work". Afterwards it checks the status, the form of standard error, that every input
 * file is as written and that the outer folder holds nothing but "work", aborting on the first
 * broken promise. The Jail's destructor removes both folders.
 */
#include "fuzz/command_line_harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"

namespace rainex::fuzz {
namespace {

namespace fs = std::filesystem;

// The group every input may name, and the CSV it may import.
const std::map<std::string, std::string>& inputs() {
    // Built once; names are relative to the work folder. The copy in g reaches the data files
    // through "../", which arguments can never form.
    static const std::map<std::string, std::string> files{
        {"GAUGES.LST", "2 1\n2\n1 2\nALPHA.DAT\nBETA.DAT\n"},
        {"ALPHA.DAT",
         "ALPHA      2001 2004    270.\n"
         "ALPHA    2001   10    0   31   42   18    9    3    5   12   28   33   40\n"
         "ALPHA    2002   30   25   22   15   11+   7    0    2   19   35   26   38\n"
         "ALPHA    2003   20   35   28   33   14    6    1    4    9   30   41   29\n"
         "ALPHA    2004   40   20   19   24   16    8    2    0   15   22   37   45\n"},
        {"BETA.DAT",
         "BETA       2001 2004    450.\n"
         "BETA     2001   22    0M  50   61   30   14    6    9   20   47   52   66\n"
         "BETA     2002    0M  52   37   28   21   12    1    3   33   58   44   60\n"
         "BETA     2003   90   67   45   52   25   10    2    7   16   51   69   48\n"
         "BETA     2004   83   41   33   40   27   13    3    0   24   39   61   75\n"},
        {"g/GAUGES.LST", "2 1\n2\n1 2\n../ALPHA.DAT\n../BETA.DAT\n"},
        {"w.csv", "station,year,month,value\nX,2001,1,10\nX,2001,2,12\nY,2001,1,3\nY,2001,2,4\n"},
    };
    return files;
}

// Aborts so that the fuzzer records the input as a crash.
[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "broken promise: %s\n", what.c_str());
    std::abort();
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The arguments of an input, each kept inside the run's folder.
std::vector<std::string> arguments(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    std::size_t at = 0;
    // The "<=" means empty text still gives one argument: an empty input yields a single empty
    // argument. At most 64 arguments are kept.
    while (at <= text.size() && args.size() < 64) {
        std::size_t end = text.find('\0', at);
        if (end == std::string_view::npos) end = text.size();
        std::string arg(text.substr(at, end - at));
        for (char& c : arg)
            if (c == '/') c = '_';
        // Each ".." has its second dot replaced, and the search resumes at the same place: "...."
        // becomes "._.." and then "._._".
        for (std::size_t dots = arg.find(".."); dots != std::string::npos;
             dots = arg.find("..", dots))
            arg[dots + 1] = '_';
        args.push_back(std::move(arg));
        at = end + 1;
    }
    // "a\0" would otherwise give ["a", ""]; with the pop it gives ["a"].
    if (!args.empty() && args.back().empty() && size > 0 && data[size - 1] == '\0')
        args.pop_back();  // a closing NUL ends the last argument
    return args;
}

// The folder of one input, inside a folder of its own that must hold nothing else once the
// command is done; both are removed with everything in them afterwards.
class Jail {
public:
    Jail() {
        std::string templ = (fs::temp_directory_path() / "rainex-fuzz-cli-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the string itself, so templ then names the folder it
        // made.
        if (::mkdtemp(templ.data()) == nullptr) broken("no temporary folder");
        outer_ = templ;
        fs::create_directories(work() / "g");
        for (const auto& [name, text] : inputs())
            std::ofstream(work() / name, std::ios::binary) << text;
    }
    ~Jail() {
        std::error_code ec;
        // The error_code form of remove_all keeps a failed removal from throwing out of the
        // destructor.
        fs::remove_all(outer_, ec);
    }
    Jail(const Jail&) = delete;
    Jail& operator=(const Jail&) = delete;
    fs::path work() const { return outer_ / "work"; }
    const fs::path& outer() const { return outer_; }

private:
    fs::path outer_;
};

}  // namespace

int command_line_one(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = arguments(data, size);
    std::vector<const char*> argv{"rainex"};
    // The pointers refer into args, which stays alive until the call is done.
    for (const std::string& a : args) argv.push_back(a.c_str());

    const Jail jail;
    const fs::path before = fs::current_path();
    fs::current_path(jail.work());
    std::ostringstream out, err;
    const int status =
        cli::command_line(static_cast<int>(argv.size()), argv.data(), out, err, false);
    // Restored before the checks, so the next input starts from the same folder.
    fs::current_path(before);
    const std::string o = out.str(), e = err.str();

    if (status < 0 || status > 3) broken("status " + std::to_string(status));
    // A usage error must write nothing to standard output and exactly two lines to standard error:
    // the second newline is the last character, the first line starts with "rainex", and the text
    // ends with the help hint.
    if (status == 2) {
        const auto first = e.find('\n');
        if (!o.empty() || first == std::string::npos || e.find('\n', first + 1) != e.size() - 1 ||
            e.rfind("rainex", 0) != 0 || !e.ends_with(" --help' for the usage.\n"))
            broken("a usage error that is not its two lines on standard error");
    }
    const bool batch = !args.empty() && args.front() == "batch";
    // A batch is exempt because its table reports each group's stop.
    if (status == 1 && !batch && (e.empty() || e.back() != '\n'))
        broken("a stop without its message on standard error");
    for (const auto& [name, text] : inputs())
        if (read_file(jail.work() / name) != text) broken("input file " + name + " changed");
    // Anything beside "work" in the outer folder was written outside the run's folder.
    for (const auto& entry : fs::directory_iterator(jail.outer()))
        if (entry.path().filename() != "work")
            broken("a file written outside the folder: " + entry.path().string());
    return 0;
}

}  // namespace rainex::fuzz
