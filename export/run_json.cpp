/*
 * Builds the JSON account of a finished run as one document whose members keep the order they are
 * added in. run_json assembles the settings, the hold-out summary, the gauge list, one object per
 * season, the prescreening totals and the months not estimated, and each helper reads the run's
 * tables and results through const references. Every real passes through real(), so a value that
 * is not finite is written as null rather than as a number. Gauges are named everywhere by
 * gauge_name from the CSV export, so the two exports name them alike. make_texts_utf8 is a
 * separate pass over a finished account, and json_text writes it.
 */
#include "export/run_json.h"

#include <algorithm>
#include <cmath>

#include "driver/not_estimated.h"
#include "engine/estimate_se.h"
#include "export/results_csv.h"
#include "io/text_input.h"
#include "io/utf8.h"

namespace rainex {
namespace {

// The return after the switch gives "empty" to any value outside the five listed roles.
const char* role_name(GaugeRole r) {
    switch (r) {
        case GaugeRole::regressed:
            return "regressed";
        case GaugeRole::constant:
            return "constant";
        case GaugeRole::single:
            return "single";
        case GaugeRole::empty:
            return "empty";
        case GaugeRole::too_large:
            return "too_large";
    }
    return "empty";
}

// A real, or null when there is none.
Json real(float v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
// An empty path in RunPaths stands for "none made" or "beside the data files", so it is written as
// null rather than as an empty string.
Json text_or_null(const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); }

// period_asked is an object only when ANS is 'Y' and null otherwise; period gives the years the
// tables hold, with the indices IYMIN and IYMAX turned into years by calendar_year.
Json settings_json(const RunPaths& paths, const RunSettings& s, const RunTables& t) {
    Json j;
    j["gauge_list"] = paths.gauge_list;
    j["label"] = std::string(trim_right(s.FTIME));
    j["level"] = s.IDIAG;
    j["period_asked"] =
        s.ANS == 'Y' ? Json{{"first", s.IFYEAR}, {"last", s.ILYEAR}} : Json(nullptr);
    j["period"] = {{"first", t.calendar_year(t.IYMIN)}, {"last", t.calendar_year(t.IYMAX)}};
    j["printed_log"] = text_or_null(paths.printed_log);
    j["plotted_log"] = text_or_null(paths.plotted_log);
    // True when the diagnostic level IDIAG is 2 or less.
    j["patched_files"] = s.IDIAG <= 2;
    j["patched_folder"] = text_or_null(paths.patched_folder);
    // The method is named only where a command chose EM, so that a run by the program's own
    // method gives the same document as before the choice existed.
    if (s.method != InfillMethod::regression) j["method"] = method_name(s.method);
    // Likewise what the run was asked to leave not estimated, only where it was asked to.
    if (s.leave.leaves_any()) {
        j["extend"] = extend_name(s.leave.extend);
        j["min_neighbours"] = s.leave.min_neighbours;
    }
    return j;
}

// A gauge's hold-out figures over every season (s = 0) or in season s: null where not formed.
Json holdout_json(const HoldoutFigures& h, int i, int s) {
    // When no hold-out was formed, this is null for every gauge and season; otherwise rmse and
    // cover pass through real() and may each be null.
    if (!h.formed) return nullptr;
    const HoldoutFigure& f = h.of(i, s);
    return {{"n", f.n}, {"rmse", real(f.rmse)}, {"cover", real(f.cover)}};
}

// Gauges are numbered from 1 in table order, and their hold-out figures are taken over every
// season (s = 0).
Json gauges_json(const RunTables& t, const RunResults& results) {
    Json list = Json::array();
    for (int i = 1; i <= t.NG; ++i) {
        Json g;
        g["number"] = i;
        g["gauge"] = gauge_name(t, i);
        g["station"] = t.station(i);
        g["holdout"] = holdout_json(results.holdout, i, 0);
        g["data_file"] = std::string(trim_right(t.NGAUGE(i)));
        g["label"] = std::string(view(t.LABEL(i)));
        g["record"] = {{"first", t.record_first(i)}, {"last", t.record_last(i)}};
        g["header_value"] = t.header_value(i);
        list.push_back(std::move(g));
    }
    return list;
}

// Here j is a gauge index, not a year index as in the other helpers.
Json season_gauge_json(const RunTables& t, const RunResults& results, const SeasonRecord& rec,
                       int j) {
    Json g;
    g["gauge"] = gauge_name(t, j);
    g["station"] = t.station(j);
    g["holdout"] = holdout_json(results.holdout, j, rec.season);
    g["role"] = role_name(rec.role(j));
    g["count"] = static_cast<std::int32_t>(rec.count(j));
    g["mean"] = real(rec.mean(j));
    g["sd"] = real(rec.sd(j));
    Json beta = Json::array();
    // Column j of the coefficient table, one entry per gauge k of the season, so the array always
    // has rec.NG entries.
    for (int k = 1; k <= rec.NG; ++k) beta.push_back(real(rec.beta(k, j)));
    g["coefficients"] = std::move(beta);
    g["se_residuals"] = rec.se_formed(j) ? real(rec.se_residuals(j)) : Json(nullptr);
    // The gauge's estimates of the season left without a standard error because the regression
    // behind each left no residual degrees of freedom (null where no SE was formed at all).
    if (rec.se_filled) {
        int none = 0;
        // Counts the season's rows 1 to NROWS whose SE in column j carries the no-residual mark:
        // with 3 such rows out of 40, the member is 3.
        for (int r = 1; r <= rec.NROWS; ++r) none += se_without_residual(rec.se()(r, j)) ? 1 : 0;
        g["se_no_residual_df"] = none;
    } else {
        g["se_no_residual_df"] = nullptr;
    }
    // Skill is written only when the season filled its skill table and this gauge's entry was
    // formed; either missing gives null.
    if (rec.skill_filled && rec.skill(j).formed) {
        const GaugeSkill& s = rec.skill(j);
        g["skill"] = {{"n", s.n},
                      {"loo_rmse", real(s.loo_rmse)},
                      {"bias", real(s.bias)},
                      {"nse", real(s.nse)}};
    } else {
        g["skill"] = nullptr;
    }
    // Each cut-off member holds low, high and out for both r_star and c, or the whole member is
    // null when the season formed no diagnostics.
    if (rec.diagnostics_formed) {
        const CutOffs& c = rec.cut_offs(j);
        g["cut_offs"] = {
            {"r_star", {{"low", c.rstar_low}, {"high", c.rstar_high}, {"out", c.rstar_out}}},
            {"c", {{"low", c.C_low}, {"high", c.C_high}, {"out", c.C_out}}}};
    } else {
        g["cut_offs"] = nullptr;
    }
    return g;
}

Json season_json(const RunTables& t, const RunResults& results, const SeasonRecord& rec) {
    Json s;
    s["season"] = rec.season;
    Json months = Json::array();
    // Only the first NMON entries of rec.months belong to the season.
    for (int k = 1; k <= rec.NMON; ++k)
        months.push_back(rec.months[static_cast<std::size_t>(k - 1)]);
    s["months"] = std::move(months);
    s["rows"] = rec.NROWS;
    s["years"] = rec.NYR;
    s["intact_rows"] = rec.intact;
    s["missing"] = rec.missing;
    s["tolerance"] = rec.tolerance;
    Json passes = Json::array();
    // One change per pass from 1 to rec.passes, so "iterations" always equals the length of this
    // array.
    for (int c = 1; c <= rec.passes; ++c) passes.push_back(real(rec.change(c)));
    s["passes"] = std::move(passes);
    s["iterations"] = rec.passes;
    s["converged"] = rec.converged;
    // A season where EM was not asked gets neither "method" nor "em", so a regression run's
    // document has no such members.
    if (rec.method_asked == InfillMethod::em) {
        // The method whose estimates stand: EM with its sweeps, or the regression and why.
        s["method"] = method_name(rec.method);
        if (rec.method == InfillMethod::em) {
            s["em"] = {{"sweeps", rec.em_sweeps},
                       {"converged", rec.em_converged},
                       {"tolerance", kEmTolerance}};
        } else {
            // A null fallback reason is written as "not fitted".
            s["fallback"] = rec.fallback != nullptr ? rec.fallback : "not fitted";
            s["em"] = {{"sweeps", rec.em_sweeps}, {"converged", rec.em_converged}};
        }
    }
    // How the standard errors' EM iteration ended (null where no SEs were formed).
    s["standard_errors"] = rec.se_filled
                               ? Json{{"sweeps", rec.se_sweeps}, {"settled", rec.se_settled}}
                               : Json(nullptr);
    s["values"] = {{"observed", rec.observed},
                   {"infilled", rec.infilled},
                   {"extended", rec.extended},
                   {"not_estimated", rec.not_estimated}};
    Json gauges = Json::array();
    for (int j = 1; j <= rec.NG; ++j) gauges.push_back(season_gauge_json(t, results, rec, j));
    s["gauges"] = std::move(gauges);
    // Without diagnostics both lists are null and the function returns early, before either list
    // is built.
    if (!rec.diagnostics_formed) {
        s["prescreening"] = nullptr;
        s["outliers"] = nullptr;
        return s;
    }
    Json prescreen = Json::array();
    for (int n = 1; n <= rec.n_prescreen; ++n) {
        const PrescreenEntry& e = rec.prescreen(n);
        prescreen.push_back({{"gauge", gauge_name(t, e.gauge)},
                             {"month", e.month},
                             {"year", e.year},
                             {"value", real(e.value)},
                             {"deviation", real(e.deviation)}});
    }
    s["prescreening"] = std::move(prescreen);
    Json outliers = Json::array();
    // r_star and c are null when their statistic was not formed, whatever value the row holds.
    for (int n = 1; n <= rec.n_outliers; ++n) {
        const OutlierRow& o = rec.outlier(n);
        outliers.push_back({{"gauge", gauge_name(t, o.gauge)},
                            {"month", o.month},
                            {"year", o.year},
                            {"y", real(o.y)},
                            {"y_hat", real(o.yhat)},
                            {"abs_residual", real(o.resid)},
                            {"r_star", o.rstar_formed ? real(o.rstar) : Json(nullptr)},
                            {"c", o.C_formed ? real(o.C) : Json(nullptr)},
                            {"r_star_flag", o.rstar_flag},
                            {"c_flag", o.C_flag},
                            {"shown", o.shown}});
    }
    s["outliers"] = std::move(outliers);
    return s;
}

// Per gauge, the months of a season with no value for the reason why (no: could not be
// estimated): how many, in which seasons and in which years.
Json not_estimated_json(const RunTables& t, const RunResults& results,
                        std::initializer_list<LeftOut> reasons, int min_neighbours) {
    // Gives one entry per gauge and reason that has at least one such month, gauges in table order
    // and reasons in the order given. Years are scanned in rising order and each is added once
    // (in_year), so "years" needs no sort. Seasons are kept distinct by a linear scan and then
    // sorted. Example: a gauge left out in month 7 of season 2 and month 1 of season 1, both in
    // 2003, gives months 2, seasons [1, 2] and years [2003].
    Json list = Json::array();
    for (int i = 1; i <= t.NG; ++i) {
        for (const LeftOut why : reasons) {
            int count = 0;
            std::vector<int> seasons, years;
            for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
                bool in_year = false;
                for (int m = 1; m <= 12; ++m) {
                    const MonthResult& r = results.month(j, i, m);
                    if (r.origin != Origin::not_estimated || r.left != why) continue;
                    ++count;
                    in_year = true;
                    bool known = false;
                    for (int s : seasons) known = known || s == r.season;
                    if (!known) seasons.push_back(r.season);
                }
                if (in_year) years.push_back(t.calendar_year(j));
            }
            if (count == 0) continue;
            std::sort(seasons.begin(), seasons.end());
            Json entry = {{"gauge", gauge_name(t, i)}, {"station", t.station(i)}};
            // LeftOut::no marks months that could not be estimated and has no reason text, so only
            // the option reasons carry "reason".
            if (why != LeftOut::no) entry["reason"] = not_estimated_reason(why, min_neighbours);
            entry["months"] = count;
            entry["seasons"] = seasons;
            entry["years"] = years;
            list.push_back(std::move(entry));
        }
    }
    return list;
}

// Makes the texts of j valid UTF-8; true when one was not.
bool texts_to_utf8(Json& j) {
    bool changed = false;
    if (j.is_string()) {
        std::string& s = j.get_ref<std::string&>();
        if (!utf8_valid(s)) {
            s = utf8_text(s);
            changed = true;
        }
    } else if (j.is_structured()) {
        // The recursive call comes first in the "||", so every item is converted even after an
        // earlier one changed; the other order would stop at the first change. Iterating an object
        // visits its values only, so member names are not checked.
        for (auto& item : j) changed = texts_to_utf8(item) || changed;
    }
    return changed;
}

}  // namespace

