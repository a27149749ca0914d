// Degenerate data, over many generated runs made in process: seasons of all zeros, a single
// gauge, a gauge with one present value, gauges with one value repeated or none at all, 10
// gauges over 200 years, values up to 99999 in the wide layout, negative values, a month in every
// season, and random mixtures of these at every level. Every run must end "There you go!" with
// status 0 (3, with the account of them, when some month of a season could not be estimated),
// and its outputs hold only printable text with no NaN or infinity. Runs are repeated
// with the memory they reuse filled with other garbage, and must come out the same byte for byte,
// so no output depends on a value that was never set.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "generated_runs.h"
#include "run_folder.h"

namespace rainex::reliability {
namespace {

// The first character that is neither printable nor a line end nor a form feed, or -1.
long unprintable_at(const std::string& text) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (!(c == '\n' || c == '\f' || (c >= 32 && c < 127))) return static_cast<long>(k);
    }
    return -1;
}

// Leaves the stack below the caller full of a pattern, so that a value read before it is set
// would come out differently from one run to the next.
[[gnu::noinline]] void dirty_stack(unsigned char pattern) {
    volatile unsigned char block[256 * 1024];
    for (auto& b : block) b = pattern;
}

struct Result {
    Outcome outcome;
    std::map<std::string, std::string> outputs;
};

Result run_case(const Generated& g, unsigned char garbage) {
    RunFolder folder;
    folder.write("GAUGES.LST", g.list);
    for (const auto& [name, text] : g.files) folder.write(name, text);
    mallopt(M_PERTURB, garbage);
    dirty_stack(garbage);
    Result r;
    r.outcome = folder.run_here(g.answers);
    mallopt(M_PERTURB, 0);
    for (const auto& [name, text] : folder.files())
        if (name != "GAUGES.LST" && !g.files.count(name)) r.outputs[name] = text;
    return r;
}

// The check the runs below rely on: a NaN or an infinity as printed, never a word that merely
// holds the letters.
TEST(DegenerateData, TheNanCheckFindsNanAndInfinityAsWordsOnly) {
    const struct {
        const char* text;
        bool found;
    } cases[] = {
        {"nan", true},
        {"  -nan ", true},
        {"NaN.", true},
        {"   inf", true},
        {"-INF\n", true},
        {"Infinity", true},
        {"  -infinity ", true},
        {"1.0E+00 inf", true},
        {"infilled", false},
        {"financial", false},
        {"banana", false},
        {"RAINEX TOOK  2", false},
        {"", false},
        {"Infinite", false},
    };
    for (const auto& c : cases) EXPECT_EQ(fuzz::has_nan_or_inf(c.text), c.found) << c.text;
}

TEST(DegenerateData, EveryRunEndsWellWithCleanOutputs) {
    struct Plan {
        Kind kind;
        int runs;
    } plans[] = {
        {Kind::zero_season, 12},   {Kind::single_gauge, 12}, {Kind::one_present, 12},
        {Kind::constant_gauge, 8}, {Kind::empty_gauge, 8},   {Kind::big, 1},
        {Kind::wide_large, 10},    {Kind::negative, 12},     {Kind::month_in_every_season, 8},
        {Kind::mixture, 40},
    };
    std::mt19937 rng(20240607);
    int tried = 0;
    for (const Plan& plan : plans) {
        for (int n = 0; n < plan.runs; ++n) {
            const Generated g = generate(plan.kind, rng);
            SCOPED_TRACE(std::string(kind_name(plan.kind)) + ", run " + std::to_string(n) +
                         "; answers:\n" + g.answers + "gauge list:\n" + g.list);
            const Result r = run_case(g, 0xA5);
            ++tried;
            // 3 when some month of a season could not be estimated, which the account says.
            const bool account =
                r.outcome.console.find("\n Months not estimated") != std::string::npos;
            ASSERT_EQ(r.outcome.status, account ? 3 : 0) << r.outcome.console.substr(
                r.outcome.console.size() > 2000 ? r.outcome.console.size() - 2000 : 0);
            EXPECT_EQ(last_line(r.outcome.console), "There you go!");
            if (!g.warning.empty()) {
                EXPECT_NE(r.outcome.console.find("\n" + g.warning), std::string::npos);
            }
            EXPECT_FALSE(fuzz::has_nan_or_inf(r.outcome.console));
            EXPECT_EQ(unprintable_at(r.outcome.console), -1);
            for (const auto& [name, text] : r.outputs) {
                EXPECT_FALSE(fuzz::has_nan_or_inf(text)) << name;
                EXPECT_EQ(unprintable_at(text), -1) << name;
            }
            // Every other run again, over other garbage: the same bytes everywhere.
            if (n % 2 == 0 && plan.kind != Kind::big) {
                const Result again = run_case(g, 0x5A);
                EXPECT_EQ(again.outcome.console, r.outcome.console);
                EXPECT_TRUE(again.outputs == r.outputs) << "outputs differ between runs";
            }
        }
    }
    std::printf("degenerate runs tried: %d\n", tried);
}

}  // namespace
}  // namespace rainex::reliability
