// The marks of the report's charts against the run's own numbers: each estimate's interval is its
// estimate +/- 1.96 standard errors, each leave-one-out chart draws the 1:1 line across its
// domain, each half-normal point stands at its rank's plotting position, and every convergence
// chart has the same axes. Read off the page through its data attributes and, where the marks
// are drawn, through the chart's scales.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "driver/run.h"
#include "engine/estimate_se.h"
#include "plots/ppnd.h"
#include "report/page.h"
#include "tests/support/page_attributes.h"
#include "tests/support/scratch_folder.h"

namespace rainex::report {
namespace {

namespace fs = std::filesystem;
using testing::attribute;
using testing::numbers;

// A chart's scales, as its data attributes give them.
struct Chart {
    std::size_t at = std::string::npos, end = std::string::npos;
    double x0 = 0, x1 = 0, px0 = 0, px1 = 0, y0 = 0, y1 = 0, py0 = 0, py1 = 0;
    double px(double v) const { return px0 + (v - x0) * (px1 - px0) / (x1 - x0); }
    double py(double v) const { return py0 + (v - y0) * (py1 - py0) / (y1 - y0); }
};

Chart chart(const std::string& page, const std::string& head) {
    Chart c;
    const std::size_t h = page.find(head);
    if (h == std::string::npos) return c;
    c.at = page.rfind("<svg", h);
    c.end = page.find("</svg>", c.at);
    const auto pair = [&](const char* name) { return numbers(attribute(page, c.at, name)); };
    const auto x = pair("data-x-domain"), xr = pair("data-x-range");
    const auto y = pair("data-y-domain"), yr = pair("data-y-range");
    if (x.size() == 2 && xr.size() == 2 && y.size() == 2 && yr.size() == 2) {
        c.x0 = x[0], c.x1 = x[1], c.px0 = xr[0], c.px1 = xr[1];
        c.y0 = y[0], c.y1 = y[1], c.py0 = yr[0], c.py1 = yr[1];
    }
    return c;
}

// Where the element that starts with `head` stands inside the chart; npos when it is not there.
std::size_t in_chart(const std::string& page, const Chart& c, const std::string& head) {
    const std::size_t p = page.find(head, c.at);
    return p < c.end ? p : std::string::npos;
}

// The bars of an interval path: "M x y v dy" then "m dx dy v dy" moves relative to the end of
// the bar before. Each bar as (x, y from, y to).
struct Bar {
    double x, from, to;
};
std::vector<Bar> bars(const std::string& d) {
    std::vector<Bar> out;
    const char* p = d.c_str();
    double x = 0, y = 0;
    while (*p != '\0') {
        const char c = *p++;
        char* next = nullptr;
        const double a = std::strtod(p, &next);
        p = next;
        if (c == 'v') {
            out.back().to = y + a;
            y += a;
            continue;
        }
        while (*p == ' ') ++p;
        const double b = std::strtod(p, &next);
        p = next;
        x = c == 'M' ? a : x + a;
        y = c == 'M' ? b : y + b;
        out.push_back({x, y, y});
    }
    return out;
}

// The centres of the markers of a series path: a dot "M x yh0", a triangle from its apex
// "M x y-r l r 1.7r h -2r z", a square from its corner "M x-r y-r h 2r v 2r h -2r z"; each move
// after the first is relative to the one before.
std::vector<std::pair<double, double>> centres(const std::string& d) {
    std::vector<std::pair<double, double>> out;
    const char* p = d.c_str();
    double x = 0, y = 0;
    while (*p != '\0') {
        const char c = *p++;
        char* next = nullptr;
        if (c == 'M' || c == 'm') {
            const double a = std::strtod(p, &next);
            const double b = std::strtod(next, &next);
            p = next;
            x = c == 'M' ? a : x + a;
            y = c == 'M' ? b : y + b;
            out.emplace_back(x, y);
        } else if (c == 'l') {  // a triangle: its centre lies r below its apex
            const double r = std::strtod(p, &next);
            p = next;
            out.back().second += r;
        } else if (c == 'h' || c == 'v') {  // anything else is read over
            const double a = std::strtod(p, &next);
            p = next;
            // A square's first side: its centre lies half a side right of and below its corner.
            if (c == 'h' && a > 0 && *p == 'v') {
                out.back().first += a / 2;
                out.back().second += a / 2;
            }
        }
    }
    return out;
}

// The dots of a path of "M x yh0" and "m dx dyh0" commands, on whole pixels.
std::set<std::pair<long, long>> dots(const std::string& d) {
    std::set<std::pair<long, long>> out;
    std::istringstream in(d);
    long x = 0, y = 0;
    char c = 0;
    while (in >> c) {
        long a = 0, b = 0;
        char h = 0, zero = 0;
        in >> a >> b >> h >> zero;
        x = c == 'M' ? a : x + a;
        y = c == 'M' ? b : y + b;
        out.insert({x, y});
    }
    return out;
}

std::string path_d(const std::string& page, const Chart& c, const std::string& cls) {
    const std::string head = "<path class=\"" + cls + "\" d=\"";
    const std::size_t p = in_chart(page, c, head);
    if (p == std::string::npos) return {};
    return page.substr(p + head.size(), page.find('"', p + head.size()) - p - head.size());
}

class ChartMarks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testing::ScratchFolder;
        fs::copy(fs::path(RAINEX_EXAMPLES) / "ukwales", dir_->path(), fs::copy_options::recursive);
        RunRequest request;
        request.settings.FNAMES = (dir_->path() / "GAUGES.LST").string();
        request.settings.FTIME = "marks";
        request.settings.IDIAG = 1;  // the gauges' fences: flagged points beside |r*| > 2.5
        request.printed_path = (dir_->path() / "PRINTED.LOG").string();
        request.folders.data = dir_->path().string();
        request.keep_fit = true;
        std::ostringstream console;
        outcome_ = new RunOutcome(run_given(request, console));
        ASSERT_EQ(outcome_->status, 0) << console.str();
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
testing::ScratchFolder* ChartMarks::dir_ = nullptr;
RunOutcome* ChartMarks::outcome_ = nullptr;
std::string* ChartMarks::page_ = nullptr;

// Every interval, monthly and annual, is the estimate +/- 1.96 standard errors (a year's: its
// total +/- 1.96 times the root of its months' summed squared errors), given in the data and
// drawn there, cut at the plot's edges.
TEST_F(ChartMarks, IntervalsAreTheEstimatePlusOrMinus196StandardErrors) {
    const RunTables& t = *outcome_->tables;
    const RunResults& r = *outcome_->results;
    const std::string& page = *page_;
    int checked = 0;
    for (int i = 1; i <= t.NG; ++i) {
        std::vector<std::pair<double, double>> months, years;
        std::vector<double> month_x, year_x;
        for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
            double total = 0, var = 0;
            bool complete = true, all_se = true;
            for (int m = 1; m <= 12; ++m) {
                const MonthResult& mr = r.month(j, i, m);
                if (mr.origin == Origin::not_estimated || mr.origin == Origin::not_covered) {
                    complete = false;
                    continue;
                }
                total += t.IDATA(j, i, m);
                if (mr.origin == Origin::observed) continue;
                if (se_without_residual(mr.se)) all_se = false;
                if (!std::isfinite(mr.se) || !std::isfinite(mr.estimate)) continue;
                var += double(mr.se) * mr.se;
                months.emplace_back(mr.estimate - 1.96 * mr.se, mr.estimate + 1.96 * mr.se);
                month_x.push_back(t.calendar_year(j) + (m - 0.5) / 12.0);
            }
            if (complete && all_se && var > 0) {
                years.emplace_back(total - 1.96 * std::sqrt(var), total + 1.96 * std::sqrt(var));
                year_x.push_back(t.calendar_year(j) + 0.5);
            }
        }
        for (const auto& [kind, want, xs] :
             {std::tuple{"series", months, month_x}, std::tuple{"annual", years, year_x}}) {
            const std::string head =
                std::string("data-chart=\"") + kind + "\" data-gauge=\"" + std::to_string(i) + "\"";
            SCOPED_TRACE(head);
            const Chart c = chart(page, head);
            ASSERT_NE(c.at, std::string::npos);
            const std::size_t band = in_chart(page, c, "<path class=\"band\"");
            if (want.empty()) {
                EXPECT_EQ(band, std::string::npos);
                continue;
            }
            ASSERT_NE(band, std::string::npos);
            const std::vector<double> ends = numbers(attribute(page, band, "data-ends"));
            const std::vector<Bar> drawn = bars(attribute(page, band, "d"));
            ASSERT_EQ(ends.size(), 2 * want.size());
            ASSERT_EQ(drawn.size(), want.size());
            for (std::size_t k = 0; k < want.size(); ++k) {
                EXPECT_NEAR(ends[2 * k], want[k].first, 0.051) << k;
                EXPECT_NEAR(ends[2 * k + 1], want[k].second, 0.051) << k;
                EXPECT_NEAR(drawn[k].x, c.px(xs[k]), 0.06) << k;
                EXPECT_NEAR(drawn[k].from, c.py(std::max(c.y0, want[k].first)), 0.15) << k;
                EXPECT_NEAR(drawn[k].to, c.py(std::min(c.y1, want[k].second)), 0.15) << k;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 100);
}

// Every value of a gauge's monthly series is drawn at its month and its value, with the marker of
// its origin, in the order of the months.
TEST_F(ChartMarks, SeriesPointsStandAtTheirMonthsAndValues) {
    const RunTables& t = *outcome_->tables;
    const RunResults& r = *outcome_->results;
    const std::string& page = *page_;
    int checked = 0;
    for (int i = 1; i <= t.NG; ++i) {
        const std::string head = "data-chart=\"series\" data-gauge=\"" + std::to_string(i) + "\"";
        SCOPED_TRACE(head);
        const Chart c = chart(page, head);
        ASSERT_NE(c.at, std::string::npos);
        for (const auto& [cls, origin] : {std::pair{"obs", Origin::observed},
                                          {"inf", Origin::infilled},
                                          {"ext", Origin::extended}}) {
            std::vector<std::pair<double, double>> want;
            for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
                for (int m = 1; m <= 12; ++m) {
                    if (r.month(j, i, m).origin != origin) continue;
                    want.emplace_back(c.px(t.calendar_year(j) + (m - 0.5) / 12.0),
                                      c.py(t.IDATA(j, i, m)));
                }
            }
            const auto drawn = centres(path_d(page, c, cls));
            ASSERT_EQ(drawn.size(), want.size()) << cls;
            for (std::size_t k = 0; k < want.size(); ++k) {
                // Each move is rounded to a tenth of a pixel; a marker's size too.
                EXPECT_NEAR(drawn[k].first, want[k].first, 0.1) << cls << ' ' << k;
                EXPECT_NEAR(drawn[k].second, want[k].second, 0.1) << cls << ' ' << k;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

// Each leave-one-out chart has one domain for both axes, starting where the values do and never
// below 0 mm, and draws the 1:1 line across it.
TEST_F(ChartMarks, LeaveOneOutChartsDrawTheOneToOneLineAcrossTheirDomain) {
    const RunResults& r = *outcome_->results;
    const std::string& page = *page_;
    int charts = 0;
    for (int s = 1; s <= r.seasons(); ++s) {
        const SeasonRecord& rec = r.season(s);
        for (int i = 1; i <= rec.NG; ++i) {
            const std::string head = "data-chart=\"loo\" data-gauge=\"" + std::to_string(i) +
                                     "\" data-season=\"" + std::to_string(s) + "\"";
            SCOPED_TRACE(head);
            const Chart c = chart(page, head);
            ASSERT_NE(c.at, std::string::npos);
            double lo = INFINITY, hi = -INFINITY;
            for (int row = 1; row <= rec.NROWS; ++row) {
                const float v = rec.observed_value(row, i), e = rec.loo(row, i);
                if (!std::isfinite(v) || !std::isfinite(e)) continue;
                lo = std::min({lo, double(v), std::max(0.0, double(e))});
                hi = std::max({hi, double(v), double(e)});
            }
            EXPECT_EQ(c.x0, c.y0);
            EXPECT_EQ(c.x1, c.y1);
            EXPECT_GE(c.y0, 0.0);
            EXPECT_LE(c.y0, lo);
            EXPECT_GE(c.y1, hi);
            // Nice ends: the domain starts less than half its width below the values.
            EXPECT_LT(lo - c.y0, (c.y1 - c.y0) / 2);
            const std::size_t line = in_chart(page, c, "<line class=\"fit\"");
            ASSERT_NE(line, std::string::npos);
            EXPECT_EQ(attribute(page, line, "data-line"), "1:1");
            const auto from = numbers(attribute(page, line, "data-from"));
            const auto to = numbers(attribute(page, line, "data-to"));
            ASSERT_EQ(from.size(), 1u);
            ASSERT_EQ(to.size(), 1u);
            EXPECT_NEAR(from[0], c.x0, 0.051);
            EXPECT_NEAR(to[0], c.x1, 0.051);
            const auto at = [&](const char* name) {
                return std::stod(attribute(page, line, name));
            };
            EXPECT_NEAR(at("x1"), c.px(c.x0), 0.06);
            EXPECT_NEAR(at("y1"), c.py(c.x0), 0.06);
            EXPECT_NEAR(at("x2"), c.px(c.x1), 0.06);
            EXPECT_NEAR(at("y2"), c.py(c.x1), 0.06);
            ++charts;
        }
    }
    EXPECT_GT(charts, 10);
}

// The k-th smallest of a half-normal plot's n values of |r*| stands at the plotting position
// (k + n - 1/8) / (2n + 1/2) of the normal distribution: every point is drawn there, and every
// label carries its point's rank and position. What is flagged and not labelled is counted.
TEST_F(ChartMarks, HalfNormalPointsStandAtTheirRanksPlottingPositions) {
    const RunResults& r = *outcome_->results;
    const std::string& page = *page_;
    int labels = 0, charts = 0;
    for (int s = 1; s <= r.seasons(); ++s) {
        const SeasonRecord& rec = r.season(s);
        for (int i = 1; i <= rec.NG; ++i) {
            const std::string head = "data-chart=\"halfnormal\" data-gauge=\"" + std::to_string(i) +
                                     "\" data-season=\"" + std::to_string(s) + "\"";
            SCOPED_TRACE(head);
            const Chart c = chart(page, head);
            ASSERT_NE(c.at, std::string::npos);
            std::vector<double> v;
            int flagged = 0;
            const CutOffs& cut = rec.cut_offs(i);
            for (int row = 1; row <= rec.NROWS; ++row) {
                const float rs = rec.rstar(row, i);
                if (!std::isfinite(rs)) continue;
                v.push_back(std::fabs(rs));
                const bool fenced = rec.diagnostics_formed && cut.rstar_out > 0 &&
                                    (rs < cut.rstar_low || rs > cut.rstar_high);
                flagged += fenced || std::fabs(rs) > 2.5 ? 1 : 0;
            }
            std::sort(v.begin(), v.end());
            const double n = static_cast<double>(v.size());
            ASSERT_EQ(attribute(page, c.at, "data-n"), std::to_string(v.size()));
            const auto q = [&](std::size_t k) {  // k from 1
                std::int32_t fault = 0;
                return double(ppnd(float((double(k) + n - 0.125) / (2 * n + 0.5)), fault));
            };
            // Every point drawn at its place, plain or ringed.
            std::set<std::pair<long, long>> drawn = dots(path_d(page, c, "obs"));
            const auto ringed = dots(path_d(page, c, "flagged"));
            drawn.insert(ringed.begin(), ringed.end());
            for (std::size_t k = 1; k <= v.size(); ++k) {
                const long px = std::lround(c.px(q(k))), py = std::lround(c.py(v[k - 1]));
                bool found = false;
                for (long dx = -1; dx <= 1; ++dx)
                    for (long dy = -1; dy <= 1; ++dy)
                        found = found || drawn.count({px + dx, py + dy});
                EXPECT_TRUE(found) << "rank " << k << " of " << v.size();
            }
            // The labels' ranks and positions.
            int here = 0;
            for (std::size_t p = in_chart(page, c, "<text class=\"point-label\"");
                 p != std::string::npos && p < c.end;
                 p = page.find("<text class=\"point-label\"", p + 1)) {
                const std::string rank = attribute(page, p, "data-rank");
                if (rank.empty()) continue;
                const std::size_t k = std::stoul(rank);
                ASSERT_GE(k, 1u);
                ASSERT_LE(k, v.size());
                EXPECT_NEAR(std::stod(attribute(page, p, "data-q")), q(k), 0.0006) << k;
                ++here;
            }
            const std::size_t count = in_chart(
                page, c, "<text class=\"point-label\" text-anchor=\"end\" data-unlabelled");
            const int unlabelled = count == std::string::npos
                                       ? 0
                                       : std::stoi(attribute(page, count, "data-unlabelled"));
            EXPECT_EQ(here + unlabelled, flagged);
            labels += here;
            ++charts;
        }
    }
    EXPECT_GT(charts, 10);
    EXPECT_GT(labels, 5);
}

// Every season's convergence chart has the same axes, which hold every season's changes and
// tolerance.
TEST_F(ChartMarks, ConvergenceChartsShareOneAxisRule) {
    const RunResults& r = *outcome_->results;
    const std::string& page = *page_;
    ASSERT_GE(r.seasons(), 2);
    const Chart first = chart(page, "data-chart=\"trace\" data-season=\"1\"");
    ASSERT_NE(first.at, std::string::npos);
    for (int s = 1; s <= r.seasons(); ++s) {
        const std::string head = "data-chart=\"trace\" data-season=\"" + std::to_string(s) + "\"";
        const Chart c = chart(page, head);
        ASSERT_NE(c.at, std::string::npos) << head;
        EXPECT_EQ(attribute(page, c.at, "data-y-domain"),
                  attribute(page, first.at, "data-y-domain"));
        EXPECT_EQ(attribute(page, c.at, "data-x-domain"),
                  attribute(page, first.at, "data-x-domain"));
        const SeasonRecord& rec = r.season(s);
        EXPECT_LE(c.y0, rec.tolerance);
        EXPECT_GE(c.y1, rec.tolerance);
        for (int k = 1; k <= rec.passes; ++k) {
            EXPECT_LE(c.y0, rec.change(k)) << head;
            EXPECT_GE(c.y1, rec.change(k)) << head;
        }
        EXPECT_GE(c.x1, rec.passes);
    }
}

}  // namespace
}  // namespace rainex::report
