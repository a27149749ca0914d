// The pseudo-EM infilling of one season.
//
// Every gauge is standardized by the mean and standard deviation (divisor n) of its present
// values; a missing value starts at 0, the gauge's mean. Each pass decomposes the standardized
// matrix once, forms from W and V the inverse cross-product matrix A and the regression weights
// BETA, and re-estimates the missing values of every gauge in ascending order from the other
// gauges, so that a gauge re-estimated earlier in the pass enters with its new values. The
// passes stop when the sum of the absolute changes of the missing values (measured from the
// second pass on) falls to the tolerance, after at least 2 and at most 26 passes. A season whose
// last pass is still above the tolerance has not converged: the printed log says " RAINEX
// STOPPED AFTER n ITERATIONS WITHOUT CONVERGING" in place of " RAINEX TOOK n ITERATIONS TO
// CONVERGE", and the console gets " ***** Season s did not converge after n iterations".
//
// A gauge that cannot be standardized takes no part in the season's regression:
//   - all its present values equal, or only one present value: its missing values become its
//     mean, its present values are returned as they stand;
//   - no present value at all (or values too large for the sums): it is not infilled and comes
//     back as -999.0 in every row; the season loop keeps what it read.
// Each such gauge gets one warning line on the printed log and the console. The regression then
// runs on the remaining gauges: their columns are packed to the front of Z and ZOLD (in
// ascending order, so a season where every gauge takes part is worked exactly as written) and
// unpacked at the finish. Such a gauge has STATS(3, j) = 0, weight 0 in every other gauge's
// equation (BETA(j, i) = BETA(i, j) = 0, BETA(j, j) = -1) and zero rows and columns in A; its
// standardized values in ZOLD are 0.
//
// A value that is not a number is missing throughout. A value of exactly -900.0 is missing to
// the statistics, the missing count and the prescreening, and present to the standardization,
// the intact rows and the infilling: it is standardized and kept, never re-estimated.
//
// A pass whose decomposition does not converge (svd's IERR) stops the run with a message naming
// the season and the pass: the regression of that pass would rest on values that are not the
// matrix's singular values.
//
// The counts block and its two warnings describe the season as handed in (all NG gauges); the
// tolerance counts the missing values of the gauges in the regression, the only ones that the
// passes move.

#include "engine/makfil.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/gauge_statistics.h"
#include "engine/row_kernels.h"
#include "io/fixed_line.h"
#include "io/free_form.h"
#include "io/limits.h"
#include "io/run_stop.h"
#include "io/text_input.h"

