// A scratch folder for one test: made empty, made the working folder while the test runs, and
// removed afterwards, so that file names in answers and gauge lists stay short and relative.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace rainex::testing {

class ScratchDir {
public:
    ScratchDir() : before_(std::filesystem::current_path()) {
        static std::atomic<int> count{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("rainex-driver-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::current_path(before_, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    static void write(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    static std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Copies a fixture of tests/driver/data into the scratch folder under its own name.
    static void fixture(const std::string& name) {
        std::filesystem::copy_file(std::filesystem::path(RAINEX_TEST_DATA) / name, name);
    }

private:
    std::filesystem::path before_;
    std::filesystem::path dir_;
};

}  // namespace rainex::testing
