// The checked contracts (io/contract.h): in a checked build an index outside its table, or a
// kernel called against its REQUIRES line, aborts with the table's name and the index, where
// the flattened 1-based tables would otherwise read or write the neighbouring cell unseen (even
// by AddressSanitizer: the cell is inside the table's storage). A Release build has no checks,
// and the tests say so and skip.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/run_tables.h"
#include "engine/engine_work.h"
#include "engine/row_kernels.h"
#include "engine/season_record.h"
#include "io/limits.h"
#include "io/table.h"

namespace rainex {
namespace {

struct Broken {
    const char* what;
    std::function<void()> call;
    const char* message;  // a regular expression the dying message must match
};

class Contracts : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef RAINEX_CHECKS
        GTEST_SKIP() << "a build without RAINEX_CHECKS checks no contract";
#endif
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void expect_deaths(const std::vector<Broken>& cases) {
        for (const Broken& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_DEATH(c.call(), c.message);
        }
    }
};

TEST_F(Contracts, RunTablesCheckEveryIndexAgainstItsExtent) {
    auto t = std::make_unique<RunTables>();
    // The last cell of each table is in range.
    t->IDATA(kMaxYears, kMaxGauges, 12) = 7;
    EXPECT_EQ(t->IDATA(kMaxYears, kMaxGauges, 12), 7);
    t->JCOUNT(kMaxGauges) = 3;
    EXPECT_EQ(t->JCOUNT(kMaxGauges), 3);
    EXPECT_EQ(t->XM(kMaxGauges, 13), 0);
    EXPECT_EQ(t->LCZN(kMaxSeasons, kMaxMonths), 0);

    RunTables& r = *t;
    expect_deaths({
        {"IDATA year past the run", [&] { r.IDATA(201, 1, 1) = 1; },
         "contract broken: IDATA index j = 201 outside 1\\.\\.200"},
        {"IDATA year 0", [&] { (void)r.IDATA(0, 1, 1); }, "IDATA index j = 0 outside 1\\.\\.200"},
        {"JCODE gauge 11", [&] { r.JCODE(1, 11, 1) = '?'; },
         "JCODE index i = 11 outside 1\\.\\.10"},
        {"KREAD month 13", [&] { (void)r.KREAD(1, 1, 13); },
         "KREAD index m = 13 outside 1\\.\\.12"},
        {"JCOUNT gauge 11", [&] { r.JCOUNT(11) += 1; },
         "contract broken: JCOUNT index i = 11 outside 1\\.\\.10"},
        {"ISUMA year 201", [&] { (void)r.ISUMA(201, 1); },
         "ISUMA index j = 201 outside 1\\.\\.200"},
        {"SD month 14", [&] { (void)r.SD(1, 14); }, "SD index m = 14 outside 1\\.\\.13"},
        {"LCZN season 13", [&] { (void)r.LCZN(13, 1); }, "LCZN index s = 13 outside 1\\.\\.12"},
        {"MCZN season 0", [&] { (void)r.MCZN(0); }, "MCZN index s = 0 outside 1\\.\\.12"},
        {"PTCHIN row 2401", [&] { r.PTCHIN()(2401, 1) = 0.0f; },
         "PTCHIN index i = 2401 outside 1\\.\\.2400"},
        {"a lane past the last", [&] { (void)r.lane_PTCHIN(kMaxSeasonLanes); },
         "season lane index n = 6 outside 1\\.\\.5"},
    });
}

TEST_F(Contracts, EngineTablesKeepTheirNamesThroughTheViews) {
    auto work = new_engine_work();
    EngineWork& w = *work;
    w.zold()(kMaxRows, kMaxGauges) = 1.0f;
    expect_deaths({
        {"ZOLD row 2401", [&] { w.zold()(2401, 1) = 0.0f; },
         "contract broken: ZOLD index i = 2401 outside 1\\.\\.2400"},
        // A view handed on, made const, or cut to a column still says whose it is.
        {"ZOLD gauge 11 through a const view",
         [&] {
             Table2<const float> z = w.zold();
             (void)z(1, 11);
         },
         "ZOLD index j = 11 outside 1\\.\\.10"},
        {"a column of U past its length", [&] { (void)w.u().column(1)(2401); },
         "U index i = 2401 outside 1\\.\\.2400"},
        {"STATS has three rows", [&] { (void)w.stats()(4, 1); },
         "STATS index i = 4 outside 1\\.\\.3"},
        {"an unnamed view",
         [] {
             float cells[4] = {};
             Table1<float> v(cells, 4);
             (void)v(5);
         },
         "table index i = 5 outside 1\\.\\.4"},
    });
}

TEST_F(Contracts, SeasonRecordAndKernels) {
    auto rec = std::make_unique_for_overwrite<SeasonRecord>();
    const std::int32_t lczn[kMaxSeasons * kMaxMonths] = {1};
    rec->begin(1, 1, Table2<const std::int32_t>(lczn, kMaxSeasons, kMaxMonths), 10, 2, 1960);
    SeasonRecord& r = *rec;
    float z[16] = {}, out[16] = {};
    const int cols[11] = {};
    float a[100] = {};
    expect_deaths({
        {"no outlier listed", [&] { (void)r.outlier(1); }, "outliers index n = 1 outside 1\\.\\.0"},
        {"BETA gauge 11", [&] { (void)r.beta(11, 1); }, "BETA index k = 11 outside 1\\.\\.10"},
        {"a row past the season", [&] { (void)r.row_year(11); },
         "season rows index r = 11 outside 1\\.\\.10"},
        {"SE row 2401", [&] { r.se()(2401, 1) = 0.0f; }, "SE index i = 2401 outside 1\\.\\.2400"},
        {"quadratic forms of 11 columns",
         [&] { quadratic_forms(VectorUnit::plain, z, 16, 1, cols, 11, a, out); },
         "contract broken: quadratic_forms: rows >= 0, 0 <= n <= 10"},
        {"copy of no column", [&] { (void)copy_columns(VectorUnit::plain, z, 4, out, 4, 4, 0); },
         "copy_columns: rows >= 0, cols >= 1"},
    });
}

}  // namespace
}  // namespace rainex
