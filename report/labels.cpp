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

const char* month_name(int month) { return kMonthNames[std::clamp(month, 1, 12) - 1]; }

std::string stem(const std::string& name) {
    const std::string_view t = trim_right(name);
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

}  // namespace rainex::report
