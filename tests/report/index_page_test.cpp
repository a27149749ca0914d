// A batch's report folder: the index page (a link per group that has a page, every group's
// status, counts, quality figure, time and last line with the data file it did not find, names
// written as text whatever they hold) and the pages' file names (readable, unique, never
// index.html).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/page.h"

namespace rainex::report {
namespace {

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(IndexPage, LinksEachPageAndShowsEveryGroupsStatusCountsAndLastLine) {
    std::vector<IndexRow> rows(3);
    rows[0] = {"north/pen", "north-pen.html", 0,  4,    900, 12,   30,
               0,           "There you go!",  "", -1.0, "",  -1.0, 0.5};
    rows[1] = {
        "wales <\"A&B\"> 'x'", "wales.html", 3,     2, 500, 7, 8, 24, "There you go!", "", 21.44,
        "Bryn <Mawr>",         0.934,        12.345};
    rows[2] = {
        "broken & <b>",   "",   1,  0,    0,   0, 0, 0, "CANNOT FIND THAT DATA FILE - TRY AGAIN",
        "data/<x>&y.DAT", -1.0, "", -1.0, 0.01};
    const std::string page = index_page(rows, "2026-12-15 01:00", 3);

    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("Made 2026-12-15 01:00: 3 groups, 1 failed; batch status "
                        "<span class=\"status-3\">3</span>"),
              std::string::npos);
    // A link for each group with a page, none for the one that stopped.
    EXPECT_EQ(count(page, "<a href="), 2u);
    EXPECT_NE(page.find("<a href=\"north-pen.html\">north/pen</a>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"wales.html\">wales &lt;&quot;A&amp;B&quot;&gt; &#39;x&#39;</a>"),
              std::string::npos);
    EXPECT_NE(page.find("<td class=\"t\">broken &amp; &lt;b&gt;</td><td class=\"status-1\">1</td>"),
              std::string::npos);
    // The stopped group's last line names the data file it did not find.
    EXPECT_NE(page.find("CANNOT FIND THAT DATA FILE - TRY AGAIN<br><span class=\"missing\">missing "
                        "data file: data/&lt;x&gt;&amp;y.DAT</span>"),
              std::string::npos);
    // Status, seasons, observed, infilled, extended, not estimated, the worst gauge's hold-out
    // RMSE, cover and name, the time and the last line, in that order; "-" where no hold-out
    // was formed.
    EXPECT_NE(page.find("<td class=\"status-3\">3</td><td>2</td><td>500</td><td>7</td><td>8</td>"
                        "<td>24</td><td>21.4</td><td>93%</td><td class=\"t\">Bryn &lt;Mawr&gt;</td>"
                        "<td>12.35</td><td class=\"t\">There you go!</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<td>0</td><td>&ndash;</td><td>&ndash;</td><td class=\"t\"></td>"
                        "<td>0.01</td><td class=\"t\">CANNOT FIND"),
              std::string::npos);
    EXPECT_NE(page.find("<td>0</td><td>&ndash;</td><td>&ndash;</td><td class=\"t\"></td>"
                        "<td>0.50</td><td class=\"t\">There you go!</td>"),
              std::string::npos);
    EXPECT_EQ(count(page, "missing data file"), 1u);
    // No markup of a name reaches the page as markup, and nothing is fetched.
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_EQ(page.find("src="), std::string::npos);
    EXPECT_EQ(page.find("http"), page.find("http://www.w3.org") == std::string::npos
                                     ? std::string::npos
                                     : page.find("http"));
}

TEST(PageFileNames, ReadableUniqueAndNeverTheIndex) {
    struct Case {
        std::vector<std::string> gauge_lists;
        std::vector<std::string> names;
    } cases[] = {
        // The folder's name; the gauge list's own name when it is not GAUGES.LST.
        {{"data/ukpennine/GAUGES.LST", "data/ukwales/GAUGES.LST", "pen2/NORTH.LST"},
         {"ukpennine.html", "ukwales.html", "pen2-NORTH.html"}},
        // Two folders of one name take the folder above.
        {{"north/pen/GAUGES.LST", "south/pen/GAUGES.LST", "pen/GAUGES.LST"},
         {"north-pen.html", "south-pen.html", "work-pen.html"}},
        // Characters a file name should not hold, and names that differ only in case.
        {{"wales, south (1)/GAUGES.LST", "a/Pen/GAUGES.LST", "a/pen/GAUGES.LST"},
         {"wales__south__1_.html", "Pen.html", "pen-2.html"}},
        // The same group twice; a group called index.
        {{"x/GAUGES.LST", "x/GAUGES.LST", "y/index/GAUGES.LST", "index/GAUGES.LST"},
         {"x.html", "x-2.html", "y-index.html", "work-index.html"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lists;
        // Relative to a folder called work, so that what lies above it does not matter.
        for (const std::string& g : c.gauge_lists) lists.push_back("/tmp/rd/work/" + g);
        SCOPED_TRACE(c.gauge_lists.front());
        EXPECT_EQ(page_file_names(lists), c.names);
    }
}

}  // namespace
}  // namespace rainex::report
