// Runs the real rainex binary on every case folder under tests/e2e/ and compares each output
// with the expected file, line by line.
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
// Every file the run creates must be expected, and every expected file must be created.
// With RAINEX_E2E_UPDATE=1 the actual outputs are written into expected/ instead (read them
// against the layouts before committing them).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(RAINEX_E2E_CASES)) {
        if (entry.is_directory() &&
            (fs::exists(entry.path() / "answers.txt") || fs::exists(entry.path() / "args.txt")))
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> read_lines(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Empty when equal, else a description of the first difference.
std::string compare_files(const fs::path& expected, const fs::path& actual) {
    if (read_all(expected) == read_all(actual)) return {};
    auto e = read_lines(expected);
    auto a = read_lines(actual);
    std::size_t n = std::min(e.size(), a.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (e[i] != a[i]) {
            return "line " + std::to_string(i + 1) + " differs\n  expected: [" + e[i] +
                   "]\n  actual:   [" + a[i] + "]";
        }
    }
    if (e.size() != a.size())
        return "expected " + std::to_string(e.size()) + " lines, got " + std::to_string(a.size());
    return "the files differ in their line ends";
}

// The arguments of args.txt, each quoted for the shell.
std::string quoted_arguments(const fs::path& args) {
    std::string out;
    for (const std::string& arg : read_lines(args)) {
        out += " '";
        for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        out += "'";
    }
    return out;
}

// The plain files under a folder, by path relative to it.
std::set<std::string> files_under(const fs::path& dir) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(dir).string());
    return files;
}

class EndToEnd : public testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, OutputsMatchExpectedFiles) {
    const fs::path case_dir = fs::path(RAINEX_E2E_CASES) / GetParam();
    const fs::path scratch =
        fs::temp_directory_path() / ("rainex-e2e-" + GetParam() + "-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    std::set<std::string> inputs;
    if (fs::exists(case_dir / "input")) {
        fs::copy(case_dir / "input", scratch, fs::copy_options::recursive);
        inputs = files_under(case_dir / "input");
    }
    const bool scripted = fs::exists(case_dir / "args.txt");
    const std::string command =
        scripted ? "cd '" + scratch.string() + "' && '" RAINEX_BINARY "'" +
                       quoted_arguments(case_dir / "args.txt") +
                       " < /dev/null > console.txt 2> stderr.txt"
                 : "cd '" + scratch.string() + "' && '" RAINEX_BINARY "' < '" +
                       (case_dir / "answers.txt").string() + "' > console.txt 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << "rainex did not exit normally";
    const int status = WEXITSTATUS(raw);
    { std::ofstream(scratch / "status.txt") << status << "\n"; }
    if (scripted && fs::file_size(scratch / "stderr.txt") == 0) fs::remove(scratch / "stderr.txt");

    const fs::path expected_dir = case_dir / "expected";
    std::set<std::string> produced;
    for (const std::string& name : files_under(scratch))
        if (!inputs.count(name)) produced.insert(name);
    // Inputs the run may have rewritten are compared too when an expected copy exists.
    if (std::getenv("RAINEX_E2E_UPDATE")) {
        fs::create_directories(expected_dir);
        for (const auto& name : produced) {
            fs::create_directories((expected_dir / name).parent_path());
            fs::copy_file(scratch / name, expected_dir / name,
                          fs::copy_options::overwrite_existing);
        }
        fs::remove_all(scratch);
        GTEST_SKIP() << "expected files written for " << GetParam();
    }
    const std::set<std::string> expected = files_under(expected_dir);
    for (const auto& name : produced)
        EXPECT_TRUE(expected.count(name)) << "unexpected output file " << name;
    for (const auto& name : expected) {
        if (!fs::exists(scratch / name)) {
            ADD_FAILURE() << "missing output file " << name;
            continue;
        }
        std::string diff = compare_files(expected_dir / name, scratch / name);
        EXPECT_TRUE(diff.empty()) << GetParam() << "/" << name << ": " << diff;
    }
    // Inputs are never changed by a run.
    for (const auto& name : inputs) {
        EXPECT_EQ(read_all(case_dir / "input" / name), read_all(scratch / name))
            << "input " << name << " was changed";
    }
    if (!HasFailure()) fs::remove_all(scratch);
}

std::string case_test_name(const testing::TestParamInfo<std::string>& param) {
    std::string id = param.param;
    for (char& c : id)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return id;
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(case_names()), case_test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EndToEnd);

}  // namespace
