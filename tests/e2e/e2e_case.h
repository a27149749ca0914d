// One end-to-end case: the real rainex binary run in a scratch folder on the case's inputs.
// Shared by the end-to-end test and by the program that rewrites the expected files
// (e2e_update).
//
// A case folder holds:
//   input/          files copied into a scratch folder before the run (gauge list, data files...)
//   answers.txt     the operator's answers, given on standard input, or
//   args.txt        the command line's arguments, one a line (`run`, `g/GAUGES.LST`, ...), with
//                   nothing on standard input; rainex is started in the scratch folder
//   expected/       console.txt (standard output), status.txt (the exit status), stderr.txt
//                   when the command line wrote to standard error, and one file per file the run
//                   leaves in the scratch folder or its subfolders (logs, patched files), at the
//                   same relative path
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace rainex::e2e {

namespace fs = std::filesystem;

// The case folders under tests/e2e/, by name, in order.
inline std::vector<std::string> case_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(RAINEX_E2E_CASES)) {
        if (entry.is_directory() &&
            (fs::exists(entry.path() / "answers.txt") || fs::exists(entry.path() / "args.txt")))
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> read_lines(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The arguments of args.txt, each quoted for the shell.
inline std::string quoted_arguments(const fs::path& args) {
    std::string out;
    for (const std::string& arg : read_lines(args)) {
        out += " '";
        for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        out += "'";
    }
    return out;
}

// The plain files under a folder, by path relative to it.
inline std::set<std::string> files_under(const fs::path& dir) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(dir).string());
    return files;
}

// Text with every time written as digits, a point, two digits and "s" (then no letter or digit)
// kept as "-.--s".
inline std::string blank_times(const std::string& text) {
    const auto digit = [&](std::size_t i) {
        return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    };
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (digit(i) && (i == 0 || !digit(i - 1))) {
            std::size_t j = i;
            while (digit(j)) ++j;
            const std::size_t end = j + 4;  // ".dd" and "s"
            if (j < text.size() && text[j] == '.' && digit(j + 1) && digit(j + 2) &&
                j + 3 < text.size() && text[j + 3] == 's' &&
                (end >= text.size() ||
                 !(std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '_'))) {
                out += "-.--s";
                i = end;
                continue;
            }
            out.append(text, i, j - i);
            i = j;
            continue;
        }
        out += text[i++];
    }
    return out;
}

struct CaseRun {
    bool exited = false;             // the binary ended normally (its status is in status.txt)
    std::set<std::string> inputs;    // the files copied in from input/
    std::set<std::string> produced;  // every other file under the folder after the run
};

// Runs case name in folder, which must be empty.
inline CaseRun run_case(const std::string& name, const testing::ScratchFolder& folder) {
    const fs::path case_dir = fs::path(RAINEX_E2E_CASES) / name;
    const fs::path scratch = folder.path();
    CaseRun run;
    if (fs::exists(case_dir / "input")) {
        fs::copy(case_dir / "input", scratch, fs::copy_options::recursive);
        run.inputs = files_under(case_dir / "input");
    }
    const bool scripted = fs::exists(case_dir / "args.txt");
    const std::string command =
        scripted ? "cd '" + scratch.string() + "' && '" RAINEX_BINARY "'" +
                       quoted_arguments(case_dir / "args.txt") +
                       " < /dev/null > console.txt 2> stderr.txt"
                 : "cd '" + scratch.string() + "' && '" RAINEX_BINARY "' < '" +
                       (case_dir / "answers.txt").string() + "' > console.txt 2>&1";
    const int raw = std::system(command.c_str());
    run.exited = WIFEXITED(raw);
    if (!run.exited) return run;
    folder.write("status.txt", std::to_string(WEXITSTATUS(raw)) + "\n");
    if (scripted && fs::file_size(scratch / "stderr.txt") == 0) fs::remove(scratch / "stderr.txt");
    // A batch table's times vary from run to run: they are kept as "-.--s".
    if (scripted && read_lines(case_dir / "args.txt").front() == "batch") {
        std::ifstream in(scratch / "console.txt", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        in.close();
        std::ofstream(scratch / "console.txt", std::ios::binary | std::ios::trunc)
            << blank_times(text.str());
    }
    for (const std::string& file : files_under(scratch))
        if (!run.inputs.count(file)) run.produced.insert(file);
    return run;
}

}  // namespace rainex::e2e
