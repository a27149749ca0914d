// A scratch folder for one test, made the working folder while the test runs and removed
// afterwards, so that file names in answers and gauge lists stay short and relative.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/scratch_folder.h"

namespace rainex::testing {

class ScratchDir {
public:
    ScratchDir() = default;

    // Files of the working folder, that is of the scratch folder while one lives.
    static void write(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    static std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Copies a fixture of tests/driver/data into the working folder under its own name.
    static void fixture(const std::string& name) {
        std::filesystem::copy_file(std::filesystem::path(RAINEX_TEST_DATA) / name, name);
    }

private:
    ScratchFolder folder_{"rainex-driver"};
    WorkingFolder here_{folder_.path()};
};

}  // namespace rainex::testing
