// The CSV and the JSON of a run say what its patched files and logs say: a real group is run at
// level 1 (patched files and the printed log) and at level 0, both exports are read back (the CSV
// with libcsv, the JSON with nlohmann-json), and every value, code, coefficient, pass, outlier
// row and prescreening line is compared with the files of the same run.
#include <csv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "driver/run_plan.h"
#include "export/exports.h"
#include "export/results_csv.h"
#include "export/run_json.h"
#include "io/fixed_line.h"
#include "io/output_plan.h"
#include "io/text_input.h"
#include "tests/driver/scratch_dir.h"
#include "tests/support/few_rows_group.h"
#include "tests/support/text_lines.h"

namespace rainex {
namespace {

namespace fs = std::filesystem;
using Row = std::vector<std::string>;

// The rows of a CSV text, read by libcsv in strict mode; fails the test on a malformed text.
std::vector<Row> read_csv(const std::string& text) {
    struct Reader {
        std::vector<Row> rows;
        Row row;
    } reader;
    csv_parser p;
    EXPECT_EQ(csv_init(&p, CSV_STRICT | CSV_STRICT_FINI), 0);
    const auto field = [](void* s, std::size_t n, void* data) {
        static_cast<Reader*>(data)->row.emplace_back(static_cast<const char*>(s), n);
    };
    const auto end_row = [](int, void* data) {
        auto* r = static_cast<Reader*>(data);
        r->rows.push_back(std::move(r->row));
        r->row.clear();
    };
    const std::size_t used = csv_parse(&p, text.data(), text.size(), field, end_row, &reader);
    EXPECT_EQ(used, text.size()) << csv_strerror(csv_error(&p));
    EXPECT_EQ(csv_fini(&p, field, end_row, &reader), 0) << csv_strerror(csv_error(&p));
    csv_free(&p);
    return reader.rows;
}

std::string text_of(const FixedLine& line) { return std::string(line.view()); }

// ---- the CSV layout -----------------------------------------------------------------------

TEST(ResultsCsv, FieldsThatNeedItAreQuotedAndReadBackWhole) {
    const std::string fields[] = {"plain", "a,b", "say \"hi\"", "two\nlines",
                                  " ",     "",    "trailing ",  "caf\xc3\xa9"};
    std::string text;
    for (const auto& f : fields) {
        append_csv_field(text, f);
        text.push_back(',');
    }
    text.back() = '\n';
    const auto rows = read_csv(text);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], Row(std::begin(fields), std::end(fields)));
    std::string quoted;
    append_csv_field(quoted, "say \"hi\"");
    EXPECT_EQ(quoted, "\"say \"\"hi\"\"\"");
}

// ---- a whole run ----------------------------------------------------------------------------

// The example group, run from a scratch folder with the exports written beside it.
struct ExampleRun {
    explicit ExampleRun(int level, bool keep_se = true) {
        fs::copy(fs::path(RAINEX_EXAMPLES) / "ukwales", "ukwales");
        RunRequest request;
        request.settings.FNAMES = "ukwales/GAUGES.LST";
        request.settings.FTIME = std::string(65, ' ');
        request.settings.FTIME.replace(0, 10, "export run");
        request.settings.IDIAG = level;
        if (level >= 1) {
            request.printed_path = "ukwales/PRINTED.LOG";
            request.settings.FOUT = "PRINTED.LOG" + std::string(29, ' ');
        }
        request.folders.data = "ukwales";
        request.keep_se = keep_se;
        std::ostringstream console_out;
        outcome = run_given(request, console_out);
        console = lines_of(console_out.str());
        ExportedRun run{"wales", {"ukwales/GAUGES.LST", request.printed_path, "", ""}, &outcome};
        const std::string failed = write_exports({"wales.csv", "wales.json"}, {run});
        EXPECT_EQ(failed, "");
        csv = read_csv(testing::ScratchDir::read("wales.csv"));
        json = Json::parse(testing::ScratchDir::read("wales.json"));
    }