// text_note is added after the pass, and only when some text was not UTF-8.
void make_texts_utf8(Json& account) {
    if (texts_to_utf8(account))
        account["text_note"] =
            "some names or messages were not UTF-8; their bytes are given as read in Latin-1 "
            "(Windows-1252)";
}

// Indents by one blank, keeps non-ASCII characters as they are (false) and replaces invalid bytes
// with U+FFFD instead of throwing.
std::string json_text(const Json& doc) {
    return doc.dump(1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

Json run_json(const std::string& group, const RunPaths& paths, const RunOutcome& outcome) {
    // Both pointers are dereferenced unchecked, so outcome.tables and outcome.results must be set.
    const RunTables& t = *outcome.tables;
    const RunResults& results = *outcome.results;
    Json j;
    j["program"] = "rainex";
    j["group"] = group;
    j["settings"] = settings_json(paths, outcome.settings, t);
    // How the built-in hold-out was formed (null where it was not); its figures stand with each
    // gauge ("holdout"), apart from the leave-one-out skill of the regressions ("skill").
    const HoldoutFigures& h = results.holdout;
    j["holdout"] = h.formed ? Json{{"share", h.share},
                                   {"repeats", h.repeats},
                                   {"seed", h.seed},
                                   {"method", method_name(outcome.settings.method)}}
                            : Json(nullptr);
    j["gauges"] = gauges_json(t, results);
    Json seasons = Json::array();
    for (int s = 1; s <= results.seasons(); ++s)
        seasons.push_back(season_json(t, results, results.season(s)));
    j["seasons"] = std::move(seasons);
    Json totals = Json::array();
    for (int i = 1; i <= t.NG; ++i)
        totals.push_back({{"gauge", gauge_name(t, i)}, {"count", t.JCOUNT(i)}});
    // Null at diagnostic level 0.
    j["prescreening_totals"] = outcome.settings.IDIAG > 0 ? std::move(totals) : Json(nullptr);
    const LeaveRule& leave = outcome.settings.leave;
    // Always present, and an empty array when every month could be estimated; the left-out months
    // are a separate member, written only when the run's options asked to leave any.
    j["not_estimated"] = not_estimated_json(t, results, {LeftOut::no}, leave.min_neighbours);
    // The months the run's options left, per gauge and reason; only where it was asked to.
    if (leave.leaves_any())
        j["left_not_estimated"] = not_estimated_json(
            t, results, {LeftOut::outside_record, LeftOut::few_neighbours}, leave.min_neighbours);
    // Judged from season 1 alone, and false when there are no seasons.
    j["standard_errors"] = results.seasons() > 0 && results.season(1).se_filled;
    j["exit_status"] = outcome.status;
    j["message"] = outcome.message;
    return j;
}

}  // namespace rainex
