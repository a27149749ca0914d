/*
 * Works one season by the chosen method: regression runs togo alone, while EM runs togo, then EM
 * infilling over the statistics togo left in work, reports EM's outcome on the console and fills
 * the record's method and standard-error fields. Where EM cannot be fitted, the regression's
 * estimates stand and estimate_se forms the standard errors. The record may be null; then only the
 * console line is written.
 */
#include "engine/season_engine.h"

#include "engine/estimate_se.h"
#include "engine/togo.h"
#include "io/fixed_line.h"
#include "io/free_form.h"

namespace rainex {

void infill_season(InfillMethod method, const Season& season, Table2<float> Z,
                   Table1<std::int32_t> JCOUNT, EngineWork& work, const Sinks& sinks,
                   SeasonRecord* record) {
    if (method == InfillMethod::regression) {
        togo(season, Z, JCOUNT, work, sinks, record);
        return;
    }
    // The regression's standard errors are formed only where EM cannot be fitted.
    const bool se_wanted = record != nullptr && record->se_wanted;
    // Switched off so togo skips its own standard errors; restored after the call so the owner's
    // setting survives the season.
    if (record != nullptr) record->se_wanted = false;
    togo(season, Z, JCOUNT, work, sinks, record);
    if (record != nullptr) record->se_wanted = se_wanted;

    const Table2<float> SE =
        se_wanted ? record->se() : Table2<float>(nullptr, kMaxRows, kMaxGauges);
    // Must follow togo: it reads the statistics togo leaves in work.stats() and overwrites the
    // regressed estimates in Z.
    const EmOutcome em =
        em_infill(season.ZOR, work.stats(), season.NROWS, season.NMON, season.NG, Z, SE, work.em);
    if (em.fitted) {
        sinks.console << FixedLine()
                             .text(" EM on square roots for season")
                             .i(season.ISEAS, 3)
                             .text(" converged in")
                             .i(em.sweeps, 5)
                             .text(" sweeps");
    } else {
        sinks.console << FixedLine()
                             .text(" EM could not be fitted for season")
                             .i(season.ISEAS, 3)
                             .text(" (")
                             .text(em.fallback)
                             .text("); its values are estimated by regression");
        if (se_wanted) {
            const SeIteration how = estimate_se(season.ZOR, work.zold(), work.stats(), season.NROWS,
                                                season.NG, record->se(), work.errors);
            record->se_sweeps = how.sweeps;
            record->se_settled = how.settled;
        }
    }
    if (record != nullptr) {
        // Under EM the standard errors come from the EM fit itself: its sweeps and whether it
        // converged are how their iteration ended.
        if (em.fitted) {
            record->se_sweeps = em.sweeps;
            record->se_settled = em.converged;
        }
        record->se_filled = se_wanted;
        record->method = em.fitted ? InfillMethod::em : InfillMethod::regression;
        // Set after togo, since begin() inside togo resets both method fields to regression.
        record->method_asked = InfillMethod::em;
        record->em_sweeps = em.sweeps;
        record->em_converged = em.converged;
        record->fallback = em.fallback;
    }
}

}  // namespace rainex