    testing::ScratchDir scratch;
    RunOutcome outcome;
    std::vector<std::string> console;
    std::vector<Row> csv;
    Json json;
};

// The data lines of a patched file by year: month m's value (text) and code.
struct PatchedYear {
    std::string label;
    std::array<std::string, 12> value;
    std::array<char, 12> code;
};
std::map<int, PatchedYear> patched_years(const std::string& path) {
    std::map<int, PatchedYear> years;
    const auto lines = file_lines(path);
    EXPECT_GT(lines.size(), 10u) << path;
    for (std::size_t n = 6; n < lines.size() && !lines[n].empty(); ++n) {
        const std::string& l = lines[n];
        EXPECT_EQ(l.size(), 82u) << path << ": " << l;
        if (l.size() != 82u) break;
        PatchedYear y;
        y.label = l.substr(1, 8);
        for (int m = 1; m <= 12; ++m) {
            const std::string field = l.substr(static_cast<std::size_t>(15 + 5 * (m - 1)), 4);
            const auto first = field.find_first_not_of(' ');
            y.value[static_cast<std::size_t>(m - 1)] =
                first == std::string::npos ? "" : field.substr(first);
            y.code[static_cast<std::size_t>(m - 1)] = l[static_cast<std::size_t>(19 + 5 * (m - 1))];
        }
        years[std::stoi(l.substr(9, 5))] = y;
    }
    return years;
}

TEST(Exports, TheCsvHoldsEveryPatchedValueAndCodeOfThePatchedFiles) {
    ExampleRun ex(1);
    ASSERT_EQ(ex.outcome.status, 0) << ex.outcome.message;
    ASSERT_FALSE(ex.csv.empty());
    EXPECT_EQ(ex.csv[0],
              (Row{"group", "gauge", "data_file", "year", "month", "value", "estimate", "se",
                   "code", "origin", "code_read", "neighbours", "season", "se_note", "station"}));
    const RunTables& t = *ex.outcome.tables;
    ASSERT_EQ(ex.csv.size(), 1u + static_cast<std::size_t>(t.NG * t.NYR * 12));

    std::map<std::string, std::map<int, PatchedYear>> patched;
    std::map<std::string, int> origins;
    for (std::size_t n = 1; n < ex.csv.size(); ++n) {
        const Row& r = ex.csv[n];
        ASSERT_EQ(r.size(), 15u);
        EXPECT_EQ(r[13], "");  // every estimate of the example has residuals left
        const std::string& gauge = r[1];
        if (!patched.count(gauge)) patched[gauge] = patched_years("ukwales/" + gauge + ".PAT");
        EXPECT_EQ(r[0], "wales");
        EXPECT_EQ(r[2], gauge + ".RAN");
        const int year = std::stoi(r[3]);
        const int month = std::stoi(r[4]);
        ASSERT_TRUE(patched[gauge].count(year)) << gauge << " " << year;
        const PatchedYear& py = patched[gauge][year];
        const auto slot = static_cast<std::size_t>(month - 1);
        SCOPED_TRACE(gauge + " " + r[3] + "-" + r[4]);
        // value and code as the patched file writes them
        EXPECT_EQ(r[5], py.value[slot]);
        ASSERT_EQ(r[8].size(), 1u);
        EXPECT_EQ(r[8][0], py.code[slot]);
        const std::string& origin = r[9];
        ++origins[origin];
        // the origin agrees with the codes; an estimate is given exactly for estimated values,
        // and the patched value is the estimate plus 0.2, truncated, no less than 0
        if (origin == "observed") {
            EXPECT_EQ(r[10], " ");
            EXPECT_EQ(r[8], " ");
            EXPECT_EQ(r[6], "");
        } else if (origin == "infilled" || origin == "extended") {
            EXPECT_EQ(r[10].empty(), origin == "extended");
            ASSERT_FALSE(r[6].empty());
            const double v = std::trunc(static_cast<double>(std::stof(r[6])) + 0.2f);
            const int value = std::stoi(r[5]);
            EXPECT_TRUE(value == std::max(0.0, v) || value == 0) << r[6] << " -> " << r[5];
            EXPECT_FALSE(r[11].empty());
            EXPECT_FALSE(r[12].empty());
        } else {
            ADD_FAILURE() << "origin " << origin;
        }
        // A standard error exactly for the estimated values (positive, in mm).
        if (origin == "observed") {
            EXPECT_EQ(r[7], "");
        } else {
            ASSERT_FALSE(r[7].empty());
            EXPECT_GT(std::stod(r[7]), 0.0);
        }
    }
    EXPECT_GT(origins["observed"], 0);
    EXPECT_GT(origins["infilled"], 0);
    EXPECT_GT(origins["extended"], 0);
}

