// One season as the engine's tests hand it to makfil or togo: the season matrix (all missing
// until a test fills it), the season table, the labels, the prescreening counts, the infilled
// matrix, the engine's work tables and the three logs captured, with the views a call takes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_work.h"
#include "engine/makfil.h"
#include "engine/season.h"
#include "io/label.h"
#include "io/limits.h"
#include "io/sinks.h"
#include "io/table.h"
#include "tests/support/labels.h"

namespace rainex {

struct SeasonTables {
    // NROWS rows of NG gauges labelled "GAUGE j"; season ISEAS of NMON months, month slot k
    // holding calendar month k.
    SeasonTables(int nrows, int ng, int nmon, int iseas = 1)
        : NROWS(nrows), NG(ng), NMON(nmon), ISEAS(iseas) {
        for (int j = 1; j <= kMaxGauges; ++j) {
            labels[static_cast<std::size_t>(j - 1)] = label_of("GAUGE " + std::to_string(j));
        }
        for (int k = 1; k <= NMON; ++k) lczn_at(ISEAS, k) = k;
    }

    float& zor(int r, int j) { return ZOR[cell(r, j)]; }
    float& z(int r, int j) { return Z[cell(r, j)]; }
    std::int32_t& lczn_at(int s, int k) {
        return LCZN[static_cast<std::size_t>(s - 1 + (k - 1) * 12)];
    }
    std::int32_t& jcount(int j) { return JCOUNT[static_cast<std::size_t>(j - 1)]; }

    // The call's views.
    Season season(int IDIAG) const {
        return Season{.ZOR = Table2<const float>(ZOR.data(), kMaxRows, kMaxGauges),
                      .NROWS = NROWS,
                      .NG = NG,
                      .ISEAS = ISEAS,
                      .NMON = NMON,
                      .IYOFF = IYOFF,
                      .IDIAG = IDIAG,
                      .LABEL = Table1<const Label>(labels.data(), kMaxGauges),
                      .LCZN = Table2<const std::int32_t>(LCZN.data(), 12, 12)};
    }
    Table2<const float> zor_table() const {
        return Table2<const float>(ZOR.data(), kMaxRows, kMaxGauges);
    }
    Table2<float> z_table() { return Table2<float>(Z.data(), kMaxRows, kMaxGauges); }
    Table1<std::int32_t> jcount_table() { return Table1<std::int32_t>(JCOUNT.data(), kMaxGauges); }
    InfillTables infill_tables() {
        return {z_table(), work->zold(),  work->u(),    work->w(),
                work->v(), work->stats(), work->beta(), work->a()};
    }
    Sinks sinks() { return {console, printed, plotted}; }
    // Empties the three logs, for a second call.
    void clear_logs() {
        console.str("");
        printed.str("");
        plotted.str("");
    }

    int NROWS, NG, NMON;
    int ISEAS;
    int IYOFF = 1949;
    std::array<Label, kMaxGauges> labels{};
    std::array<std::int32_t, 144> LCZN{};
    std::array<std::int32_t, kMaxGauges> JCOUNT{};
    std::vector<float> ZOR = std::vector<float>(kMaxRows * kMaxGauges, kMissing);
    std::vector<float> Z = std::vector<float>(kMaxRows * kMaxGauges, 0.0f);
    std::unique_ptr<EngineWork> work = std::make_unique<EngineWork>();
    std::ostringstream console, printed, plotted;

private:
    static std::size_t cell(int r, int j) {
        return static_cast<std::size_t>(r - 1 + (j - 1) * kMaxRows);
    }
};

}  // namespace rainex
