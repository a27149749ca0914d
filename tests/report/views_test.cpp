// The views at the head of a run's page, read back off the page and set against the run's own
// numbers: every availability cell drawn where its gauge and year are and in the state of its
// months; every correlation cell in the place of its pair and with the pair's correlation;
// every ratio point at its year and ratio; the suspects ranked by how far out they lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "driver/run.h"
#include "report/page.h"
#include "tests/support/page_attributes.h"
#include "tests/support/scratch_folder.h"

namespace rainex::report {
namespace {

namespace fs = std::filesystem;
using testing::attribute;
using testing::numbers;

// A chart's linear scale read off its data attributes.
struct Scale {
    double d0, d1, r0, r1;
    double invert(double p) const { return d0 + (p - r0) * (d1 - d0) / (r1 - r0); }
    double operator()(double v) const { return r0 + (v - d0) * (r1 - r0) / (d1 - d0); }
};
Scale scale(const std::string& page, std::size_t svg, char axis) {
    const auto d = numbers(attribute(page, svg, std::string("data-") + axis + "-domain"));
    const auto r = numbers(attribute(page, svg, std::string("data-") + axis + "-range"));
    EXPECT_EQ(d.size(), 2u);
    EXPECT_EQ(r.size(), 2u);
    if (d.size() != 2 || r.size() != 2) return {0, 1, 0, 1};
    return {d[0], d[1], r[0], r[1]};
}

// The points of a path of M, m, l, L, h0 and h/v/z commands: every place the pen stops.
std::vector<std::pair<double, double>> vertices(const std::string& d) {
    std::vector<std::pair<double, double>> out;
    double x = 0, y = 0;
    std::size_t k = 0;
    auto num = [&]() {
        std::size_t used = 0;
        const double v = std::stod(d.substr(k), &used);
        k += used;
        while (k < d.size() && d[k] == ' ') ++k;
        return v;
    };
    while (k < d.size()) {
        const char c = d[k++];
        if (c == 'M' || c == 'L') {
            x = num();
            y = num();
        } else if (c == 'm' || c == 'l') {
            x += num();
            y += num();
        } else if (c == 'h') {
            x += num();
        } else if (c == 'v') {
            y += num();
        } else if (c == 'z') {
            continue;
        }
        out.emplace_back(x, y);
    }
    return out;
}

RunOutcome run_group(const fs::path& dir, int level) {
    RunRequest request;
    request.settings.FNAMES = (dir / "GAUGES.LST").string();
    request.settings.FTIME = "views test";
    request.settings.IDIAG = level;
    request.folders.data = dir.string();
    request.keep_fit = true;
    request.printed_path = (dir / "PRINTED.LOG").string();
    request.plotted_path = (dir / "PLOTTED.LOG").string();
    std::ostringstream console;
    RunOutcome o = run_given(request, console);
    EXPECT_TRUE(o.status == 0 || o.status == 3) << console.str();
    return o;
}

// The state letter of a gauge-year as the availability chart's rule has it: the month of most
// concern (not estimated, extended, infilled, in no season, observed), capital when all twelve.
char expected_state(const RunTables& t, const RunResults& r, int i, int year) {
    const int j = year - t.IYBASE;
    if (j < t.IYMIN || j > t.IYMAX)
        return year >= t.record_first(i) && year <= t.record_last(i) ? 'X' : '-';
    const std::pair<Origin, char> order[] = {{Origin::not_estimated, 'n'},
                                             {Origin::extended, 'e'},
                                             {Origin::infilled, 'i'},
                                             {Origin::not_covered, 'c'},
                                             {Origin::observed, 'o'}};
    for (const auto& [origin, letter] : order) {
        int n = 0;
        for (int m = 1; m <= 12; ++m) n += r.month(j, i, m).origin == origin;
        if (n > 0) return n == 12 ? static_cast<char>(letter - 'a' + 'A') : letter;
    }
    return '?';
}

class ViewsOfWales : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testing::ScratchFolder;
        fs::copy(fs::path(RAINEX_EXAMPLES) / "ukwales", dir_->path(), fs::copy_options::recursive);
        outcome_ = new RunOutcome(run_group(dir_->path(), 1));
        page_ = new std::string(report_page(*outcome_, {"GAUGES.LST", "now"}));
    }
    static void TearDownTestSuite() {
        delete page_;
        delete outcome_;
        delete dir_;
    }
    static testing::ScratchFolder* dir_;
    static RunOutcome* outcome_;
    static std::string* page_;
};
testing::ScratchFolder* ViewsOfWales::dir_ = nullptr;
RunOutcome* ViewsOfWales::outcome_ = nullptr;
std::string* ViewsOfWales::page_ = nullptr;