// Gauge k's row of the coefficient table, from the JSON's coefficients of every gauge.
std::string beta_row(const Json& season, int k, const std::string& label) {
    FixedLine line;
    line.text(label);
    for (const Json& g : season["gauges"]) line.f(g["coefficients"][k - 1].get<float>(), 8, 3);
    return text_of(line);
}

// An outlier table row as the printed log lays it out, from the JSON.
std::string outlier_row(const Json& o) {
    FixedLine line;
    line.i(o["month"].get<int>(), 7).x(5).i(o["year"].get<int>(), 5);
    line.f(o["y"].get<float>(), 10, 0).f(o["y_hat"].get<float>(), 10, 0);
    line.f(o["abs_residual"].get<float>(), 10, 0);
    if (o["r_star"].is_null()) {
        line.fill('*', 9);
    } else {
        line.f(o["r_star"].get<float>(), 9, 2);
    }
    line.ch(o["r_star_flag"].get<bool>() ? '#' : ' ');
    if (o["c"].is_null()) {
        line.fill('*', 9);
    } else {
        line.f(o["c"].get<float>(), 9, 2);
    }
    line.ch(o["c_flag"].get<bool>() ? '#' : ' ');
    return text_of(line);
}

TEST(Exports, TheJsonHoldsThePassesCoefficientsOutliersAndTotalsOfTheLogs) {
    ExampleRun ex(1);
    ASSERT_EQ(ex.outcome.status, 0) << ex.outcome.message;
    const Json& j = ex.json;
    const RunTables& t = *ex.outcome.tables;
    EXPECT_EQ(j["group"], "wales");
    EXPECT_EQ(j["settings"]["label"], "export run");
    EXPECT_EQ(j["settings"]["level"], 1);
    EXPECT_EQ(j["exit_status"], 0);
    EXPECT_EQ(j["message"], "There you go!");
    ASSERT_EQ(j["gauges"].size(), static_cast<std::size_t>(t.NG));
    std::vector<std::string> labels;
    for (const Json& g : j["gauges"]) {
        labels.push_back(g["label"]);
        const auto head = file_lines("ukwales/" + g["data_file"].get<std::string>())[0];
        EXPECT_EQ(text_of(FixedLine()
                              .i(g["record"]["first"].get<int>(), 5)
                              .i(g["record"]["last"].get<int>(), 5)
                              .f(g["header_value"].get<float>(), 8, 0)),
                  head.substr(10, 18));
    }

    // The console: each season's pass lines.
    std::vector<std::vector<std::string>> pass_lines;
    for (const auto& l : ex.console) {
        if (l.rfind("Calling Pseudo-EM routine for season", 0) == 0) pass_lines.emplace_back();
        if (!pass_lines.empty() && l.size() == 30 &&
            l.find_first_not_of(" 0123456789.") == std::string::npos)
            pass_lines.back().push_back(l);
    }
    const auto log = file_lines("ukwales/PRINTED.LOG");
    ASSERT_EQ(pass_lines.size(), j["seasons"].size());

    // The printed log, season by season: the coefficient rows, the outlier headings and rows,
    // the prescreening lines.
    ASSERT_FALSE(j["seasons"].empty());
    std::size_t outlier_rows = 0;
    std::size_t at = 0;
    const auto find_from = [&](const std::string& start, std::size_t from) {
        for (std::size_t k = from; k < log.size(); ++k)
            if (log[k].rfind(start, 0) == 0) return k;
        return log.size();
    };
    for (std::size_t s = 0; s < j["seasons"].size(); ++s) {
        const Json& season = j["seasons"][s];
        SCOPED_TRACE("season " + std::to_string(s + 1));
        const float tol = season["tolerance"].get<float>();
        ASSERT_EQ(pass_lines[s].size(), season["passes"].size());
        for (std::size_t c = 0; c < season["passes"].size(); ++c) {
            EXPECT_EQ(pass_lines[s][c], text_of(FixedLine()
                                                    .i(static_cast<std::int64_t>(c + 1), 10)
                                                    .f(season["passes"][c].get<float>(), 10, 4)
                                                    .f(tol, 10, 4)));
        }
        EXPECT_EQ(season["iterations"], season["passes"].size());

        // prescreening lines: from the "MONTH YEAR" heading to the iteration line
        const std::size_t heading = find_from("MONTH YEAR", at);
        const std::size_t took = find_from(" RAINEX TOOK", heading);
        ASSERT_LT(took, log.size());
        std::vector<std::string> screened;
        for (std::size_t k = heading + 1; k < took; ++k)
            if (!log[k].empty()) screened.push_back(log[k]);
        ASSERT_EQ(screened.size(), season["prescreening"].size());
        for (std::size_t n = 0; n < screened.size(); ++n) {
            const Json& e = season["prescreening"][n];
            EXPECT_EQ(screened[n].substr(0, 10),
                      text_of(FixedLine().i(e["month"].get<int>(), 3).i(e["year"].get<int>(), 7)));
            const std::size_t mark = screened[n].find('#');
            ASSERT_NE(mark, std::string::npos);
            EXPECT_EQ(screened[n].substr(mark - 7, 7),
                      text_of(FixedLine().f(e["value"].get<float>(), 7, 0)));
            const std::size_t column = (mark - 10) / 8;
            EXPECT_EQ(e["gauge"], j["gauges"][column]["gauge"]);
        }

        // coefficient rows
        const std::size_t beta = find_from(" The BETA matrix", took);
        ASSERT_LT(beta + 5 + labels.size(), log.size());
        for (std::size_t k = 0; k < labels.size(); ++k)
            EXPECT_EQ(log[beta + 6 + k], beta_row(season, static_cast<int>(k + 1), labels[k]));

        // outlier tables: heading s.e. and the rows shown
        std::size_t table = beta;
        for (std::size_t g = 0; g < labels.size(); ++g) {
            table = find_from(" Potential OUTLIERS for gauge " + labels[g], table);
            ASSERT_LT(table, log.size());
            const Json& se = season["gauges"][g]["se_residuals"];
            EXPECT_EQ(log[table].substr(log[table].size() - 6),
                      se.is_null() ? "******" : text_of(FixedLine().f(se.get<float>(), 6, 0)));
            std::vector<std::string> rows;
            for (std::size_t k = table + 5; k < log.size() && !log[k].empty(); ++k)
                rows.push_back(log[k]);
            std::vector<std::string> from_json;
            for (const Json& o : season["outliers"]) {
                if (o["gauge"] == j["gauges"][g]["gauge"] && o["shown"].get<bool>())
                    from_json.push_back(outlier_row(o));
            }
            EXPECT_EQ(from_json, rows) << labels[g];
            outlier_rows += rows.size();
            ++table;
        }
        at = table;
    }

    EXPECT_GT(outlier_rows, 0u);

    // The prescreening totals at the end of the log.
    const std::size_t totals = find_from(" The total number of outliers found", 0);
    ASSERT_LT(totals + 2, log.size());
    FixedLine counts;
    for (const Json& c : j["prescreening_totals"]) counts.i(c["count"].get<int>(), 5).x(3);
    EXPECT_EQ(log[totals + 2], text_of(counts));
    EXPECT_TRUE(j["not_estimated"].empty());
}

