// The page of a real run: a scatter of thousands of points is drawn with each pixel once, and
// nothing is lost by it: every point's place is drawn and every drawn dot is a point's place.
#include "report/page.h"

#include <gtest/gtest.h>

#include <algorithm>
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
#include "tests/support/page_attributes.h"
#include "tests/support/scratch_folder.h"

namespace rainex::report {
namespace {

namespace fs = std::filesystem;
using testing::attribute;
using Pixel = std::pair<long, long>;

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
            // The estimates below 0 mm are drawn on the axis, in a path of their own.
            std::vector<Pixel> drawn;
            for (const char* cls : {"obs", "pinned"}) {
                const std::string head_of = std::string("<path class=\"") + cls + "\" d=\"";
                const std::size_t path = page.find(head_of, at);
                if (path > page.find("</svg>", at)) continue;
                const std::size_t d = path + head_of.size();
                const std::vector<Pixel> some = dots(page.substr(d, page.find('"', d) - d));
                drawn.insert(drawn.end(), some.begin(), some.end());
            }
            const std::set<Pixel> drawn_set(drawn.begin(), drawn.end());
            EXPECT_EQ(drawn_set.size(), drawn.size()) << "a pixel drawn twice, " << head;
            EXPECT_GE(y0, 0.0) << "a rainfall axis below 0 mm, " << head;

            std::set<Pixel> points;
            int n = 0;
            for (int row = 1; row <= rec.NROWS; ++row) {
                const float v = rec.observed_value(row, i), loo = rec.loo(row, i);
                if (!std::isfinite(v) || !std::isfinite(loo)) continue;
                const double e = std::max(0.0, double(loo));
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

// A group with a gauge observed in no season: five gauges over 2001-2012 in two seasons of six
// months, gauge D missing throughout. A misses February and August 2003 and February 2011, B
// every month of 2011 and 2012; C and E miss nothing.
TEST(ReportPage, GaugeObservedInNoSeasonHasItsSectionAndNothingMisdrawn) {
    const testing::ScratchFolder dir;
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (int g = 0; g < 5; ++g) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%-10s%5d%5d%8s\n", names[g], 2001, 2012, "0.");
        std::string text = buf;
        for (int y = 0; y < 12; ++y) {
            std::snprintf(buf, sizeof buf, "%-8s%5d ", names[g], 2001 + y);
            text += buf;
            for (int m = 1; m <= 12; ++m) {
                const bool missing = g == 3 || (g == 0 && y == 2 && (m == 2 || m == 8)) ||
                                     (g == 0 && y == 10 && m == 2) || (g == 1 && y >= 10);
                // Values that differ from gauge to gauge and year to year.
                const int v = 40 + (7 * m * (y + 3) + 11 * g * (m + 1)) % 61;
                std::snprintf(buf, sizeof buf, "%4d%c", missing ? 0 : v, missing ? 'M' : ' ');
                text += buf;
            }
            text += "\n";
        }
        dir.write(std::string(names[g]) + ".DAT", text);
    }
    dir.write("GAUGES.LST",
              "5 2\n6 6\n1 2 3 4 5 6\n7 8 9 10 11 12\nA.DAT\nB.DAT\nC.DAT\nD.DAT\nE.DAT\n");
    RunRequest request;
    request.settings.FNAMES = (dir.path() / "GAUGES.LST").string();
    request.settings.FTIME = "no season";
    request.folders.data = dir.path().string();
    request.keep_fit = true;
    std::ostringstream console;
    const RunOutcome outcome = run_given(request, console);
    ASSERT_EQ(outcome.status, 3) << console.str();  // D's months are not estimated
    const std::string page = report_page(outcome, {"GAUGES.LST", "now"});

    // The gauge table: D's months all not estimated, no RMSE and no estimate; A's third
    // estimate (February 2011, B missing too) and one of B's 24 rest on two neighbours, the
    // others on three; C has no estimate.
    const auto row = [&page](int i) {
        const std::string head = "<tr><td><a href=\"#gauge-" + std::to_string(i) + "\">";
        const std::size_t at = page.find(head);
        return at == std::string::npos ? std::string()
                                       : page.substr(at, page.find("</tr>", at) - at);
    };
    EXPECT_NE(row(4).find("D.DAT</td><td>0</td><td>0</td><td>0</td><td>144</td><td>0</td>"
                          "<td>&ndash;</td><td>&ndash;</td>"),
              std::string::npos)
        << row(4);
    EXPECT_NE(row(1).find("<td>33%</td>"), std::string::npos) << row(1);
    EXPECT_NE(row(2).find("<td>4%</td>"), std::string::npos) << row(2);
    EXPECT_TRUE(row(3).ends_with("<td>&ndash;</td>")) << row(3);

    // Every gauge's section starts collapsed, its headline figures in its summary line.
    std::size_t sections = 0;
    for (std::size_t at = page.find("<section class=\"gauge\""); at != std::string::npos;
         at = page.find("<section class=\"gauge\"", at + 1)) {
        ++sections;
        EXPECT_EQ(page.compare(page.find('>', at) + 1, 18, "<details><summary>"), 0);
    }
    EXPECT_EQ(sections, 5u);
    EXPECT_NE(page.find("<h2>Gauge 4: D.DAT</h2> <span class=\"headline\">0 observed, 0 "
                        "infilled, 0 extended, 144 not estimated</span></summary>"),
              std::string::npos);

    // D's charts: no point, no interval, a strip along the foot of its series, the 1:1 line and
    // rainfall axes from 0 mm; an empty half-normal plot.
    const std::size_t d = page.find("id=\"gauge-4\"");
    const std::string section = page.substr(d, page.find("</section>", d) - d);
    for (const char* cls : {"obs", "inf", "ext", "band", "flagged", "pinned"})
        EXPECT_EQ(section.find(std::string("<path class=\"") + cls + "\""), std::string::npos)
            << cls;
    EXPECT_NE(section.find("<rect class=\"nest\""), std::string::npos);
    EXPECT_NE(section.find("data-line=\"1:1\""), std::string::npos);
    EXPECT_NE(section.find("data-chart=\"halfnormal\" data-gauge=\"4\" data-season=\"1\" "
                           "data-n=\"0\""),
              std::string::npos);
    for (std::size_t at = section.find("data-y-domain=\""); at != std::string::npos;
         at = section.find("data-y-domain=\"", at + 1)) {
        EXPECT_GE(std::stod(section.substr(at + 15)), 0.0);
    }
    // Nothing that is not a number is written as one.
    for (const char* bad : {"nan", "NaN", "-inf", "\"inf ", "inf<"})
        EXPECT_EQ(page.find(bad), std::string::npos) << bad;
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
