// The command line's fuzz corpus replayed, so that every input kept there (each input that once
// broke the command line among them: regression-*) is tried by every test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/command_line_harness.h"

namespace rainex::reliability {
namespace {

namespace fs = std::filesystem;

TEST(FuzzCorpus, TheCommandLineTakesEveryKeptInput) {
    int tried = 0;
    for (const auto& e : fs::directory_iterator(fs::path(RAINEX_FUZZ_CORPUS) / "command_line")) {
        std::ifstream in(e.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        SCOPED_TRACE(e.path().filename().string());
        EXPECT_EQ(rainex::fuzz::command_line_one(
                      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                  0);
        ++tried;
    }
    EXPECT_GT(tried, 0);
}

}  // namespace
}  // namespace rainex::reliability