TEST(Exports, AtLevelZeroTheDiagnosticsThatWereNotFormedAreNull) {
    ExampleRun ex(0);
    ASSERT_EQ(ex.outcome.status, 0) << ex.outcome.message;
    const Json& j = ex.json;
    EXPECT_TRUE(j["prescreening_totals"].is_null());
    for (const Json& season : j["seasons"]) {
        EXPECT_TRUE(season["prescreening"].is_null());
        EXPECT_TRUE(season["outliers"].is_null());
        EXPECT_FALSE(season["passes"].empty());
        for (const Json& g : season["gauges"]) {
            EXPECT_FALSE(g["se_residuals"].is_null());
            EXPECT_EQ(g["coefficients"].size(), j["gauges"].size());
        }
    }
}

// A run whose outputs show no standard error (`rainex run` with no export or report) skips
// forming them: the CSV's se column and the JSON's flag say none was formed, and every other
// figure, the skill included, is what the run with them gives.
TEST(Exports, ARunWithoutStandardErrorsChangesNothingElse) {
    const ExampleRun with(0);
    const ExampleRun without(0, false);
    ASSERT_EQ(with.outcome.status, 0) << with.outcome.message;
    ASSERT_EQ(without.outcome.status, 0) << without.outcome.message;
    EXPECT_EQ(without.console, with.console);
    ASSERT_EQ(without.csv.size(), with.csv.size());
    ASSERT_FALSE(with.csv.empty());
    const auto se = static_cast<std::size_t>(
        std::find(with.csv[0].begin(), with.csv[0].end(), "se") - with.csv[0].begin());
    ASSERT_LT(se, with.csv[0].size());
    int formed = 0;
    for (std::size_t n = 1; n < with.csv.size(); ++n) {
        Row a = with.csv[n], b = without.csv[n];
        EXPECT_EQ(b[se], "") << "row " << n;
        if (!a[se].empty()) ++formed;
        a[se].clear();
        EXPECT_EQ(b, a) << "row " << n;
    }
    EXPECT_GT(formed, 100);  // the example has hundreds of estimated months
    EXPECT_EQ(with.json["standard_errors"], true);
    EXPECT_EQ(without.json["standard_errors"], false);
    Json a = with.json, b = without.json;
    a.erase("standard_errors");
    b.erase("standard_errors");
    // The count of estimates left without an SE for want of residuals: none here, null there;
    // and how the SEs' iteration ended: settled here, null there.
    for (Json* j : {&a, &b}) {
        for (Json& season : (*j)["seasons"]) {
            if (j == &a) {
                EXPECT_EQ(season["standard_errors"]["settled"], true);
                EXPECT_GE(season["standard_errors"]["sweeps"].get<int>(), 1);
            } else {
                EXPECT_EQ(season["standard_errors"], Json(nullptr));
            }
            season.erase("standard_errors");
            for (Json& g : season["gauges"]) {
                EXPECT_EQ(g["se_no_residual_df"], j == &a ? Json(0) : Json(nullptr));
                g.erase("se_no_residual_df");
            }
        }
    }
    EXPECT_EQ(b, a);
    for (int s = 1; s <= without.outcome.results->seasons(); ++s) {
        EXPECT_FALSE(without.outcome.results->season(s).se_filled);
        EXPECT_TRUE(without.outcome.results->season(s).skill_filled);
    }
}

