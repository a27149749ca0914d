// The report's series as a reader reads them: the legend says which marker and colour stands for
// observed, infilled and extended values; every marker of the monthly and annual series must be
// the legend's marker of its value's origin, one per value, in the legend's colour.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "driver/run.h"
#include "report/page.h"
#include "tests/support/scratch_folder.h"

namespace rainex::report {
namespace {

namespace fs = std::filesystem;

// The text between from and the next `to` after it.
std::string between(const std::string& text, std::size_t from, const std::string& to) {
    const std::size_t end = text.find(to, from);
    return end == std::string::npos ? std::string() : text.substr(from, end - from);
}

// The first colour (#rrggbb) of a CSS rule of the page's style.
std::string rule(const std::string& page, const std::string& selector) {
    const std::size_t at = page.find(selector + "{");
    if (at == std::string::npos) return {};
    return between(page, at + selector.size() + 1, "}");
}
std::string colour(const std::string& css) {
    const std::size_t hash = css.find('#');
    return hash == std::string::npos ? std::string() : css.substr(hash, 7);
}

// The marker a legend key shows, from its rule: a disc, a triangle, or a square.
std::string key_shape(const std::string& css) {
    if (css.find("border-radius:50%") != std::string::npos) return "dot";
    if (css.find("polygon(") != std::string::npos) {
        const std::string points = between(css, css.find("polygon(") + 8, ")");
        return std::count(points.begin(), points.end(), ',') == 2 ? "triangle" : "polygon";
    }
    return "square";
}

// The markers of a path, by shape: "M x yh0" a dot, "M x yl.. ..h..z" a triangle,
// "M x yh..v..h..z" a square.
std::map<std::string, int> shapes(const std::string& d) {
    std::map<std::string, int> count;
    std::size_t k = 0;
    while (k < d.size()) {
        std::size_t next = d.find_first_of("Mm", k + 1);
        if (next == std::string::npos) next = d.size();
        const std::string one = d.substr(k, next - k);
        const std::string ops = [&] {
            std::string o;
            for (char c : one.substr(1))
                if (std::isalpha(static_cast<unsigned char>(c))) o += c;
            return o;
        }();
        count[ops == "h" && one.size() >= 2 && one.substr(one.size() - 2) == "h0" ? "dot"
              : ops == "lhz"                                                      ? "triangle"
              : ops == "hvhz"                                                     ? "square"
                              : "other:" + ops]++;
        k = next;
    }
    return count;
}

// The d of the path of class cls in the chart that starts at `at`; empty when there is none.
std::string path_of(const std::string& page, std::size_t at, const std::string& cls) {
    const std::size_t end = page.find("</svg>", at);
    const std::string head = "<path class=\"" + cls + "\" d=\"";
    const std::size_t p = page.find(head, at);
    if (p == std::string::npos || p > end) return {};
    return between(page, p + head.size(), "\"");
}

TEST(ReportMarkers, EveryMarkerIsTheLegendsMarkerOfItsValuesOrigin) {
    const testing::ScratchFolder dir;
    fs::copy(fs::path(RAINEX_TEST_DATA) / "mixed", dir.path(), fs::copy_options::recursive);
    RunRequest request;
    request.settings.FNAMES = (dir.path() / "GAUGES.LST").string();
    request.settings.FTIME = "markers";
    request.settings.IDIAG = 0;
    request.folders.data = dir.path().string();
    request.keep_fit = true;
    std::ostringstream console;
    const RunOutcome outcome = run_given(request, console);
    ASSERT_EQ(outcome.status, 0) << console.str();
    const std::string page = report_page(outcome, {"GAUGES.LST", "now"});
    const RunTables& t = *outcome.tables;
    const RunResults& r = *outcome.results;

    // The legend: the key of each origin, its marker and its colour.
    struct Key {
        std::string shape, colour;
    };
    std::map<std::string, std::string> class_of;  // origin -> class
    std::map<std::string, Key> key;               // class -> marker
    const std::size_t legend = page.find("<p class=\"legend\">");
    ASSERT_NE(legend, std::string::npos);
    for (const char* origin : {"observed", "infilled", "extended"}) {
        const std::size_t text = page.find("</i>" + std::string(origin), legend);
        ASSERT_NE(text, std::string::npos) << origin;
        const std::size_t i = page.rfind("<i class=\"k ", text);
        const std::string cls = between(page, i + 12, "\"");
        class_of[origin] = cls;
        const std::string css = rule(page, ".k." + cls);
        key[cls] = {key_shape(css), colour(css)};
        // The chart draws the class in the key's colour.
        EXPECT_EQ(colour(rule(page, "svg ." + cls)), key[cls].colour) << origin;
    }
    EXPECT_EQ(key[class_of["observed"]].shape, "dot");
    EXPECT_EQ(key[class_of["infilled"]].shape, "triangle");
    EXPECT_EQ(key[class_of["extended"]].shape, "square");

    int seen_inf = 0, seen_ext = 0;
    for (int i = 1; i <= t.NG; ++i) {
        // Months, and years by their least sure month (a year with a month not estimated or in
        // no season has no marker).
        std::map<std::string, int> months, years;
        for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
            bool complete = true, ext = false, inf = false;
            for (int m = 1; m <= 12; ++m) {
                switch (r.month(j, i, m).origin) {
                    case Origin::observed:
                        ++months["observed"];
                        break;
                    case Origin::infilled:
                        ++months["infilled"];
                        inf = true;
                        break;
                    case Origin::extended:
                        ++months["extended"];
                        ext = true;
                        break;
                    default:
                        complete = false;
                }
            }
            if (complete) ++years[ext ? "extended" : inf ? "infilled" : "observed"];
        }
        seen_inf += months["infilled"];
        seen_ext += months["extended"];
        for (const auto& [chart, expected] : {std::pair{"series", months}, {"annual", years}}) {
            const std::string head = "data-chart=\"" + std::string(chart) + "\" data-gauge=\"" +
                                     std::to_string(i) + "\"";
            ASSERT_NE(page.find(head), std::string::npos) << head;
            const std::size_t at = page.rfind("<svg", page.find(head));
            for (const auto& [origin, cls] : class_of) {
                const std::map<std::string, int> drawn = shapes(path_of(page, at, cls));
                const int n = expected.count(origin) ? expected.at(origin) : 0;
                std::map<std::string, int> want;
                if (n > 0) want[key[cls].shape] = n;
                EXPECT_EQ(drawn, want) << chart << " of gauge " << i << ", " << origin;
            }
        }
    }
    // The fixture has values of every origin.
    EXPECT_GT(seen_inf, 0);
    EXPECT_GT(seen_ext, 0);
}

}  // namespace
}  // namespace rainex::report
