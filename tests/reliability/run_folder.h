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

namespace rainex::reliability {

struct Outcome {
    int status = -1;
    std::string console;
};

class RunFolder {
public:
    RunFolder() {
        static std::atomic<int> count{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("rainex-reliability-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~RunFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return dir_; }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The plain files of the folder and their contents.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> all;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            if (e.is_regular_file()) all[e.path().filename().string()] = read(e.path().filename());
        return all;
    }

    // The real program, answers on its standard input, held to 60 seconds: a run that hangs
    // comes back with status 124.
    Outcome run_binary(const std::string& answers) const {
        write(".answers", answers);
        const std::string command = "cd '" + dir_.string() +
                                    "' && timeout 60 '" RAINEX_BINARY
                                    "' < .answers > .console 2>&1";
        const int raw = std::system(command.c_str());
        Outcome o;
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        o.console = read(".console");
        std::filesystem::remove(dir_ / ".answers");
        std::filesystem::remove(dir_ / ".console");
        return o;
    }

    // The driver's run function, in this process, with this folder as the working folder.
    Outcome run_here(const std::string& answers) const {
        const auto before = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        std::istringstream in(answers);
        std::ostringstream out;
        Outcome o;
        o.status = rainex::run(in, out);
        o.console = out.str();
        std::filesystem::current_path(before);
        return o;
    }

private:
    std::filesystem::path dir_;
};

// The last line of a console transcript.
inline std::string last_line(const std::string& console) {
    std::string text = console;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const auto at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

}  // namespace rainex::reliability