// The group of tests/support/few_rows_group.h: gauge 1's January 2004 has no residual left
// behind its regression, and its SE is left empty with the reason, in the CSV and in the JSON's
// count; its July 2004 has one, and an SE.
TEST(Exports, AnEstimateWithNoResidualLeftHasNoSeAndTheExportsSayWhy) {
    testing::ScratchDir scratch;
    testing::write_few_rows_group(testing::ScratchDir::write);
    RunRequest request;
    request.settings.FNAMES = "GAUGES.LST";
    request.settings.FTIME = std::string(65, ' ');
    std::ostringstream console;
    const RunOutcome outcome = run_given(request, console);
    ASSERT_EQ(outcome.status, 0) << console.str();
    ExportedRun run{"few", {"GAUGES.LST", "", "", ""}, &outcome};
    ASSERT_EQ(write_exports({"few.csv", "few.json"}, {run}), "");
    const auto csv = read_csv(testing::ScratchDir::read("few.csv"));
    const Json json = Json::parse(testing::ScratchDir::read("few.json"));

    // Per season and gauge: the estimates the CSV leaves without an SE for want of residuals.
    std::map<std::pair<int, int>, int> empty;
    const Row* g1_jan = nullptr;
    const Row* g1_jul = nullptr;
    for (std::size_t n = 1; n < csv.size(); ++n) {
        const Row& r = csv[n];
        ASSERT_EQ(r.size(), 15u);
        const bool estimated = r[9] == "infilled" || r[9] == "extended";
        if (r[13].empty()) {
            EXPECT_TRUE(!estimated || !r[7].empty()) << "an estimate without SE or reason";
            continue;
        }
        EXPECT_EQ(r[13], "no_residual_df");
        EXPECT_TRUE(estimated);
        EXPECT_EQ(r[7], "");
        EXPECT_FALSE(r[6].empty());  // the estimate itself is given
        ++empty[std::pair(std::stoi(r[12]), std::stoi(r[1].substr(1)))];
        if (r[1] == "G1" && r[3] == "2004" && r[4] == "1") g1_jan = &r;
    }
    for (std::size_t n = 1; n < csv.size(); ++n) {
        if (csv[n][1] == "G1" && csv[n][3] == "2004" && csv[n][4] == "7") g1_jul = &csv[n];
    }
    ASSERT_NE(g1_jan, nullptr);
    ASSERT_NE(g1_jul, nullptr);
    EXPECT_EQ((*g1_jul)[9], "infilled");
    EXPECT_EQ((*g1_jul)[13], "");
    ASSERT_FALSE((*g1_jul)[7].empty());
    EXPECT_GT(std::stod((*g1_jul)[7]), 1.0);

    // The JSON counts the same estimates, season by season and gauge by gauge.
    int total = 0;
    for (const Json& season : json["seasons"]) {
        const int s = season["season"].get<int>();
        for (int g = 1; g <= 5; ++g) {
            const int n =
                season["gauges"][static_cast<std::size_t>(g - 1)]["se_no_residual_df"].get<int>();
            const auto listed = empty.find(std::pair(s, g));
            EXPECT_EQ(n, listed == empty.end() ? 0 : listed->second) << "season " << s << " G" << g;
            total += n;
        }
    }
    EXPECT_GE(total, 2);
}

