// The season record holds what the season engine wrote to the logs, as numbers: each field is
// checked against the lines of the same call, laid out with the same fixed-layout writer.
#include "engine/season_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_work.h"
#include "engine/togo.h"
#include "io/fixed_line.h"
#include "io/limits.h"
#include "tests/engine/season_tables.h"
#include "tests/support/labels.h"
#include "tests/support/lcg.h"
#include "tests/support/text_lines.h"

namespace rainex {
namespace {

std::string text_of(const FixedLine& line) { return std::string(line.view()); }

// A season of NMON months over NYR years of NG related gauges, a share of the values missing and
// a few values made odd so that the prescreening and the outlier tables have something to show.
struct Trial : SeasonTables {
    Trial(int nyr, int ng, int nmon, float missing_share, std::uint32_t seed)
        : SeasonTables(nyr * nmon, ng, nmon, 2) {
        for (int k = 1; k <= NMON; ++k) lczn_at(ISEAS, k) = k + 2;
        Lcg g(seed);
        for (int r = 1; r <= NROWS; ++r) {
            const float a = 50.0f + 150.0f * g.uniform();
            const float b = 20.0f + 100.0f * g.uniform();
            for (int j = 1; j <= NG; ++j) {
                const float wa = 0.3f + 0.1f * static_cast<float>(j);
                const float wb = 1.2f - 0.1f * static_cast<float>(j);
                float v = std::floor(wa * a + wb * b + 25.0f * (g.uniform() - 0.5f));
                if (g.uniform() < 0.03f) v *= 4.0f;  // an odd value now and then
                zor(r, j) = g.uniform() < missing_share ? kMissing : v;
            }
        }
    }