// Every cell of the availability chart lies in its gauge's row at its year, in the state of that
// gauge-year's months; every year of the chart is drawn once, and the years of the run period
// before a gauge's record are extended.
void check_availability(const std::string& page, const RunTables& t, const RunResults& r) {
    const std::size_t svg = page.rfind("<svg", page.find("data-chart=\"availability\""));
    ASSERT_NE(svg, std::string::npos);
    const int first = std::stoi(attribute(page, svg, "data-first"));
    const int last = std::stoi(attribute(page, svg, "data-last"));
    EXPECT_LE(first, t.calendar_year(t.IYMIN));
    EXPECT_GE(last, t.calendar_year(t.IYMAX));
    const Scale x = scale(page, svg, 'x');
    const std::map<std::string, char> letter = {
        {"observed", 'o'}, {"in no season", 'c'},  {"infilled", 'i'},
        {"extended", 'e'}, {"not estimated", 'n'}, {"outside the run period", 'x'}};
    std::size_t at = svg;
    for (int i = 1; i <= t.NG; ++i) {
        at = page.find("<g class=\"av-row\"", at + 1);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(attribute(page, at, "data-gauge"), std::to_string(i));
        std::string expected;
        for (int y = first; y <= last; ++y) expected += expected_state(t, r, i, y);
        EXPECT_EQ(attribute(page, at, "data-states"), expected) << "gauge " << i;
        for (int y = t.calendar_year(t.IYMIN); y < t.record_first(i); ++y)
            EXPECT_EQ(expected[static_cast<std::size_t>(y - first)], 'E') << i << " " << y;
        const double top = std::stod(attribute(page, at, "data-top"));

        // The drawn cells, mapped back to years through the chart's scale.
        std::string drawn(expected.size(), '-');
        const std::size_t end = page.find("</g>", at);
        for (std::size_t p = page.find("<path", at); p < end; p = page.find("<path", p + 1)) {
            const auto state = letter.find(attribute(page, p, "data-state"));
            ASSERT_NE(state, letter.end());
            const bool all = attribute(page, p, "data-months") == "all";
            const char c = all ? static_cast<char>(state->second - 'a' + 'A') : state->second;
            const auto v = vertices(attribute(page, p, "d"));
            ASSERT_EQ(v.size() % 4, 0u);
            for (std::size_t k = 0; k < v.size(); k += 4) {
                EXPECT_NEAR(v[k].second, top, 0.06) << "a cell out of gauge " << i << "'s row";
                const long y0 = std::lround(x.invert(v[k].first));
                const long y1 = std::lround(x.invert(v[k + 1].first));
                ASSERT_LT(y0, y1);
                for (long y = y0; y < y1; ++y) {
                    ASSERT_GE(y, first);
                    ASSERT_LE(y, last);
                    char& cell = drawn[static_cast<std::size_t>(y - first)];
                    EXPECT_EQ(cell, '-') << "year " << y << " of gauge " << i << " drawn twice";
                    cell = c;
                }
            }
        }
        EXPECT_EQ(drawn, expected) << "gauge " << i;
    }
}

TEST_F(ViewsOfWales, AvailabilityCellsStandWhereTheirGaugeAndYearAre) {
    check_availability(*page_, *outcome_->tables, *outcome_->results);
}