// A season whose SEs' iteration did not settle keeps its SEs, and the exports mark them: every
// estimate of the season with an SE has se_not_settled in the CSV (an estimate without one keeps
// its own reason), the JSON says how the iteration ended; the other seasons are as they were.
TEST(Exports, TheEstimatesOfASeasonWhoseErrorsDidNotSettleAreMarked) {
    ExampleRun run(0);
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.message;
    ASSERT_GE(run.outcome.results->seasons(), 2);
    SeasonRecord& rec = run.outcome.results->season(2);
    ASSERT_TRUE(rec.se_filled);
    ASSERT_TRUE(rec.se_settled);
    rec.se_settled = false;
    rec.se_sweeps = 502;
    ExportedRun marked{"wales", {"ukwales/GAUGES.LST", "", "", ""}, &run.outcome};
    ASSERT_EQ(write_exports({"marked.csv", "marked.json"}, {marked}), "");
    const auto csv = read_csv(testing::ScratchDir::read("marked.csv"));
    const Json json = Json::parse(testing::ScratchDir::read("marked.json"));
    ASSERT_EQ(csv.size(), run.csv.size());
    int notes = 0;
    for (std::size_t n = 1; n < csv.size(); ++n) {
        Row r = csv[n];
        ASSERT_EQ(r.size(), 15u);
        const bool estimated = r[9] == "infilled" || r[9] == "extended";
        const bool marked_here = estimated && r[12] == "2" && !r[7].empty();
        EXPECT_EQ(r[13], marked_here ? "se_not_settled" : run.csv[n][13]) << "row " << n;
        notes += marked_here ? 1 : 0;
        r[13] = run.csv[n][13];
        EXPECT_EQ(r, run.csv[n]) << "row " << n;
    }
    EXPECT_GT(notes, 10);
    for (const Json& season : json["seasons"]) {
        const bool second = season["season"] == 2;
        EXPECT_EQ(season["standard_errors"]["settled"], !second);
        if (second) {
            EXPECT_EQ(season["standard_errors"]["sweeps"], 502);
        }
    }
}