    void run(int IDIAG, SeasonRecord* record) {
        clear_logs();
        togo(season(IDIAG), z_table(), jcount_table(), *work, sinks(), record);
    }
};

// An outlier table row as togo lays it out, from the record.
std::string table_row(const OutlierRow& o) {
    FixedLine line;
    line.i(o.month, 7).x(5).i(o.year, 5).f(o.y, 10, 0).f(o.yhat, 10, 0).f(o.resid, 10, 0);
    if (o.rstar_formed) {
        line.f(o.rstar, 9, 2);
    } else {
        line.fill('*', 9);
    }
    line.ch(o.rstar_flag ? '#' : ' ');
    if (o.C_formed) {
        line.f(o.C, 9, 2);
    } else {
        line.fill('*', 9);
    }
    line.ch(o.C_flag ? '#' : ' ');
    return text_of(line);
}

// The table rows of the printed log, gauge by gauge: the lines after each column heading and its
// empty line, up to the next heading.
std::vector<std::vector<std::string>> logged_rows(const std::string& log, int NG) {
    std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(NG));
    const auto lines = lines_of(log);
    int gauge = 0;
    std::size_t skip = 0;
    for (const auto& l : lines) {
        if (l.rfind(" Potential OUTLIERS for gauge ", 0) == 0) {
            ++gauge;
            skip = 4;
            continue;
        }
        if (skip > 0) {
            --skip;
            continue;
        }
        if (gauge >= 1 && !l.empty()) rows[static_cast<std::size_t>(gauge - 1)].push_back(l);
    }
    return rows;
}

TEST(SeasonRecord, HoldsTheCountsPassesCoefficientsAndOutliersThatTheLogsShow) {
    for (const int level : {1, 3}) {
        Trial s(40, 4, 3, 0.15f, 77u);
        auto record = std::make_unique<SeasonRecord>();
        s.run(level, record.get());
        const SeasonRecord& rec = *record;
        const auto console = lines_of(s.console.str());

        // The layout and the counts block.
        EXPECT_EQ(rec.season, 2);
        EXPECT_EQ(rec.NMON, 3);
        EXPECT_EQ(rec.NYR, 40);
        EXPECT_EQ(rec.row_month(41), 4);
        EXPECT_EQ(rec.row_year(41), 1950);
        ASSERT_GE(console.size(), 3u);
        EXPECT_EQ(
            console[2],
            text_of(
                FixedLine().i(rec.NG, 10).i(rec.NROWS, 10).i(rec.intact, 10).i(rec.missing, 10)));

        // Every pass line of the console, and nothing more.
        std::vector<std::string> passes;
        for (int c = 1; c <= rec.passes; ++c)
            passes.push_back(
                text_of(FixedLine().i(c, 10).f(rec.change(c), 10, 4).f(rec.tolerance, 10, 4)));
        const std::vector<std::string> logged(console.end() - rec.passes, console.end());
        EXPECT_EQ(logged, passes);
        EXPECT_GE(rec.passes, 1);
        EXPECT_EQ(rec.converged, !(rec.tolerance < rec.change(rec.passes)));

        // The coefficients and statistics are the engine's own.
        for (int j = 1; j <= s.NG; ++j) {
            EXPECT_EQ(rec.role(j), GaugeRole::regressed);
            for (int k = 1; k <= s.NG; ++k) EXPECT_EQ(rec.beta(k, j), s.work->beta()(k, j));
            EXPECT_EQ(rec.mean(j), s.work->stats()(2, j));
            EXPECT_EQ(rec.sd(j), s.work->stats()(3, j));
        }

        // The s.e. of residuals of each heading, and the table rows.
        const auto lines = lines_of(s.printed.str());
        int gauge = 0;
        for (const auto& l : lines) {
            if (l.rfind(" Potential OUTLIERS for gauge ", 0) != 0) continue;
            ++gauge;
            ASSERT_TRUE(rec.se_formed(gauge));
            EXPECT_EQ(l.substr(l.size() - 6),
                      text_of(FixedLine().f(rec.se_residuals(gauge), 6, 0)));
        }
        EXPECT_EQ(gauge, s.NG);
        const auto rows = logged_rows(s.printed.str(), s.NG);
        std::vector<std::vector<std::string>> shown(static_cast<std::size_t>(s.NG));
        int flagged_only = 0;
        for (int n = 1; n <= rec.n_outliers; ++n) {
            const OutlierRow& o = rec.outlier(n);
            ASSERT_GE(o.gauge, 1);
            const auto& logged_of_gauge = rows[static_cast<std::size_t>(o.gauge - 1)];
            if (o.shown) shown[static_cast<std::size_t>(o.gauge - 1)].push_back(table_row(o));
            if (!o.shown) {
                EXPECT_TRUE(o.rstar_flag || o.C_flag);
                ++flagged_only;
            }
            if (level == 3) {
                EXPECT_NE(std::find(logged_of_gauge.begin(), logged_of_gauge.end(), table_row(o)),
                          logged_of_gauge.end())
                    << table_row(o);
            }
        }
        if (level == 1) {
            EXPECT_EQ(shown, rows);  // exactly the rows the table shows, in its order
        } else {
            // Every logged row that is notable or flagged is in the record.
            std::size_t expected = 0;
            for (const auto& of_gauge : rows) {
                for (const auto& row : of_gauge) {
                    const bool flag = row[56] == '#' || row[66] == '#';
                    const double resid = std::stod(row.substr(37, 10));
                    const std::string rs = row.substr(47, 9), cs = row.substr(57, 9);
                    const bool big = resid > 400.0 ||
                                     (rs[0] != '*' && std::fabs(std::stod(rs)) > 2.5) ||
                                     (cs[0] != '*' && std::fabs(std::stod(cs)) > 2.5);
                    if (flag || big) ++expected;
                }
            }
            EXPECT_EQ(static_cast<std::size_t>(rec.n_outliers), expected);
        }
        EXPECT_GT(rec.n_outliers, 0);
        if (level == 3) {
            EXPECT_GT(flagged_only, 0);
        }

        // The prescreening list: one entry per line, in order, the flagged value marked "#".
        ASSERT_TRUE(rec.diagnostics_formed);
        std::vector<std::string> prescreen_lines;
        bool inside = false;
        for (const auto& l : lines) {
            if (l.rfind("MONTH YEAR", 0) == 0) inside = true;
            if (l.rfind(" RAINEX TOOK", 0) == 0) inside = false;
            if (inside && !l.empty() && l.rfind("MONTH YEAR", 0) != 0) prescreen_lines.push_back(l);
        }
        ASSERT_EQ(prescreen_lines.size(), static_cast<std::size_t>(rec.n_prescreen));
        ASSERT_GT(rec.n_prescreen, 0);
        std::array<std::int32_t, kMaxGauges> counts{};
        for (int n = 1; n <= rec.n_prescreen; ++n) {
            const PrescreenEntry& e = rec.prescreen(n);
            const std::string& l = prescreen_lines[static_cast<std::size_t>(n - 1)];
            EXPECT_EQ(l.substr(0, 10), text_of(FixedLine().i(e.month, 3).i(e.year, 7)));
            const std::size_t at = 10u + 8u * static_cast<std::size_t>(e.gauge - 1);
            EXPECT_EQ(l.substr(at, 8), text_of(FixedLine().f(e.value, 7, 0).ch('#')));
            EXPECT_GT(std::fabs(e.deviation), 1.4f);
            EXPECT_EQ(e.value, s.zor(e.row, e.gauge));
            ++counts[static_cast<std::size_t>(e.gauge - 1)];
        }
        EXPECT_EQ(counts, s.JCOUNT);  // JCOUNT grew by exactly the listed flags
        // The error estimates are filled at every level: a standard error for each estimated
        // value (0 for an observed one) and each regressed gauge's skill.
        EXPECT_TRUE(rec.se_filled);
        EXPECT_TRUE(rec.skill_filled);
        EXPECT_TRUE(rec.skill(1).formed);
        for (int r = 1; r <= rec.NROWS; ++r) {
            for (int j = 1; j <= rec.NG; ++j) {
                if (s.zor(r, j) == kMissing) {
                    EXPECT_GT(rec.se()(r, j), 0.0f);
                } else {
                    EXPECT_EQ(rec.se()(r, j), 0.0f);
                }
            }
        }
    }
}

TEST(SeasonRecord, AtLevelZeroHoldsThePassesCoefficientsAndSeButNoDiagnostics) {
    Trial s(30, 3, 2, 0.2f, 5u);
    auto at_one = std::make_unique<SeasonRecord>();
    auto at_zero = std::make_unique<SeasonRecord>();
    s.run(1, at_one.get());
    s.run(0, nullptr);
    const std::string console_without = s.console.str();
    const std::vector<float> z_without = s.Z;
    s.run(0, at_zero.get());
    // The record changes nothing the engine writes.
    EXPECT_EQ(s.console.str(), console_without);
    EXPECT_EQ(s.printed.str(), "");
    EXPECT_EQ(s.Z, z_without);

    EXPECT_FALSE(at_zero->diagnostics_formed);
    EXPECT_EQ(at_zero->n_prescreen, 0);
    EXPECT_EQ(at_zero->n_outliers, 0);
    EXPECT_EQ(at_zero->passes, at_one->passes);
    EXPECT_EQ(at_zero->changes, at_one->changes);
    EXPECT_EQ(at_zero->BETA, at_one->BETA);
    EXPECT_EQ(at_zero->se_resid, at_one->se_resid);
    EXPECT_EQ(at_zero->se_resid_formed, at_one->se_resid_formed);
}

TEST(SeasonRecord, GaugesOutsideTheRegressionAreRecordedWithTheirRole) {
    Trial s(30, 4, 1, 0.1f, 9u);
    for (int r = 1; r <= s.NROWS; ++r) {
        s.zor(r, 2) = kMissing;                            // nothing observed
        if (s.zor(r, 3) != kMissing) s.zor(r, 3) = 12.0f;  // one value throughout
    }
    auto record = std::make_unique<SeasonRecord>();
    s.run(1, record.get());
    EXPECT_EQ(record->role(1), GaugeRole::regressed);
    EXPECT_EQ(record->role(2), GaugeRole::empty);
    EXPECT_EQ(record->role(3), GaugeRole::constant);
    EXPECT_FALSE(record->se_formed(2));
    EXPECT_FALSE(record->se_formed(3));
    EXPECT_TRUE(record->se_formed(4));
    EXPECT_EQ(record->beta(2, 1), 0.0f);
    EXPECT_EQ(record->beta(3, 3), -1.0f);
}

}  // namespace
}  // namespace rainex