// A run period inside the gauges' records: the years of a record outside it are drawn as such.
TEST(Views, AvailabilityShowsTheRecordsBeyondTheRunPeriod) {
    const testing::ScratchFolder dir;
    fs::copy(fs::path(RAINEX_EXAMPLES) / "ukwales", dir.path(), fs::copy_options::recursive);
    RunRequest request;
    request.settings.FNAMES = (dir.path() / "GAUGES.LST").string();
    request.settings.FTIME = "views test";
    request.settings.ANS = 'Y';
    request.settings.IFYEAR = 1960;
    request.settings.ILYEAR = 2000;
    request.folders.data = dir.path().string();
    request.keep_fit = true;
    std::ostringstream console;
    const RunOutcome o = run_given(request, console);
    ASSERT_TRUE(o.status == 0 || o.status == 3) << console.str();
    const RunTables& t = *o.tables;
    ASSERT_EQ(t.calendar_year(t.IYMIN), 1960);
    const std::string page = report_page(o, {"GAUGES.LST", "now"});
    check_availability(page, t, *o.results);
    // CHIVENOR's record, 1951-2020: nine years before the run and twenty after it.
    const std::size_t svg = page.rfind("<svg", page.find("data-chart=\"availability\""));
    const int first = std::stoi(attribute(page, svg, "data-first"));
    const std::string states =
        attribute(page, page.find("<g class=\"av-row\" data-gauge=\"2\""), "data-states");
    ASSERT_LE(first, 1951);
    EXPECT_EQ(states.substr(static_cast<std::size_t>(1951 - first), 9), std::string(9, 'X'));
    EXPECT_EQ(states.substr(static_cast<std::size_t>(2001 - first)), std::string(20, 'X'));
    if (first < 1951) {
        EXPECT_EQ(states[static_cast<std::size_t>(1950 - first)], '-');
    }
}

// Each matrix cell sits where its pair's row and column are in the matrix's order, and holds the
// correlation of the two gauges' months of the season observed at both.
TEST_F(ViewsOfWales, AgreementCellsHoldTheirPairsCorrelation) {
    const std::string& page = *page_;
    const RunTables& t = *outcome_->tables;
    const RunResults& r = *outcome_->results;
    std::set<int> seasons_shown;
    for (std::size_t svg = page.find("data-chart=\"agreement\""); svg != std::string::npos;
         svg = page.find("data-chart=\"agreement\"", svg + 1)) {
        const std::size_t open = page.rfind("<svg", svg);
        const int s = std::stoi(attribute(page, open, "data-season"));
        for (double k : numbers(attribute(page, open, "data-seasons")))
            seasons_shown.insert(static_cast<int>(k));
        const auto order = numbers(attribute(page, open, "data-order"));
        ASSERT_EQ(order.size(), static_cast<std::size_t>(t.NG));
        EXPECT_EQ(std::set<double>(order.begin(), order.end()).size(), order.size());
        const std::size_t end = page.find("</svg>", open);
        int cells = 0;
        for (std::size_t p = page.find("data-pair=", open); p < end;
             p = page.find("data-pair=", p + 1)) {
            const std::size_t el = page.rfind("<path", p);
            const auto pair = numbers(attribute(page, el, "data-pair"));
            ASSERT_EQ(pair.size(), 2u);
            const int a = static_cast<int>(pair[0]), b = static_cast<int>(pair[1]);
            // Its place: row p (2..NG) and column q (1..p-1) of cells 34 pixels wide from
            // (170, 6).
            const auto v = vertices(attribute(page, el, "d"));
            ASSERT_FALSE(v.empty());
            const auto row = static_cast<std::size_t>(std::lround((v[0].second - 6) / 34)) + 1;
            const auto col = static_cast<std::size_t>(std::lround((v[0].first - 170) / 34));
            ASSERT_LT(row, order.size());
            ASSERT_LT(col, row);
            EXPECT_EQ(static_cast<int>(order[row]), a);
            EXPECT_EQ(static_cast<int>(order[col]), b);

            // The months of the season observed at both, then their correlation from the
            // deviations from the two means (the page's figure is formed another way).
            std::vector<std::pair<double, double>> both;
            for (int k = 1; k <= t.MCZN(s); ++k) {
                const int m = t.LCZN(s, k);
                for (int j = t.IYMIN; j <= t.IYMAX; ++j)
                    if (r.month(j, a, m).origin == Origin::observed &&
                        r.month(j, b, m).origin == Origin::observed)
                        both.emplace_back(t.IDATA(j, a, m), t.IDATA(j, b, m));
            }
            const auto n = static_cast<int>(both.size());
            double mean_a = 0, mean_b = 0;
            for (const auto& [u, w] : both) mean_a += u, mean_b += w;
            mean_a /= n, mean_b /= n;
            double cross = 0, dev_a = 0, dev_b = 0;
            for (const auto& [u, w] : both) {
                cross += (u - mean_a) * (w - mean_b);
                dev_a += (u - mean_a) * (u - mean_a);
                dev_b += (w - mean_b) * (w - mean_b);
            }
            EXPECT_EQ(attribute(page, el, "data-n"), std::to_string(n));
            const double expected = cross / std::sqrt(dev_a * dev_b);
            EXPECT_NEAR(std::stod(attribute(page, el, "data-r")), expected, 6e-4)
                << "season " << s << " gauges " << a << ", " << b;
            ++cells;
        }
        EXPECT_EQ(cells, t.NG * (t.NG - 1) / 2);
    }
    EXPECT_EQ(static_cast<int>(seasons_shown.size()), r.seasons());
}