TEST(Exports, AnExportFileNeverReplacesAFileOfTheRun) {
    testing::ScratchDir scratch;
    fs::copy(fs::path(RAINEX_EXAMPLES) / "ukwales", "ukwales");
    RunRequest request;
    request.settings.FNAMES = "ukwales/GAUGES.LST";
    request.settings.IDIAG = 1;
    request.printed_path = "ukwales/PRINTED.LOG";
    request.folders.data = "ukwales";
    std::ostringstream console;
    const RunOutcome outcome = run_given(request, console);
    ASSERT_EQ(outcome.status, 0);
    // The command's plan of its outputs refuses them before the run; the run's own files are
    // those its gauge list names.
    struct Case {
        ExportFiles files;
        std::string why;  // empty: free
    } const cases[] = {
        {{"ukwales/GAUGES.LST", ""}, "the gauge list file \"ukwales/GAUGES.LST\""},
        {{"ukwales/PRINTED.LOG", ""}, "the printed-output log \"ukwales/PRINTED.LOG\""},
        {{"ukwales/CARDIFF.RAN", ""}, "the data file \"CARDIFF.RAN\""},
        {{"ukwales/CARDIFF.PAT", ""}, "the patched file \"CARDIFF.PAT\" of \"CARDIFF.RAN\""},
        {{"same.out", "./same.out"}, "the CSV file \"same.out\""},
        {{"wales.csv", "wales.json"}, ""},
    };
    for (const Case& c : cases) {
        OutputPlan plan;
        add_run(plan, request, "");
        plan.writes(c.files.csv, "CSV file " + rainex::quoted(c.files.csv));
        plan.writes(c.files.json, "JSON file " + rainex::quoted(c.files.json));
        const std::string fault = plan.fault();
        if (c.why.empty()) {
            EXPECT_EQ(fault, "") << c.files.csv;
        } else {
            EXPECT_NE(fault.find(" would replace " + c.why), std::string::npos) << fault;
        }
    }
    // A run that stopped writes no rows and an account of how it ended.
    RunOutcome stopped;
    stopped.status = 1;
    stopped.message = "CANNOT FIND THAT DATA FILE - TRY AGAIN";
    EXPECT_EQ(write_exports({"stopped.csv", "stopped.json"}, {{"g", {}, &stopped}}), "");
    EXPECT_EQ(testing::ScratchDir::read("stopped.csv"), std::string(results_csv_header()));
    const Json j = Json::parse(testing::ScratchDir::read("stopped.json"));
    EXPECT_EQ(j["exit_status"], 1);
    EXPECT_EQ(j["message"], "CANNOT FIND THAT DATA FILE - TRY AGAIN");
    // A file that cannot be made is reported by name.
    EXPECT_NE(write_exports({"no/such/folder/x.csv", ""}, {{"g", {}, &outcome}}).find("x.csv"),
              std::string::npos);
}

}  // namespace
}  // namespace rainex
