// What the validation's table and CSV say of a known set of hidden values: the cover is the
// share of the values with a standard error that fall within +/- 1.96 of it (a value with none
// counts neither way), each row takes its own gauge, season and neighbours, and every figure
// stands in its own column.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "validate/scores.h"
#include "validate/validation_table.h"

namespace rainex::validate {
namespace {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

Hidden value(int gauge, int season, int neighbours, float truth, float estimate, float se,
             bool estimated = true) {
    Hidden h{};
    h.cell = {1, static_cast<std::int8_t>(gauge), 1};
    h.season = static_cast<std::int8_t>(season);
    h.neighbours = static_cast<std::int8_t>(neighbours);
    h.estimated = estimated;
    h.truth = truth;
    h.estimate = estimate;
    h.se = se;
    h.normal_ratio = truth + 3.0f;
    return h;
}

// Gauge 1, season 1: four estimated values, two with a standard error (one inside its interval,
// one outside), two without; one value not estimated. Gauge 2, season 2: two values, both inside.
std::vector<Hidden> known_values() {
    return {
        value(1, 1, 0, 10.0f, 12.0f, 2.0f),   // |2| <= 3.92: inside
        value(1, 1, 1, 20.0f, 30.0f, 2.0f),   // |10| > 3.92: outside
        value(1, 1, 2, 30.0f, 30.0f, kNone),  // no SE
        value(1, 1, 3, 40.0f, 41.0f, kNone),  // no SE
        value(1, 1, 3, 50.0f, 0.0f, kNone, false), value(2, 2, 5, 60.0f, 61.0f, 1.0f),  // inside
        value(2, 2, 1, 70.0f, 70.0f, 4.0f),                                             // inside
    };
}

const SummaryRow* find(const std::vector<SummaryRow>& rows, int gauge, int season,
                       Neighbours n = Neighbours::any) {
    for (const SummaryRow& r : rows)
        if (r.gauge == gauge && r.season == season && r.neighbours == n) return &r;
    return nullptr;
}

TEST(ValidationCover, OverTheValuesThatHaveAStandardError) {
    const std::vector<SummaryRow> rows = summarize(known_values(), 2, 2);
    struct Case {
        int gauge, season;
        Neighbours n;
        int hidden, not_estimated, estimated, with_se;
        double cover, mean_se;
    } cases[] = {
        {1, 1, Neighbours::any, 5, 1, 4, 2, 0.5, 2.0},
        {1, 0, Neighbours::any, 5, 1, 4, 2, 0.5, 2.0},
        {2, 2, Neighbours::any, 2, 0, 2, 2, 1.0, 2.5},
        {0, 1, Neighbours::any, 5, 1, 4, 2, 0.5, 2.0},
        {0, 2, Neighbours::any, 2, 0, 2, 2, 1.0, 2.5},
        {0, 0, Neighbours::any, 7, 1, 6, 4, 0.75, 2.25},
        {0, 0, Neighbours::none, 1, 0, 1, 1, 1.0, 2.0},
        {0, 0, Neighbours::one_or_two, 3, 0, 3, 2, 0.5, 3.0},
        {0, 0, Neighbours::three_or_more, 3, 1, 2, 1, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        const SummaryRow* r = find(rows, c.gauge, c.season, c.n);
        ASSERT_NE(r, nullptr) << c.gauge << " " << c.season << " " << neighbours_name(c.n);
        EXPECT_EQ(r->hidden, c.hidden) << c.gauge << " " << c.season << " " << neighbours_name(c.n);
        EXPECT_EQ(r->not_estimated, c.not_estimated);
        EXPECT_EQ(r->rainex.n, c.estimated);
        EXPECT_EQ(r->normal_ratio.n, c.estimated);
        EXPECT_EQ(r->with_se, c.with_se);
        EXPECT_DOUBLE_EQ(r->coverage, c.cover)
            << c.gauge << " " << c.season << " " << neighbours_name(c.n);
        EXPECT_DOUBLE_EQ(r->mean_se, c.mean_se);
    }
    // No row for a gauge and season with nothing hidden.
    EXPECT_EQ(find(rows, 1, 2), nullptr);
    EXPECT_EQ(find(rows, 2, 1), nullptr);
}

// No standard error at all gives no cover and no mean error, not a cover of 0.
TEST(ValidationCover, NoErrorGivesNoCover) {
    const std::vector<SummaryRow> none = summarize({value(1, 1, 0, 5.0f, 5.0f, kNone)}, 1, 1);
    EXPECT_TRUE(std::isnan(find(none, 0, 0)->coverage));
    EXPECT_TRUE(std::isnan(find(none, 0, 0)->mean_se));
}

// The fields of a CSV line by the names of the header's columns.
std::map<std::string, std::string> by_column(const std::string& header, const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream h(header), l(line);
    std::string name, field;
    while (std::getline(h, name, ',')) {
        std::getline(l, field, ',');
        fields[name] = field;
    }
    return fields;
}

// Every figure of a row stands under its own name in the CSV, and under its own heading in the
// table (the cover as a percentage).
TEST(ValidationTable, EveryFigureInItsOwnColumn) {
    auto t = std::make_unique<RunTables>();
    t->NG = 1;
    t->LABEL(1) = {'F', 'E', 'L', 'L', ' ', ' ', ' ', ' '};
    t->set_station(1, "Fell End");
    SummaryRow r;
    r.gauge = 1;
    r.season = 3;
    r.neighbours = Neighbours::one_or_two;
    r.hidden = 11;
    r.not_estimated = 2;
    r.rainex = {9, 1.24, 2.5, -3.76, 0.5, 0.625};
    r.coverage = 0.875;
    r.mean_se = 4.5;
    r.with_se = 8;
    r.normal_ratio = {9, 5.26, 6.5, 7.74, 0.125, 0.375};
    std::ostringstream csv;
    write_csv(csv, *t, {r});
    std::istringstream lines(csv.str());
    std::string header, line;
    std::getline(lines, header);
    std::getline(lines, line);
    const std::map<std::string, std::string> expected = {
        {"gauge", "Fell End"},
        {"season", "3"},
        {"neighbours", "1-2"},
        {"hidden", "11"},
        {"not_estimated", "2"},
        {"n", "9"},
        {"rmse", "1.2400"},
        {"mae", "2.5000"},
        {"bias", "-3.7600"},
        {"correlation", "0.5000"},
        {"nse", "0.6250"},
        {"coverage", "0.8750"},
        {"mean_se", "4.5000"},
        {"nr_rmse", "5.2600"},
        {"nr_mae", "6.5000"},
        {"nr_bias", "7.7400"},
        {"nr_correlation", "0.1250"},
        {"nr_nse", "0.3750"},
    };
    EXPECT_EQ(by_column(header, line), expected) << csv.str();

    // The table: the same figures under their headings, split at the headings' right ends.
    std::ostringstream table;
    write_table(table, *t, {r});
    std::istringstream tl(table.str());
    std::string head, row;
    std::getline(tl, head);
    std::getline(tl, row);
    ASSERT_EQ(head.size(), row.size()) << "\n" << head << "\n" << row;
    std::map<std::string, std::string> cells;
    std::size_t start = 0;
    while (start < head.size()) {
        std::size_t b = head.find_first_not_of(' ', start);
        if (b == std::string::npos) break;
        // A heading may hold one blank ("mean SE", "NR RMSE"): it ends at two blanks or the end
        // of the word after a single one when the next word starts a new heading.
        std::size_t e = head.find(' ', b);
        if (e != std::string::npos && e + 1 < head.size() && head[e + 1] != ' ' &&
            (head.compare(b, e - b, "mean") == 0 || head.compare(b, e - b, "NR") == 0))
            e = head.find(' ', e + 1);
        if (e == std::string::npos) e = head.size();
        std::string name = head.substr(b, e - b);
        std::string cell = row.substr(start, e - start);
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells[name] = cell;
        start = e;
    }
    // The gauge's name is left-justified in a column as wide as the longest name; the season's
    // 7 columns follow it.
    const std::size_t season_end = head.find("season") + 6;
    const auto trimmed = [](std::string c) {
        c.erase(0, c.find_first_not_of(' '));
        c.erase(c.find_last_not_of(' ') + 1);
        return c;
    };
    cells["gauge"] = trimmed(row.substr(0, season_end - 7));
    cells["season"] = trimmed(row.substr(season_end - 7, 7));
    const std::map<std::string, std::string> shown = {
        {"gauge", "Fell End"}, {"season", "3"},     {"nbrs", "1-2"},
        {"hidden", "11"},      {"n", "9"},          {"RMSE", "1.2"},
        {"MAE", "2.5"},        {"bias", "-3.8"},    {"corr", "0.500"},
        {"NSE", "0.625"},      {"cover", "87.5%"},  {"mean SE", "4.5"},
        {"NR RMSE", "5.3"},    {"NR MAE", "6.5"},   {"NR bias", "7.7"},
        {"NR corr", "0.125"},  {"NR NSE", "0.375"},
    };
    EXPECT_EQ(cells, shown) << "\n" << head << "\n" << row;
}

}  // namespace
}  // namespace rainex::validate