// The ratio points of each gauge: the years where it and a neighbour were observed in every
// month, each at its year and ratio; the double-mass curve ends at the sums of both.
TEST_F(ViewsOfWales, RatioPointsStandAtTheirYearsAndRatios) {
    const std::string& page = *page_;
    const RunTables& t = *outcome_->tables;
    const RunResults& r = *outcome_->results;
    auto total = [&](int j, int i) -> double {
        double s = 0;
        for (int m = 1; m <= 12; ++m) {
            if (r.month(j, i, m).origin != Origin::observed) return NAN;
            s += t.IDATA(j, i, m);
        }
        return s;
    };
    std::vector<double> mean(static_cast<std::size_t>(t.NG) + 1, 0.0);
    for (int i = 1; i <= t.NG; ++i) {
        int n = 0;
        for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
            if (std::isfinite(total(j, i))) mean[static_cast<std::size_t>(i)] += total(j, i), ++n;
        }
        mean[static_cast<std::size_t>(i)] /= n;
    }
    int points = 0;
    for (int i = 1; i <= t.NG; ++i) {
        std::vector<double> years, ratios;
        double own = 0, composite = 0;
        for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
            if (!std::isfinite(total(j, i))) continue;
            double share = 0;
            int n = 0;
            for (int k = 1; k <= t.NG; ++k) {
                if (k == i || !std::isfinite(total(j, k))) continue;
                share += total(j, k) / mean[static_cast<std::size_t>(k)];
                ++n;
            }
            if (n == 0) continue;
            const double c = mean[static_cast<std::size_t>(i)] * share / n;
            years.push_back(t.calendar_year(j));
            ratios.push_back(total(j, i) / c);
            own += total(j, i);
            composite += c;
        }
        const std::string head = "data-chart=\"ratio\" data-gauge=\"" + std::to_string(i) + "\"";
        ASSERT_NE(page.find(head), std::string::npos) << head;
        const std::size_t svg = page.rfind("<svg", page.find(head));
        const std::size_t path = page.find("<path class=\"ratio\"", svg);
        ASSERT_LT(path, page.find("</svg>", svg));
        EXPECT_EQ(numbers(attribute(page, path, "data-years")), years) << "gauge " << i;
        const auto shown = numbers(attribute(page, path, "data-ratios"));
        ASSERT_EQ(shown.size(), ratios.size());
        const Scale x = scale(page, svg, 'x'), y = scale(page, svg, 'y');
        // Each year's point on the line (a year alone is a dot, a pen stop of its own).
        std::vector<std::pair<double, double>> v = vertices(attribute(page, path, "d"));
        v.erase(std::unique(v.begin(), v.end()), v.end());
        ASSERT_EQ(v.size(), ratios.size()) << "gauge " << i;
        for (std::size_t k = 0; k < ratios.size(); ++k) {
            EXPECT_NEAR(shown[k], ratios[k], 6e-4);
            EXPECT_NEAR(v[k].first, x(years[k] + 0.5), 0.11) << "gauge " << i;
            EXPECT_NEAR(v[k].second, y(ratios[k]), 0.11) << "gauge " << i;
            ++points;
        }
        const std::size_t mass =
            page.find("data-chart=\"double-mass\" data-gauge=\"" + std::to_string(i) + "\"");
        ASSERT_NE(mass, std::string::npos);
        const auto totals = numbers(attribute(page, page.rfind("<svg", mass), "data-totals"));
        ASSERT_EQ(totals.size(), 2u);
        EXPECT_NEAR(totals[0], own, 0.5);
        EXPECT_NEAR(totals[1], composite, 0.5);
    }
    EXPECT_GT(points, 100);
}

