// Runs the real rainex binary on every case folder under tests/e2e/ (see e2e_case.h) and compares
// each output with the expected file, line by line. Every file the run creates must be expected,
// and every expected file must be created. The expected files are rewritten only by the separate
// program e2e_update (target update_expected), never by this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_case.h"

namespace fs = std::filesystem;

namespace {

using rainex::e2e::case_names;
using rainex::e2e::files_under;
using rainex::e2e::read_lines;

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

class EndToEnd : public testing::TestWithParam<std::string> {};

TEST(EndToEndCases, ThereIsAtLeastOneCase) {
    EXPECT_FALSE(case_names().empty()) << "no case folder under " << RAINEX_E2E_CASES;
}

TEST_P(EndToEnd, OutputsMatchExpectedFiles) {
    const fs::path case_dir = fs::path(RAINEX_E2E_CASES) / GetParam();
    rainex::testing::ScratchFolder scratch("rainex-e2e-" + GetParam());
    const auto [exited, inputs, produced] = rainex::e2e::run_case(GetParam(), scratch);
    ASSERT_TRUE(exited) << "rainex did not exit normally";

    const fs::path expected_dir = case_dir / "expected";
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
    if (HasFailure()) {
        scratch.keep();
        ADD_FAILURE() << "the run's files are kept in " << scratch.path();
    }
}

std::string case_test_name(const testing::TestParamInfo<std::string>& param) {
    std::string id = param.param;
    for (char& c : id)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return id;
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(case_names()), case_test_name);

}  // namespace