namespace rainex {
namespace {

// Pass counter limit: passes c = 0..25 at most.
constexpr int kLastPass = 25;
// Prescreening: the largest deviation in standardized units that is not flagged.
constexpr float kDeviation = 1.4f;

// Missing to the standardization, the intact rows and the infilling.
bool is_missing(float v) { return !(v >= kMissingMark); }

// Reads the counts of the call and the extents of its tables; throws RunStop when they do not
// make a season matrix of whole years within the tables.
void check_call(const Season& season, const InfillTables& t, Table1<std::int32_t> JCOUNT) {
    const int NROWS = season.NROWS;
    const int NG = season.NG;
    const int NMON = season.NMON;
    const int ISEAS = season.ISEAS;
    const bool rows_ok = NROWS >= 1 && NROWS <= kMaxRows && NROWS <= season.ZOR.ld() &&
                         NROWS <= t.Z.ld() && NROWS <= t.ZOLD.ld() && NROWS <= t.U.ld();
    const bool gauges_ok = NG >= 1 && NG <= kMaxGauges && NG <= season.ZOR.cols() &&
                           NG <= t.Z.cols() && NG <= t.ZOLD.cols() && NG <= t.U.cols() &&
                           NG <= t.W.size() && NG <= t.V.ld() && NG <= t.V.cols() &&
                           NG <= t.STATS.cols() && t.STATS.ld() >= 3 && NG <= t.BETA.ld() &&
                           NG <= t.BETA.cols() && NG <= t.A.ld() && NG <= t.A.cols() &&
                           NG <= season.LABEL.size() && NG <= JCOUNT.size();
    const bool season_ok = ISEAS >= 1 && ISEAS <= season.LCZN.ld() && NMON >= 1 &&
                           NMON <= kMaxMonths && NMON <= season.LCZN.cols() && NROWS % NMON == 0;
    if (!rows_ok || !gauges_ok || !season_ok) {
        throw RunStop("Season " + std::to_string(ISEAS) +
                      " cannot be infilled: " + std::to_string(NROWS) + " rows, " +
                      std::to_string(NG) + " gauges and " + std::to_string(NMON) +
                      " months do not make a season matrix of whole years within the tables");
    }
}

// The warning line of a gauge that takes no part in the season's regression.
void warn_gauge(const Sinks& sinks, int IDIAG, int ISEAS, int j, const Label& label,
                GaugeRole role) {
    const char* what = "";
    switch (role) {
        case GaugeRole::constant:
            what = "all present values equal - not regressed, missing values set to the mean";
            break;
        case GaugeRole::single:
            what = "only one present value - not regressed, missing values set to it";
            break;
        case GaugeRole::empty:
            what = "no present value - not infilled";
            break;
        case GaugeRole::too_large:
            what = "values too large to standardize - not infilled";
            break;
        case GaugeRole::regressed:
            return;
    }
    const std::string_view name = trim_right(view(label));
    if (IDIAG > 0) {
        free_line(sinks.printed, "***** Season ", ISEAS, ", gauge ", j, " ", name, ": ", what);
    }
    free_line(sinks.console, "***** Season ", ISEAS, ", gauge ", j, " ", name, ": ", what);
}

// A pass whose decomposition left singular value k unconverged: W and V hold no decomposition,
// and the regression formed from them would give estimates without meaning.
[[noreturn]] void not_converged(int ISEAS, int pass, std::int32_t k) {
    throw RunStop("Season " + std::to_string(ISEAS) +
                  " cannot be infilled: the decomposition of pass " + std::to_string(pass) +
                  " did not converge (singular value " + std::to_string(k) +
                  " still moving after 30 sweeps); the run stops here.");
}

// The counts block: an empty line, the heading, the four counts, an empty line.
void counts_block(std::ostream& out, int NG, int NROWS, int intact, int missing) {
    free_line(out);
    out << FixedLine().text(" # STATIONS, ROWS, INTACT ROWS & MISSING DATA ");
    out << FixedLine().i(NG, 10).i(NROWS, 10).i(intact, 10).i(missing, 10);
    free_line(out);
}

void not_enough_data(std::ostream& out, int intact, int NG) {
    out << FixedLine().text(" Not enough data : number of intact rows =").i(intact, 3);
    out << FixedLine().text("                   number of variables   =").i(NG, 3);
}

// The prescreening heading: labels of gauges 1 to 8 on the first line, the 9th and 10th on
// lines of their own; with exactly 8 gauges the begun continuation line stays empty.
void prescreen_heading(std::ostream& out, int NG, Table1<const Label> LABEL) {
    empty_lines(out, 2);
    out << FixedLine().text(
        " Possible outliers identified by prescreening of STANDARDIZED values for");
    free_line(out);
    FixedLine line;
    line.text("MONTH YEAR");
    for (int j = 1; j <= NG && j <= 8; ++j) line.text(view(LABEL(j)), 8);
    out << line;
    if (NG == 8) free_line(out);
    for (int j = 9; j <= NG; ++j) out << FixedLine().x(10).text(view(LABEL(j)), 8);
    free_line(out);
}

// The changes of NA gauges summed side by side (each in its own register), row by row.
template <int NA>
float sum_of_changes_of(Table2<const float> U, int NROWS) {
    float change[NA];
    for (int i = 0; i < NA; ++i) change[i] = 0.0f;
    for (int k = 1; k <= NROWS; ++k) {
        for (int i = 0; i < NA; ++i) change[i] += U(k, i + 1);
    }
    float total = 0.0f;
    for (int i = 0; i < NA; ++i) total += change[i];
    return total;
}

// The sum of the changes of a pass: each gauge's changes (in U's column i, +0 for a row that is
// not missing, which changes no sum) summed in the order of its rows, then the gauges' sums
// added in ascending order.
float sum_of_changes(Table2<const float> U, int NROWS, int NA) {
    switch (NA) {
        case 1:
            return sum_of_changes_of<1>(U, NROWS);
        case 2:
            return sum_of_changes_of<2>(U, NROWS);
        case 3:
            return sum_of_changes_of<3>(U, NROWS);
        case 4:
            return sum_of_changes_of<4>(U, NROWS);
        case 5:
            return sum_of_changes_of<5>(U, NROWS);
        case 6:
            return sum_of_changes_of<6>(U, NROWS);
        case 7:
            return sum_of_changes_of<7>(U, NROWS);
        case 8:
            return sum_of_changes_of<8>(U, NROWS);
        case 9:
            return sum_of_changes_of<9>(U, NROWS);
        case 10:
            return sum_of_changes_of<10>(U, NROWS);
        default:
            return 0.0f;
    }
}

// 4. Standardization and first fill, gauges of the regression packed into columns 1..NA, a
// column at a time. Reads ZOR rows 1..NROWS, gauges 1..NG, and STATS of the packed gauges;
// writes Z and ZOLD rows 1..NROWS, columns 1..NA; returns the intact rows (no gauge missing).
std::int32_t standardize(Table2<const float> ZOR, int NROWS, int NG, const SeasonGauges& gauges,
                         Table2<const float> STATS, Table2<float> Z, Table2<float> ZOLD) {
    std::array<std::uint8_t, kMaxRows> gap{};
    for (int j = 1; j <= NG; ++j) {
        const float* const zor = &ZOR(1, j);
        for (int r = 0; r < NROWS; ++r) {
            const auto at = static_cast<std::size_t>(r);
            gap[at] = static_cast<std::uint8_t>(gap[at] | (is_missing(zor[r]) ? 1 : 0));
        }
    }
    std::int32_t intact = 0;
    for (int r = 0; r < NROWS; ++r) intact += gap[static_cast<std::size_t>(r)] == 0 ? 1 : 0;
    for (int p = 1; p <= gauges.NA; ++p) {
        const int j = gauges.col[static_cast<std::size_t>(p)];
        const float mean = STATS(2, j);
        const float sd = STATS(3, j);
        const float* const zor = &ZOR(1, j);
        float* const z = &Z(1, p);
        float* const zold = &ZOLD(1, p);
        for (int r = 0; r < NROWS; ++r) {
            const float v = zor[r];
            // Formed for every row, so that the rows go through in vectors; a missing row's
            // quotient is not used.
            const float standardized = (v - mean) / sd;
            const float value = is_missing(v) ? 0.0f : standardized;
            z[r] = value;
            zold[r] = value;
        }
    }
    return intact;
}

// 5. Counts and warnings: the counts block, the two season warnings and a line per gauge outside
// the regression, on the console and (IDIAG > 0) the printed log. Writes nothing else.
void counts_and_warnings(const Season& season, const SeasonGauges& gauges, std::int32_t intact,
                         const Sinks& sinks) {
    const int NG = season.NG;
    const int NROWS = season.NROWS;
    const int IDIAG = season.IDIAG;
    if (IDIAG > 0) {
        empty_lines(sinks.printed, 3);
        counts_block(sinks.printed, NG, NROWS, intact, gauges.missing);
    }
    counts_block(sinks.console, NG, NROWS, intact, gauges.missing);
    if (intact == NROWS) {
        if (IDIAG > 0) free_line(sinks.printed, "***** No need to augment - no data missing *****");
        free_line(sinks.console, "***** No need to augment - no data missing *****");
    }
    if (intact < 3 * NG) {
        not_enough_data(sinks.console, intact, NG);
        if (IDIAG > 0) not_enough_data(sinks.printed, intact, NG);
    }
    for (int j = 1; j <= NG; ++j) {
        warn_gauge(sinks, IDIAG, season.ISEAS, j, season.LABEL(j),
                   gauges.role[static_cast<std::size_t>(j)]);
    }
}

// One line of the prescreening list: the row's calendar month and year, then every gauge's value
// as read with its marker, "#" for the flagged gauge alone.
void prescreen_line(std::ostream& out, const Season& season, int r, int month, std::int64_t year,
                    int flagged) {
    std::array<char, kMaxGauges + 1> MARKCH{};
    MARKCH.fill(' ');
    MARKCH[static_cast<std::size_t>(flagged)] = '#';
    FixedLine line;
    line.i(month, 3).i(year, 7);
    for (int g = 1; g <= season.NG; ++g) {
        if (g == 9) line.x(10);
        line.f(season.ZOR(r, g), 7, 0).ch(MARKCH[static_cast<std::size_t>(g)]);
    }
    out << line;
}

// 6. Prescreening (IDIAG > 0): a present value that stands more than 1.4 standard deviations
// from the mean of the other present standardized values of its row. Reads ZOR and the
// standardized first fill in Z (packed columns 1..NA); adds each flag to JCOUNT and the record,
// and writes the heading and a line per flag on the printed log.
void prescreen(const Season& season, const SeasonGauges& gauges, Table2<const float> Z,
               Table1<std::int32_t> JCOUNT, std::ostream& printed, SeasonRecord* record) {
    const Table2<const float> ZOR = season.ZOR;
    const int NYR = season.NROWS / season.NMON;
    prescreen_heading(printed, season.NG, season.LABEL);
    for (int r = 1; r <= season.NROWS; ++r) {
        float S = 0.0f;
        float C = 0.0f;
        for (int p = 1; p <= gauges.NA; ++p) {
            if (ZOR(r, gauges.col[static_cast<std::size_t>(p)]) > kMissingMark) {
                S += Z(r, p);
                C += 1.0f;
            }
        }
        if (C < 1.9f) continue;
        const int slot = (r - 1) / NYR + 1;
        const std::int64_t year = static_cast<std::int64_t>(season.IYOFF) + (r - 1) % NYR + 1;
        const int month = season.LCZN(season.ISEAS, slot);
        for (int p = 1; p <= gauges.NA; ++p) {
            const int j = gauges.col[static_cast<std::size_t>(p)];
            if (!(ZOR(r, j) > kMissingMark)) continue;
            const float d = S / (C - 1.0f) - Z(r, p) * C / (C - 1.0f);
            if (std::fabs(d) > kDeviation) {
                JCOUNT(j) += 1;
                prescreen_line(printed, season, r, month, year, j);
                if (record != nullptr) {
                    record->add_prescreen({ZOR(r, j), d, static_cast<std::int32_t>(year),
                                           static_cast<std::int16_t>(r),
                                           static_cast<std::int8_t>(month),
                                           static_cast<std::int8_t>(j)});
                }
            }
        }
    }
}

// The regression of a pass, from its decomposition: reads W(1..NA) and V(1..NA, 1..NA); writes
// A and BETA over gauges 1..NA (packed), singular values below SVTOL left out.
void form_regression(Table1<const float> W, Table2<const float> V, int NA, float SVTOL,
                     Table2<float> A, Table2<float> BETA) {
    for (int i = 1; i <= NA; ++i) {
        float aii = 0.0f;
        for (int k = 1; k <= NA; ++k) {
            if (W(k) >= SVTOL) {
                const float t = V(i, k) / W(k);
                aii += t * t;
            }
        }
        A(i, i) = aii;
        BETA(i, i) = -1.0f;
        // A gauge whose column the decomposition leaves no weight to stands at its mean.
        const bool weighted = aii > 0.0f && std::isfinite(aii);
        for (int j = 1; j <= NA; ++j) {
            if (j == i) continue;
            float aji = 0.0f;
            for (int k = 1; k <= NA; ++k) {
                if (W(k) >= SVTOL) aji += (V(j, k) / W(k)) * (V(i, k) / W(k));
            }
            A(j, i) = aji;
            BETA(j, i) = weighted ? -aji / aii : 0.0f;
        }
    }
}

// The console line of a measured pass: its number, the sum of changes and the tolerance.
void pass_line(std::ostream& console, int c, float total, float tolerance) {
    console << FixedLine().i(c, 10).f(total, 10, 4).f(tolerance, 10, 4);
}

// The pass counter at the end of the iteration, and the sum of changes of its last pass.
struct Passes {
    int c = 0;
    float total = 0.0f;
};

// 7. Iteration: from the standardized first fill in Z and ZOLD (packed columns 1..NA), passes of
// decomposition (into U, W, V), regression (A, BETA) and re-estimate of the missing values (Z,
// ZOLD; U's columns hold the changes) until the sum of changes falls to the tolerance, at least
// 2 and at most 26 passes. Writes a console line and a record entry per measured pass.
Passes iterate(const Season& season, const InfillTables& tables, const SeasonGauges& gauges,
               float tolerance, float SVTOL, const Sinks& sinks, SeasonRecord* record,
               const Decomposition& decompose) {
    const Table2<float> Z = tables.Z, ZOLD = tables.ZOLD, U = tables.U, BETA = tables.BETA;
    const int NROWS = season.NROWS;
    const int NA = gauges.NA;
    const VectorUnit unit = vector_unit();
    std::array<const float*, kMaxGauges> marks{};  // each packed gauge's values as read
    for (int p = 1; p <= NA; ++p) {
        marks[static_cast<std::size_t>(p - 1)] =
            &season.ZOR(1, gauges.col[static_cast<std::size_t>(p)]);
    }
    int c = 0;
    float total = 0.0f;
    do {
        total = 0.0f;
        if (NA > 0) {
            std::int32_t IERR = 0;
            decompose(Table2<const float>(Z), NROWS, NA, U, tables.W, tables.V, false, true, IERR);
            if (IERR != 0) not_converged(season.ISEAS, c + 1, IERR);
        }
        form_regression(tables.W, tables.V, NA, SVTOL, tables.A, BETA);
        // The missing rows of each gauge re-estimated from the other gauges, the gauges in
        // ascending order (the weights rest only on W and V, so all are formed first); from the
        // second pass on, the absolute changes wait in U's column i (U is free until the next
        // decomposition), to be summed below.
        if (NA > 0) {
            estimate_pass(unit, &Z(1, 1), Z.ld(), NROWS, NA, &BETA(1, 1), BETA.ld(), marks.data(),
                          &ZOLD(1, 1), ZOLD.ld(), c > 0, &U(1, 1), U.ld());
        }
        if (c > 0) total = sum_of_changes(U, NROWS, NA);
        if (c > 0) pass_line(sinks.console, c, total, tolerance);
        if (c > 0 && record != nullptr) record->changes[static_cast<std::size_t>(c - 1)] = total;
        ++c;
    } while (c <= kLastPass && (tolerance < total || c == 1));
    return {c, total};
}

// 8. Finish: back to data units, packed columns to their gauges (from the last, so that no
// column is overwritten before it is read), then the gauges outside the regression. Reads ZOR,
// STATS and the packed Z, A and BETA; writes Z, ZOLD, A and BETA over gauges 1..NG.
void unpack(Table2<const float> ZOR, int NROWS, int NG, const SeasonGauges& gauges,
            const InfillTables& tables) {
    const Table2<float> Z = tables.Z, ZOLD = tables.ZOLD, STATS = tables.STATS, BETA = tables.BETA,
                        A = tables.A;
    const int NA = gauges.NA;
    const auto col = [&](int p) { return gauges.col[static_cast<std::size_t>(p)]; };
    const auto role = [&](int j) { return gauges.role[static_cast<std::size_t>(j)]; };
    for (int p = NA; p >= 1; --p) {
        const int j = col(p);
        for (int r = 1; r <= NROWS; ++r) {
            const float z = Z(r, p);
            ZOLD(r, j) = z;
            Z(r, j) = z * STATS(3, j) + STATS(2, j);
        }
    }
    for (int q = NA; q >= 1; --q) {
        for (int p = NA; p >= 1; --p) {
            A(col(p), col(q)) = A(p, q);
            BETA(col(p), col(q)) = BETA(p, q);
        }
    }
    for (int i = 1; i <= NG; ++i) {
        for (int j = 1; j <= NG; ++j) {
            if (role(i) == GaugeRole::regressed && role(j) == GaugeRole::regressed) continue;
            A(j, i) = 0.0f;
            BETA(j, i) = i == j ? -1.0f : 0.0f;
        }
        if (role(i) == GaugeRole::regressed) continue;
        for (int r = 1; r <= NROWS; ++r) {
            ZOLD(r, i) = 0.0f;
            const float v = ZOR(r, i);
            if (role(i) == GaugeRole::empty || role(i) == GaugeRole::too_large) {
                Z(r, i) = kMissing;
            } else {
                Z(r, i) = is_missing(v) ? STATS(2, i) : v;
            }
        }
    }
}

// The closing lines: how many passes the season took on the printed log (IDIAG > 0), and on
// the console a line when the pass limit stopped it first.
void convergence_lines(const Sinks& sinks, int IDIAG, int ISEAS, int c, bool converged) {
    if (IDIAG > 0) {
        empty_lines(sinks.printed, 3);
        if (converged) {
            sinks.printed
                << FixedLine().text(" RAINEX TOOK").i(c, 3).text(" ITERATIONS TO CONVERGE");
        } else {
            free_line(sinks.printed, "RAINEX STOPPED AFTER ", c, " ITERATIONS WITHOUT CONVERGING");
        }
    }
    if (!converged) {
        free_line(sinks.console, "***** Season ", ISEAS, " did not converge after ", c,
                  " iterations");
    }
}

// The record's closing part: the passes, and per gauge 1..NG its role, STATS and BETA column.
void record_finish(SeasonRecord& record, Convergence ended, int NG, const SeasonGauges& gauges,
                   Table2<const float> STATS, Table2<const float> BETA) {
    record.passes = ended.passes;
    record.converged = ended.converged;
    for (int j = 1; j <= NG; ++j) {
        const auto g = static_cast<std::size_t>(j - 1);
        record.roles[g] = gauges.role[static_cast<std::size_t>(j)];
        for (int q = 1; q <= 3; ++q)
            record.STATS[3 * g + static_cast<std::size_t>(q - 1)] = STATS(q, j);
        for (int k = 1; k <= NG; ++k)
            record.BETA[static_cast<std::size_t>(k - 1) + g * kMaxGauges] = BETA(k, j);
    }
}

}  // namespace

Convergence makfil(const Season& season, const InfillTables& tables, float CONFAC, float SVTOL,
                   Table1<std::int32_t> JCOUNT, const Sinks& sinks, SeasonRecord* record,
                   const Decomposition& decompose) {
    check_call(season, tables, JCOUNT);
    const int NROWS = season.NROWS;
    const int NG = season.NG;
    const int IDIAG = season.IDIAG;
    if (record != nullptr) {
        record->begin(season.ISEAS, season.NMON, season.LCZN, NROWS, NG, season.IYOFF);
    }

    // 1. Set-up; 2. statistics, and the role of each gauge in the season.
    const SeasonGauges gauges = gauge_statistics(season.ZOR, NROWS, NG, tables.STATS);

    // 3. Tolerance: over the missing values that the passes re-estimate.
    const float tolerance = CONFAC * static_cast<float>(gauges.missing_regressed);

    // 4. Standardization and first fill; 5. counts and warnings.
    const std::int32_t intact =
        standardize(season.ZOR, NROWS, NG, gauges, tables.STATS, tables.Z, tables.ZOLD);
    counts_and_warnings(season, gauges, intact, sinks);
    if (record != nullptr) {
        record->intact = intact;
        record->missing = gauges.missing;
        record->tolerance = tolerance;
        record->diagnostics_formed = IDIAG > 0;
    }

    // 6. Prescreening.
    if (IDIAG > 0) prescreen(season, gauges, tables.Z, JCOUNT, sinks.printed, record);

    // 7. Iteration.
    const Passes passes =
        iterate(season, tables, gauges, tolerance, SVTOL, sinks, record, decompose);

    // 8. Finish. The loop ends either with the change within the tolerance or at the pass
    // limit; in the second case the change may still be above it, and the lines say so.
    unpack(season.ZOR, NROWS, NG, gauges, tables);
    const int c = passes.c - 1;
    const bool converged = passes.total <= tolerance;
    convergence_lines(sinks, IDIAG, season.ISEAS, c, converged);
    if (record != nullptr)
        record_finish(*record, {c, converged}, NG, gauges, tables.STATS, tables.BETA);
    return {c, converged};
}

}  // namespace rainex