// The suspects: every value flagged in any season once, farthest out first, how far out being
// the larger of |r*| and the prescreening deviation; the value shown is the month's.
TEST_F(ViewsOfWales, SuspectsAreRankedByHowFarOut) {
    const std::string& page = *page_;
    const RunTables& t = *outcome_->tables;
    const RunResults& r = *outcome_->results;
    std::map<std::tuple<int, int, int>, double> far;
    for (int s = 1; s <= r.seasons(); ++s) {
        const SeasonRecord& rec = r.season(s);
        ASSERT_TRUE(rec.diagnostics_formed);
        for (int n = 1; n <= rec.n_outliers; ++n) {
            const OutlierRow& o = rec.outlier(n);
            double& f = far.try_emplace({o.gauge, o.year, o.month}, 0.0).first->second;
            if (o.rstar_formed) f = std::max(f, double(std::fabs(o.rstar)));
        }
        for (int n = 1; n <= rec.n_prescreen; ++n) {
            const PrescreenEntry& p = rec.prescreen(n);
            double& f = far.try_emplace({p.gauge, p.year, p.month}, 0.0).first->second;
            f = std::max(f, double(std::fabs(p.deviation)));
        }
    }
    ASSERT_GT(far.size(), 20u);
    std::vector<double> all;
    for (const auto& [key, f] : far) all.push_back(f);
    std::sort(all.rbegin(), all.rend());

    const std::size_t table = page.find("<table class=\"suspects\"");
    ASSERT_NE(table, std::string::npos);
    std::size_t rows = 0;
    double previous = INFINITY;
    for (std::size_t p = page.find("<tr data-gauge=", table); p != std::string::npos;
         p = page.find("<tr data-gauge=", p + 1)) {
        const int g = std::stoi(attribute(page, p, "data-gauge"));
        const int year = std::stoi(attribute(page, p, "data-year"));
        const int month = std::stoi(attribute(page, p, "data-month"));
        const double f = std::stod(attribute(page, p, "data-far"));
        const auto it = far.find({g, year, month});
        ASSERT_NE(it, far.end()) << g << " " << year << "-" << month << " was never flagged";
        EXPECT_NEAR(f, it->second, 6e-4);
        EXPECT_NEAR(f, all[rows], 6e-4) << "row " << rows + 1 << " out of rank";
        EXPECT_LE(f, previous + 1e-9);
        previous = f;
        // The value cell (the fifth) is the month's value.
        std::size_t cell = p;
        for (int k = 0; k < 5; ++k) cell = page.find("<td", cell + 1);
        const std::size_t v = page.find('>', cell) + 1;
        EXPECT_EQ(page.substr(v, page.find('<', v) - v),
                  std::to_string(t.IDATA(year - t.IYBASE, g, month)));
        far.erase(it);
        ++rows;
    }
    EXPECT_EQ(rows, std::min<std::size_t>(all.size(), 100));
    // The seasons' full tables are kept, each behind a closed summary.
    for (std::size_t p = page.find("<table class=\"outliers\""); p != std::string::npos;
         p = page.find("<table class=\"outliers\"", p + 1)) {
        const std::size_t details = page.rfind("<details", p);
        EXPECT_EQ(page.compare(details, 25, "<details class=\"flagged\">"), 0);
    }
}

