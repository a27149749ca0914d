// The fuzz corpus replayed through the fuzzed entry points, so that every input kept there
// (each input that once broke the program among them: regression-*) is tried by every test run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/harness.h"

namespace rainex::reliability {
namespace {

namespace fs = std::filesystem;

int replay(const std::string& target, int (*entry)(const std::uint8_t*, std::size_t)) {
    int tried = 0;
    for (const auto& e : fs::directory_iterator(fs::path(RAINEX_FUZZ_CORPUS) / target)) {
        std::ifstream in(e.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        SCOPED_TRACE(e.path().filename().string());
        EXPECT_EQ(entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
        ++tried;
    }
    return tried;
}

TEST(FuzzCorpus, TheReaderTakesEveryKeptInput) {
    EXPECT_GT(replay("reader", &rainex::fuzz::read_one), 0);
}

TEST(FuzzCorpus, AWholeRunTakesEveryKeptInput) {
    EXPECT_GT(replay("run", &rainex::fuzz::run_one), 0);
}

TEST(FuzzCorpus, TheCsvImportTakesEveryKeptInput) {
    EXPECT_GT(replay("import", &rainex::fuzz::import_one), 0);
}

}  // namespace
}  // namespace rainex::reliability
