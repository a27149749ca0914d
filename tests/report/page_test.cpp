// The page of a real run: a scatter of thousands of points is drawn with each pixel once, and
// nothing is lost by it: every point's place is drawn and every drawn dot is a point's place.
#include "report/page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/run.h"
#include "engine/estimate_se.h"
#include "tests/support/few_rows_group.h"
#include "tests/support/scratch_folder.h"

namespace rainex::report {
namespace {

namespace fs = std::filesystem;
using Pixel = std::pair<long, long>;

// The value of an attribute of the element that starts at `at`.
std::string attribute(const std::string& page, std::size_t at, const std::string& name) {
    const std::size_t end = page.find('>', at);
    const std::size_t p = page.find(" " + name + "=\"", at);
    if (p == std::string::npos || p > end) return {};
    const std::size_t v = p + name.size() + 3;
    return page.substr(v, page.find('"', v) - v);
}

std::pair<double, double> pair_of(const std::string& text) {
    std::pair<double, double> p{NAN, NAN};
    std::istringstream(text) >> p.first >> p.second;
    return p;
}

// The dots of a path of "M x y h0" and "m dx dy h0" commands, in order.
std::vector<Pixel> dots(const std::string& d) {
    std::vector<Pixel> out;
    std::istringstream in(d);
    long x = 0, y = 0;
    char c = 0;
    while (in >> c) {
        long a = 0, b = 0;
        in >> a >> b;
        EXPECT_TRUE(in) << d.substr(0, 80);
        x = c == 'M' ? a : x + a;
        y = c == 'M' ? b : y + b;
        out.emplace_back(x, y);
        char h = 0, zero = 0;
        in >> h >> zero;
        EXPECT_EQ(std::string({h, zero}), "h0");
    }
    return out;
}

bool near(const Pixel& p, const std::set<Pixel>& set) {
    for (long dx = -1; dx <= 1; ++dx)
        for (long dy = -1; dy <= 1; ++dy)
            if (set.count({p.first + dx, p.second + dy})) return true;
    return false;
}

TEST(ReportPage, ScatterDrawsEachPixelOnceAndLosesNoPoint) {
    const testing::ScratchFolder dir;
    fs::copy(fs::path(RAINEX_EXAMPLES) / "ukwales", dir.path(), fs::copy_options::recursive);
    RunRequest request;
    request.settings.FNAMES = (dir.path() / "GAUGES.LST").string();
    request.settings.FTIME = "page test";
    request.settings.IDIAG = 0;
    request.folders.data = dir.path().string();
    request.keep_fit = true;
    std::ostringstream console;
    const RunOutcome outcome = run_given(request, console);
    ASSERT_EQ(outcome.status, 0) << console.str();
    const std::string page = report_page(outcome, {"GAUGES.LST", "now"});
    const RunResults& results = *outcome.results;

    int charts = 0;
    for (int s = 1; s <= results.seasons(); ++s) {
        const SeasonRecord& rec = results.season(s);
        for (int i = 1; i <= rec.NG; ++i) {
            const std::string head = "data-chart=\"loo\" data-gauge=\"" + std::to_string(i) +
                                     "\" data-season=\"" + std::to_string(s) + "\"";
            const std::size_t at = page.rfind("<svg", page.find(head));
            ASSERT_NE(page.find(head), std::string::npos) << head;
            const auto [x0, x1] = pair_of(attribute(page, at, "data-x-domain"));
            const auto [px0, px1] = pair_of(attribute(page, at, "data-x-range"));
            const auto [y0, y1] = pair_of(attribute(page, at, "data-y-domain"));
            const auto [py0, py1] = pair_of(attribute(page, at, "data-y-range"));
            const std::size_t path = page.find("<path class=\"obs\" d=\"", at);
            ASSERT_LT(path, page.find("</svg>", at));
            const std::size_t d = path + 21;
            const std::vector<Pixel> drawn = dots(page.substr(d, page.find('"', d) - d));
            const std::set<Pixel> drawn_set(drawn.begin(), drawn.end());
            EXPECT_EQ(drawn_set.size(), drawn.size()) << "a pixel drawn twice, " << head;

            std::set<Pixel> points;
            int n = 0;
            for (int row = 1; row <= rec.NROWS; ++row) {
                const float v = rec.observed_value(row, i), e = rec.loo(row, i);
                if (!std::isfinite(v) || !std::isfinite(e)) continue;
                ++n;
                points.insert({std::lround(px0 + (v - x0) * (px1 - px0) / (x1 - x0)),
                               std::lround(py0 + (e - y0) * (py1 - py0) / (y1 - y0))});
            }
            ASSERT_GT(n, 0);
            // Within a pixel: the scales on the page are rounded to 9 digits.
            for (const Pixel& p : points) EXPECT_TRUE(near(p, drawn_set)) << head;
            for (const Pixel& p : drawn) EXPECT_TRUE(near(p, points)) << head;
            EXPECT_LE(drawn.size(), static_cast<std::size_t>(n));
            ++charts;
        }
    }
    EXPECT_GT(charts, 10);
}

// Estimates whose regression left no residual degrees of freedom have no SE: the season of their
// gauge says how many and why, and the band of such a month and of its year is not drawn.
TEST(ReportPage, EstimatesWithNoResidualLeftAreNamedAndHaveNoBand) {
    const testing::ScratchFolder dir;
    testing::write_few_rows_group(
        [&dir](const std::string& name, const std::string& text) { dir.write(name, text); });
    RunRequest request;
    request.settings.FNAMES = (dir.path() / "GAUGES.LST").string();
    request.settings.FTIME = "page test";
    request.folders.data = dir.path().string();
    request.keep_fit = true;
    std::ostringstream console;
    const RunOutcome outcome = run_given(request, console);
    ASSERT_EQ(outcome.status, 0) << console.str();
    const std::string page = report_page(outcome, {"GAUGES.LST", "now"});
    const RunResults& r = *outcome.results;
    // Gauge 1: January 2004 (season 1) has none, July 2004 (season 2) has one.
    const int j2004 = 2004 - outcome.tables->IYBASE;
    EXPECT_TRUE(se_without_residual(r.month(j2004, 1, 1).se));
    EXPECT_TRUE(std::isfinite(r.month(j2004, 1, 7).se));
    const auto gauge1 = page.substr(page.find("id=\"gauge-1\""),
                                    page.find("id=\"gauge-2\"") - page.find("id=\"gauge-1\""));
    const auto season1 = gauge1.find("<summary>Season 1");
    const auto season2 = gauge1.find("<summary>Season 2");
    ASSERT_NE(season1, std::string::npos);
    ASSERT_NE(season2, std::string::npos);
    const std::string note =
        "1 estimate has no standard error: the regression behind it had no "
        "residual degrees of freedom";
    EXPECT_NE(gauge1.substr(season1, season2 - season1).find(note), std::string::npos);
    EXPECT_EQ(gauge1.substr(season2).find("se-none"), std::string::npos);
    // Neither January 2004's nor 2004's band: one band each for the July estimate.
    const auto bands = [&gauge1](const char* chart) {
        const auto at = gauge1.find(std::string("data-chart=\"") + chart + "\"");
        const auto path = gauge1.find("<path class=\"band\" d=\"", at);
        if (path > gauge1.find("</svg>", at)) return 0;
        const auto d = gauge1.substr(path, gauge1.find("\"/>", path) - path);
        int n = 0;
        for (char c : d) n += c == 'v' ? 1 : 0;  // one vertical stroke a bar
        return n;
    };
    EXPECT_EQ(bands("series"), 1);
    EXPECT_EQ(bands("annual"), 0);
}

TEST(ReportPage, SaysWhichMonthsTheRunLeftNotEstimatedAndWhy) {
    // The group of the end-to-end case: SHORT's record is 1993-1997 of 1990-1999, VALE gives
    // January and February 1995 as "@", and in 1991 HILL and VALE see fewer than 2 others.
    const fs::path group = fs::path(RAINEX_TEST_DATA) / ".." / ".." / "e2e" /
                           "run_extend_inside_min_neighbours" / "input" / "grp";
    const testing::ScratchFolder dir;  // the patched files go here, not beside the fixture
    const auto page_of = [&group, &dir](const LeaveRule& leave) {
        RunRequest request;
        request.settings.FNAMES = (group / "GAUGES.LST").string();
        request.settings.FTIME = "page test";
        request.settings.leave = leave;
        request.folders.data = group.string();
        request.folders.patched = dir.path().string();
        std::ostringstream console;
        const RunOutcome outcome = run_given(request, console);
        EXPECT_EQ(outcome.status, 0) << console.str();
        return report_page(outcome, {"GAUGES.LST", "now"});
    };
    const std::string asked = page_of(LeaveRule{ExtendMode::none, 2});
    EXPECT_NE(asked.find("<th class=\"t\">left not estimated</th><td class=\"t\">every month "
                         "outside the record (--extend none); months with fewer than 2 other "
                         "gauges observed (--min-neighbours 2)</td>"),
              std::string::npos);
    EXPECT_NE(asked.find("<span class=\"status-0\">0 &mdash; There you go!</span>"),
              std::string::npos);
    const auto section = [&asked](int i) {
        const auto at = asked.find("id=\"gauge-" + std::to_string(i) + "\"");
        return asked.substr(at, asked.find("<h3>", at) - at);
    };
    EXPECT_NE(section(2).find("Left not estimated (code ?) as the run asked: 2 months outside "
                              "the record, in 1995; 1 month fewer than 2 neighbours observed, "
                              "in 1991.</p>"),
              std::string::npos)
        << section(2);
    EXPECT_NE(section(3).find("15 months outside the record, in 1990-1992 1998-1999."),
              std::string::npos)
        << section(3);
    // Asked for nothing, the page says nothing of it.
    const std::string plain = page_of(LeaveRule{});
    EXPECT_EQ(plain.find("left not estimated"), std::string::npos);
    EXPECT_EQ(plain.find("Left not estimated"), std::string::npos);
}

}  // namespace
}  // namespace rainex::report