// Each season's table of a gauge's flagged values: the values its r* or C fences flag or whose
// |r*| is over 2.5 and no other, the farthest out first, at most 20 of them (the count of all
// on the table), each with the value read, its estimate and its marks; the key once on the page.
// Cases: the four seasons of the example at levels 1 and 0 (where values other than flagged ones
// stand in the outlier rows) and one season of twelve months (where tables are cut to 20).
TEST(Views, SeasonTablesHoldTheFarthestFlaggedValues) {
    struct Case {
        const char* seasons;  // the gauge list's season lines, "" to keep the example's
        int level;
    };
    bool cut = false, unflagged = false;
    for (const Case& c :
         {Case{"", 1}, Case{"", 0}, Case{"1\n12\n1 2 3 4 5 6 7 8 9 10 11 12\n", 1}}) {
        SCOPED_TRACE(std::string(c.seasons) + " level " + std::to_string(c.level));
        const testing::ScratchFolder dir;
        fs::copy(fs::path(RAINEX_EXAMPLES) / "ukwales", dir.path(), fs::copy_options::recursive);
        if (*c.seasons != '\0') {
            dir.write("GAUGES.LST", std::string("6 ") + c.seasons +
                                        "CARDIFF.RAN\nCHIVENOR.RAN\nCWMYSTWY.RAN\nABERPORT.RAN\n"
                                        "ROSSWYE.RAN\nYEOVILTN.RAN\n");
        }
        const RunOutcome o = run_group(dir.path(), c.level);
        ASSERT_TRUE(o.tables && o.results);
        const std::string page = report_page(o, {"GAUGES.LST", "now"});
        const std::size_t key = page.find("id=\"flag-key\"");
        EXPECT_EQ(key != std::string::npos, c.level > 0);
        EXPECT_EQ(page.find("id=\"flag-key\"", key + 1), std::string::npos);
        if (c.level == 0) {
            EXPECT_EQ(page.find("<table class=\"outliers\""), std::string::npos);
            continue;
        }
        const RunResults& r = *o.results;
        for (int s = 1; s <= r.seasons(); ++s) {
            const SeasonRecord& rec = r.season(s);
            for (int g = 1; g <= rec.NG; ++g) {
                SCOPED_TRACE("season " + std::to_string(s) + " gauge " + std::to_string(g));
                // The flagged rows by month and year, and their |r*| from the farthest out.
                std::map<std::pair<int, int>, const OutlierRow*> flagged;
                std::vector<double> far;
                for (int n = 1; n <= rec.n_outliers; ++n) {
                    const OutlierRow& row = rec.outlier(n);
                    if (row.gauge != g) continue;
                    const double rs = row.rstar_formed ? std::fabs(row.rstar) : -1.0;
                    if (!row.rstar_flag && !row.C_flag && !(rs > 2.5)) {
                        unflagged = true;
                        continue;
                    }
                    flagged[{row.year, row.month}] = &row;
                    far.push_back(rs);
                }
                std::sort(far.rbegin(), far.rend());
                const std::string head = "<table class=\"outliers\" data-gauge=\"" +
                                         std::to_string(g) + "\" data-season=\"" +
                                         std::to_string(s) + "\"";
                const std::size_t table = page.find(head);
                if (flagged.empty()) {
                    EXPECT_EQ(table, std::string::npos);
                    continue;
                }
                ASSERT_NE(table, std::string::npos);
                EXPECT_EQ(attribute(page, table, "data-flagged"), std::to_string(flagged.size()));
                const std::size_t end = page.find("</table>", table);
                std::size_t rows = 0;
                for (std::size_t p = page.find("<tr><td>", table); p < end;
                     p = page.find("<tr><td>", p + 1)) {
                    std::vector<std::string> cells;
                    const std::string line = page.substr(p + 8, page.find('\n', p) - p - 8);
                    for (std::size_t a = 0;;) {
                        const std::size_t b = line.find("<td>", a);
                        cells.push_back(line.substr(a, b == std::string::npos ? b : b - a));
                        if (b == std::string::npos) break;
                        a = b + 4;
                    }
                    ASSERT_EQ(cells.size(), 5u) << line;
                    const int year = std::stoi(cells[0].substr(4));
                    const int month = 1 + static_cast<int>(std::string("JanFebMarAprMayJunJulAug"
                                                                       "SepOctNovDec")
                                                               .find(cells[0].substr(0, 3))) /
                                              3;
                    const auto it = flagged.find({year, month});
                    ASSERT_NE(it, flagged.end()) << line << " is not a flagged value";
                    const OutlierRow& row = *it->second;
                    EXPECT_EQ(cells[1], std::to_string(std::lround(row.y))) << line;
                    EXPECT_EQ(cells[2], std::to_string(std::lround(row.yhat))) << line;
                    EXPECT_EQ(cells[3].ends_with('#'), row.rstar_flag) << line;
                    EXPECT_EQ(cells[4].ends_with('#'), row.C_flag) << line;
                    if (row.rstar_formed) {
                        EXPECT_NEAR(std::stod(cells[3]), row.rstar, 0.051) << line;
                        // In rank: the k-th row lies as far out as the k-th flagged value.
                        EXPECT_EQ(std::fabs(row.rstar), far[rows]) << line;
                    }
                    flagged.erase(it);
                    ++rows;
                }
                EXPECT_EQ(rows, std::min<std::size_t>(far.size(), 20));
                cut = cut || far.size() > 20;
            }
        }
    }
    EXPECT_TRUE(cut) << "no table was cut to its 20 farthest out";
    EXPECT_TRUE(unflagged) << "no outlier row was left out as not flagged";
}

