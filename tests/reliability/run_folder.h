// A folder for one run: made empty under the system's temporary folder, removed afterwards.
// Files are written and read by plain names relative to it; a run is made either by the real
// binary with the folder as its working folder, or in process with the folder made current.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "driver/run.h"
#include "tests/support/scratch_folder.h"

namespace rainex::reliability {

struct Outcome {
    int status = -1;
    std::string console;
};

// A scratch folder in which the program is run.
class RunFolder : public rainex::testing::ScratchFolder {
public:
    RunFolder() : ScratchFolder("rainex-reliability") {}

    // The real program, answers on its standard input, held to 60 seconds: a run that hangs
    // comes back with status 124.
    Outcome run_binary(const std::string& answers) const {
        write(".answers", answers);
        const std::string command = "cd '" + path().string() +
                                    "' && timeout 60 '" RAINEX_BINARY
                                    "' < .answers > .console 2>&1";
        const int raw = std::system(command.c_str());
        Outcome o;
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        o.console = read(".console");
        std::filesystem::remove(path() / ".answers");
        std::filesystem::remove(path() / ".console");
        return o;
    }

    // The driver's run function, in this process, with this folder as the working folder.
    Outcome run_here(const std::string& answers) const {
        const rainex::testing::WorkingFolder here(path());
        std::istringstream in(answers);
        std::ostringstream out;
        Outcome o;
        o.status = rainex::run(in, out);
        o.console = out.str();
        return o;
    }
};

// The last line of a console transcript.
inline std::string last_line(const std::string& console) {
    std::string text = console;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const auto at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

}  // namespace rainex::reliability
