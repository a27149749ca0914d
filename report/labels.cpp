/*
 * Provides the report's shared formatting helpers and places point labels without overlap. A
 * Labels object keeps a list of taken boxes that reserve and every successful place append to, so
 * reserved areas and earlier labels win, and the order of place calls decides which labels are
 * dropped.
 */
#include "report/labels.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "io/text_input.h"
#include "report/svg.h"

namespace rainex::report {
namespace {

constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// Clamping makes 0 read "Jan" and 13 read "Dec" instead of indexing outside the array.
const char* month_name(int month) { return kMonthNames[std::clamp(month, 1, 12) - 1]; }

std::string stem(const std::string& name) {
    const std::string_view t = trim_right(name);
    // Trailing blanks are trimmed before the last '/' is sought; a name without one is returned
    // whole.
    const std::size_t slash = t.rfind('/');
    return std::string(slash == std::string_view::npos ? t : t.substr(slash + 1));
}

std::string fmt(double v, int decimals) {
    if (!std::isfinite(v)) return "&ndash;";
    return number(v, decimals);
}

std::string season_months(const RunTables& t, int s) {
    std::string m;
    for (int k = 1; k <= t.MCZN(s); ++k) {
        if (k > 1) m += ' ';
        m += month_name(t.LCZN(s, k));
    }
    return m;
}

bool Labels::place(Svg& svg, double x, double y, const std::string& text,
                   const std::string& attributes) {
    constexpr double kCharWidth = 6.0, kAscent = 8.5, kDescent = 2.5;
    // The width counts bytes, at 6 px each.
    const double w = kCharWidth * static_cast<double>(text.size());
    struct Spot {
        double x, y;
        bool end;  // anchored at its end (the label lies to the left of x)
    };
    const Spot spots[] = {{x - 6.0, y + 3.5, true},
                          {x + 6.0, y + 3.5, false},
                          {x - 3.0, y - 6.0, true},
                          {x + 3.0, y + 13.0, false}};
    for (const Spot& s : spots) {
        // The box runs 8.5 px above the baseline and 2.5 px below; an end-anchored box lies to the
        // left of s.x.
        const Box b{s.end ? s.x - w : s.x, s.y - kAscent, s.end ? s.x : s.x + w, s.y + kDescent};
        if (b.x0 < 0.0 || b.y0 < 0.0 || b.x1 > width_ || b.y1 > height_) continue;
        bool free = true;
        for (const Box& t : taken_) free = free && !b.overlaps(t);
        if (!free) continue;
        taken_.push_back(b);
        svg.text(s.x, s.y, text, s.end ? "end" : "start", "point-label", false, attributes);
        return true;
    }
    return false;
}

}  // namespace rainex::report