// The mean ratio of a gauge to its neighbours from 1985 on over the mean before.
double step_in_1985(const std::string& page, int gauge) {
    const std::size_t svg =
        page.find("data-chart=\"ratio\" data-gauge=\"" + std::to_string(gauge) + "\"");
    const std::size_t path = page.find("<path class=\"ratio\"", svg);
    const auto years = numbers(attribute(page, path, "data-years"));
    const auto ratios = numbers(attribute(page, path, "data-ratios"));
    double before = 0, after = 0;
    int nb = 0, na = 0;
    for (std::size_t k = 0; k < years.size() && k < ratios.size(); ++k) {
        (years[k] < 1985 ? before : after) += ratios[k];
        ++(years[k] < 1985 ? nb : na);
    }
    EXPECT_GT(nb, 5);
    EXPECT_GT(na, 5);
    return (after / na) / (before / nb);
}

// A gauge whose catch grew by 30% from 1985 on (as after a move) steps up by about that much in
// its ratio to its neighbours.
TEST(Views, AMovedGaugeStepsInItsRatio) {
    const testing::ScratchFolder dir, original;
    fs::copy(fs::path(RAINEX_EXAMPLES) / "ukwales", dir.path(), fs::copy_options::recursive);
    fs::copy(fs::path(RAINEX_EXAMPLES) / "ukwales", original.path(), fs::copy_options::recursive);
    // CHIVENOR.RAN, narrow layout: the year in columns 10-13, month m's value in columns
    // 15+5(m-1) to 18+5(m-1).
    std::ifstream in(dir.path() / "CHIVENOR.RAN");
    std::string text, line;
    for (bool head = true; std::getline(in, line); head = false) {
        if (!head && line.size() >= 74 && std::stoi(line.substr(9, 4)) >= 1985) {
            for (int m = 0; m < 12; ++m) {
                const std::string v = line.substr(static_cast<std::size_t>(14 + 5 * m), 4);
                if (v.find_first_not_of(' ') == std::string::npos) continue;
                char buf[8];
                std::snprintf(buf, sizeof buf, "%4ld", std::lround(std::stoi(v) * 1.3));
                line.replace(static_cast<std::size_t>(14 + 5 * m), 4, buf);
            }
        }
        text += line + "\n";
    }
    in.close();
    dir.write("CHIVENOR.RAN", text);
    const RunOutcome moved = run_group(dir.path(), 0), kept = run_group(original.path(), 0);
    ASSERT_TRUE(moved.tables && moved.results && kept.tables && kept.results);
    const double step = step_in_1985(report_page(moved, {"GAUGES.LST", "now"}), 2) /
                        step_in_1985(report_page(kept, {"GAUGES.LST", "now"}), 2);
    // The neighbours' composite leaves the gauge itself out: the step is the 30% (within the
    // rounding of the values and of the ratios on the page).
    EXPECT_NEAR(step, 1.3, 0.01);
}

