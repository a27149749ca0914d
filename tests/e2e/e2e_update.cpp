// Rewrites the expected files of end-to-end cases with what the program now writes: every case,
// or the cases named on the command line. Built as e2e_update and run for every case by the
// target update_expected (cmake --build build --target update_expected); it is never part of the
// test run. Read
// the new files against the layouts, and their differences with git diff, before committing them.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_case.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<std::string> names(argv + 1, argv + argc);
    if (names.empty()) names = rainex::e2e::case_names();
    int status = 0;
    for (const auto& name : names) {
        const fs::path case_dir = fs::path(RAINEX_E2E_CASES) / name;
        if (!fs::exists(case_dir / "answers.txt") && !fs::exists(case_dir / "args.txt")) {
            std::fprintf(stderr, "%s: no such case\n", name.c_str());
            status = 1;
            continue;
        }
        const rainex::testing::ScratchFolder folder("rainex-e2e-" + name);
        const auto run = rainex::e2e::run_case(name, folder);
        if (!run.exited) {
            std::fprintf(stderr, "%s: rainex did not exit normally; nothing written\n",
                         name.c_str());
            status = 1;
            continue;
        }
        const fs::path expected = fs::path(RAINEX_E2E_CASES) / name / "expected";
        fs::remove_all(expected);
        fs::create_directories(expected);
        for (const auto& file : run.produced) {
            fs::create_directories((expected / file).parent_path());
            fs::copy_file(folder / file, expected / file, fs::copy_options::overwrite_existing);
        }
        std::printf("%s: %zu expected files written\n", name.c_str(), run.produced.size());
    }
    return status;
}
