// The season engine's work tables are written before they are read: the program allocates them
// without filling them, so an engine run on work tables full of garbage must give the same bits
// as one on zeroed tables, at every level, whatever season came before.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_work.h"
#include "engine/season_record.h"
#include "engine/togo.h"
#include "io/label.h"
#include "io/limits.h"
#include "io/sinks.h"
#include "tests/support/lcg.h"

namespace rainex {
namespace {

// A season of NG gauges over NYR years of NMON months, related gauges with a share missing;
// `odd` gauges are left out of the regression (one with no value, one constant).
struct Case {
    const char* name;
    int NG, NYR, NMON;
    float missing;
    bool odd;
};

// What one engine call gave: the infilled matrix, the logs, the counts and the record.
struct Outcome {
    std::vector<std::uint32_t> bits;  // Z, then the record's per-value tables, as bit patterns
    std::string console, printed, plotted;
    std::array<std::int32_t, kMaxGauges> JCOUNT{};
    int passes = 0;
    bool converged = false;
};

class SeasonCase {
public:
    explicit SeasonCase(const Case& c) : c_(c) {
        Lcg rng(7u + static_cast<std::uint32_t>(c.NG * 131 + c.NYR * 7 + c.NMON));
        const int NROWS = c.NYR * c.NMON;
        for (int r = 1; r <= NROWS; ++r) {
            const float a = 20.0f + 180.0f * rng.uniform();
            for (int j = 1; j <= c.NG; ++j) {
                const float v = static_cast<float>(static_cast<int>(
                    a * (0.5f + 0.1f * static_cast<float>(j)) + 30.0f * rng.uniform()));
                zor(r, j) = rng.uniform() < c.missing ? kMissing : v;
            }
            if (c.odd && c.NG >= 4) {
                zor(r, 2) = kMissing;
                if (zor(r, 4) != kMissing) zor(r, 4) = 55.0f;
            }
        }
        for (int j = 1; j <= kMaxGauges; ++j) {
            labels_[static_cast<std::size_t>(j - 1)] = blank_label();
            labels_[static_cast<std::size_t>(j - 1)][7] = static_cast<char>('0' + j % 10);
        }
        for (int k = 1; k <= c.NMON; ++k) LCZN_[static_cast<std::size_t>((k - 1) * 12)] = k;
    }

    Outcome run(EngineWork& work, int IDIAG) {
        std::ostringstream console, printed, plotted;
        const Sinks sinks{console, printed, plotted};
        const int NROWS = c_.NYR * c_.NMON;
        const Season season{.ZOR = Table2<const float>(ZOR_.data(), kMaxRows, kMaxGauges),
                            .NROWS = NROWS,
                            .NG = c_.NG,
                            .ISEAS = 1,
                            .NMON = c_.NMON,
                            .IYOFF = 1899,
                            .IDIAG = IDIAG,
                            .LABEL = Table1<const Label>(labels_.data(), kMaxGauges),
                            .LCZN = Table2<const std::int32_t>(LCZN_.data(), 12, 12)};
        Outcome o;
        std::vector<float> Z(kMaxRows * kMaxGauges, 0.0f);
        auto record = std::make_unique<SeasonRecord>();
        record->fit_wanted = true;
        togo(season, Table2<float>(Z.data(), kMaxRows, kMaxGauges),
             Table1<std::int32_t>(o.JCOUNT.data(), kMaxGauges), work, sinks, record.get());
        const auto keep = [&](Table2<const float> t) {
            for (int j = 1; j <= c_.NG; ++j)
                for (int r = 1; r <= NROWS; ++r)
                    o.bits.push_back(std::bit_cast<std::uint32_t>(t(r, j)));
        };
        keep(Table2<const float>(Z.data(), kMaxRows, kMaxGauges));
        keep(std::as_const(*record).se());
        keep(record->yobs());
        keep(record->loo());
        keep(record->rstar());
        for (int j = 1; j <= c_.NG; ++j) {
            const GaugeSkill& s = std::as_const(*record).skill(j);
            o.bits.push_back(s.formed ? 1u : 0u);
            o.bits.push_back(static_cast<std::uint32_t>(s.n));
            for (float v : {s.loo_rmse, s.bias, s.nse, record->se_residuals(j)})
                o.bits.push_back(std::bit_cast<std::uint32_t>(v));
        }
        o.console = console.str();
        o.printed = printed.str();
        o.plotted = plotted.str();
        o.passes = work.convergence.passes;
        o.converged = work.convergence.converged;
        return o;
    }

private:
    float& zor(int r, int j) { return ZOR_[static_cast<std::size_t>(r - 1 + (j - 1) * kMaxRows)]; }

    Case c_;
    std::vector<float> ZOR_ = std::vector<float>(kMaxRows * kMaxGauges, kMissing);
    std::array<Label, kMaxGauges> labels_{};
    std::array<std::int32_t, 144> LCZN_{};
};

TEST(WorkTables, GarbageInTheWorkTablesChangesNoBitOfWhatTheEngineGives) {
    const Case cases[] = {
        {"full season", kMaxGauges, kMaxYears, 12, 0.2f, false},
        {"three months over 30 years", 6, 30, 3, 0.15f, false},
        {"gauges left out of the regression", 8, 40, 4, 0.25f, true},
        {"one gauge", 1, 25, 2, 0.3f, false},
        {"nothing missing", 4, 20, 1, 0.0f, false},
        {"few intact rows", 10, 3, 2, 0.5f, false},
    };
    // Bytes that make every float a NaN, a large number and a small one, and every count wild.
    const unsigned char patterns[] = {0xFF, 0x7F, 0x42};
    for (const unsigned char pattern : patterns) {
        // One work area for all cases, as a run keeps it: each season sees what the one before
        // left, on top of the garbage it started with.
        auto dirty = new_engine_work();
        std::memset(static_cast<void*>(dirty.get()), pattern, sizeof(EngineWork));
        dirty->convergence = Convergence{};
        for (const Case& c : cases) {
            for (int IDIAG = 0; IDIAG <= 4; ++IDIAG) {
                SeasonCase season(c);
                auto clean = std::make_unique<EngineWork>();
                const Outcome want = season.run(*clean, IDIAG);
                const Outcome got = season.run(*dirty, IDIAG);
                const std::string where = std::string(c.name) + ", level " + std::to_string(IDIAG) +
                                          ", bytes " + std::to_string(pattern);
                EXPECT_EQ(got.bits, want.bits) << where;
                EXPECT_EQ(got.console, want.console) << where;
                EXPECT_EQ(got.printed, want.printed) << where;
                EXPECT_EQ(got.plotted, want.plotted) << where;
                EXPECT_EQ(got.JCOUNT, want.JCOUNT) << where;
                EXPECT_EQ(got.passes, want.passes) << where;
                EXPECT_EQ(got.converged, want.converged) << where;
            }
        }
    }
}

}  // namespace
}  // namespace rainex