// A gauge observed in no season: its row is drawn without an observed year, its pairs have no
// correlation and its neighbour panel says why it has no chart; the page is still whole.
TEST(Views, GaugeObservedInNoSeason) {
    const testing::ScratchFolder dir;
    std::string list = "3 1\n12\n1 2 3 4 5 6 7 8 9 10 11 12\n";
    for (int g = 1; g <= 3; ++g) {
        const std::string name = "G" + std::to_string(g);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%-10s%5d%5d%8s\n", name.c_str(), 2001, 2012, "0.");
        std::string text = buf;
        for (int y = 2001; y <= 2012; ++y) {
            std::snprintf(buf, sizeof buf, "%-8s%5d ", name.c_str(), y);
            text += buf;
            for (int m = 1; m <= 12; ++m) {
                const int v = 40 + 7 * m + 5 * g + (y * 13 + m * 7) % 23;
                std::snprintf(buf, sizeof buf, "%4d%c", g == 3 ? 0 : v, g == 3 ? 'M' : ' ');
                text += buf;
            }
            text += "\n";
        }
        dir.write(name + ".DAT", text);
        list += name + ".DAT\n";
    }
    dir.write("GAUGES.LST", list);
    const RunOutcome o = run_group(dir.path(), 1);
    ASSERT_TRUE(o.tables && o.results);
    const std::string page = report_page(o, {"GAUGES.LST", "now"});
    EXPECT_NE(page.find("</body></html>"), std::string::npos);
    const std::size_t row = page.find("<g class=\"av-row\" data-gauge=\"3\"");
    ASSERT_NE(row, std::string::npos);
    const std::string states = attribute(page, row, "data-states");
    EXPECT_EQ(states.size(), 12u);
    EXPECT_EQ(states.find_first_of("Oo"), std::string::npos) << states;
    for (const char* pair :
         {"data-pair=\"3 1\"", "data-pair=\"1 3\"", "data-pair=\"3 2\"", "data-pair=\"2 3\""}) {
        const std::size_t p = page.find(pair);
        if (p == std::string::npos) continue;
        EXPECT_EQ(attribute(page, page.rfind("<path", p), "data-r"), "-") << pair;
    }
    const std::size_t panel = page.find("<h3>Gauge 3: G3.DAT</h3>");
    ASSERT_NE(panel, std::string::npos);
    EXPECT_EQ(page.find("<p class=\"note\">No year in which this gauge", panel),
              page.find("<p", panel));
    EXPECT_EQ(page.find("data-chart=\"ratio\" data-gauge=\"3\""), std::string::npos);
}

}  // namespace
}  // namespace rainex::report
