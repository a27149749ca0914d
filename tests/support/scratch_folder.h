// A folder for one test: made empty under the system's temporary folder with a name of its own,
// and removed with everything in it when the test is done. Files are written and read by plain
// names relative to it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

namespace rainex::testing {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix = "rainex-test") {
        std::string templ =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(templ.data()) == nullptr)
            throw std::runtime_error("no scratch folder could be made from " + templ);
        dir_ = templ;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!kept_) std::filesystem::remove_all(dir_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return dir_; }
    // Leaves the folder in place when the test is done, to be looked at.
    void keep() { kept_ = true; }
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

private:
    std::filesystem::path dir_;
    bool kept_ = false;
};

// While it lives, the given folder is the working folder; the one before comes back after.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& dir)
        : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~WorkingFolder() {
        std::error_code ec;
        std::filesystem::current_path(before_, ec);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path before_;
};

}  // namespace rainex::testing
