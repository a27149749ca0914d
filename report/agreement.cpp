// The agreement between gauges: per season, the matrix of correlations of the gauges' observed
// monthly values, ordered by the matrix's first principal component.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "report/labels.h"
#include "report/svg.h"
#include "report/views.h"

namespace rainex::report {
namespace {

// Fewer months observed at both gauges than this give no correlation.
constexpr int kFewestPairs = 10;

// r stays NaN when fewer than kFewestPairs months are shared or either gauge's values do not vary
// over them; n counts the shared months in every case and is shown as data-n.
struct Correlation {
    double r = NAN;
    int n = 0;
};

// The correlation of gauges a and b over the months of season s where both were observed.
Correlation correlation(const RunTables& t, const RunResults& r, int s, int a, int b) {
    // Running sums for the one-pass Pearson formula; the covariance and variances are formed from
    // them only after the loop.
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    int n = 0;
    // Walks the months of season s across every year IYMIN..IYMAX; a month counts only when both
    // gauges' values in it have origin observed, so gaps at either gauge drop the pair.
    for (int k = 1; k <= t.MCZN(s); ++k) {
        const int m = t.LCZN(s, k);
        for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
            if (r.month(j, a, m).origin != Origin::observed ||
                r.month(j, b, m).origin != Origin::observed)
                continue;
            const double u = t.IDATA(j, a, m), v = t.IDATA(j, b, m);
            sa += u;
            sb += v;
            saa += u * u;
            sbb += v * v;
            sab += u * v;
            ++n;
        }
    }
    Correlation c;
    c.n = n;
    if (n < kFewestPairs) return c;
    // Worked example of the formula: pairs (1,2), (2,4), (3,6) give sa=6, sb=12, saa=14, sbb=56,
    // sab=28, so cov=28-72/3=4, va=14-12=2, vb=56-48=8, and r=4/sqrt(16)=1.
    const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    // A gauge with constant values over the shared months has variance 0, leaving r NaN; the clamp
    // keeps rounding from pushing r just past ±1.
    if (va > 0 && vb > 0) c.r = std::clamp(cov / std::sqrt(va * vb), -1.0, 1.0);
    return c;
}

// The gauges in the order of their loadings on the first principal component of the matrix
// (a pair with no correlation taken as 0), largest first, ties in gauge order. The component is
// found by power iteration on the matrix shifted by n, which makes its largest eigenvalue the
// one of largest size.
std::vector<int> principal_order(const std::vector<std::vector<double>>& R) {
    const std::size_t n = R.size();
    // v starts with equal weights on every gauge and is renormalised after each product.
    std::vector<double> v(n, 1.0), w(n);
    for (int it = 0; it < 500; ++it) {
        for (std::size_t a = 0; a < n; ++a) {
            // Diagonal 1 and off-diagonals in [-1,1] put every eigenvalue of R in [2-n, n]; adding
            // n·v shifts them to [2, 2n], all positive, so power iteration converges to the
            // largest one.
            double s = static_cast<double>(n) * v[a];
            for (std::size_t b = 0; b < n; ++b) s += R[a][b] * v[b];
            w[a] = s;
        }
        double norm = 0;
        for (double x : w) norm += x * x;
        norm = std::sqrt(norm);
        // A zero vector ends the iteration early, leaving v as the last normalised iterate.
        if (!(norm > 0)) break;
        for (std::size_t a = 0; a < n; ++a) v[a] = w[a] / norm;
    }
    // An eigenvector's sign is arbitrary; flipping to a non-negative sum puts the gauges most in
    // step with the group first.
    if (std::accumulate(v.begin(), v.end(), 0.0) < 0)
        for (double& x : v) x = -x;
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Loadings within 1e-9 of each other compare as not greater, so stable_sort keeps such gauges
    // in gauge order.
    std::stable_sort(order.begin(), order.end(), [&v](int a, int b) {
        return v[static_cast<std::size_t>(a)] > v[static_cast<std::size_t>(b)] + 1e-9;
    });
    return order;
}

// The colour of a correlation: white at 0, deepening to dark blue at 1 (most pairs of rain
// gauges lie between 0.5 and 1, so the scale spends its steps there) and to red at -1.
std::string colour(double r) {
    struct Stop {
        double at, red, green, blue;
    };
    static constexpr Stop stops[] = {{0.0, 247, 251, 255},
                                     {0.5, 198, 219, 239},
                                     {0.8, 107, 174, 214},
                                     {0.9, 33, 113, 181},
                                     {1.0, 8, 48, 107}};
    double c[3];
    // Negative correlations blend straight from the near-white of 0 toward red, with k = -r capped
    // at 1.
    if (r < 0) {
        const double k = std::min(-r, 1.0);
        c[0] = 247 + (178 - 247) * k;
        c[1] = 251 + (24 - 251) * k;
        c[2] = 255 + (43 - 255) * k;
    } else {
        // s stops at the first stop whose position is at least r; for r=0.85, s points at 0.9,
        // k=(0.85-0.8)/0.1=0.5, giving 70, 143.5 and 197.5, rounded to #4690c6.
        std::size_t s = 1;
        while (s + 1 < std::size(stops) && r > stops[s].at) ++s;
        const Stop &a = stops[s - 1], &b = stops[s];
        const double k = std::clamp((r - a.at) / (b.at - a.at), 0.0, 1.0);
        c[0] = a.red + (b.red - a.red) * k;
        c[1] = a.green + (b.green - a.green) * k;
        c[2] = a.blue + (b.blue - a.blue) * k;
    }
    // Interpolating between stops keeps each channel in 0..255, so seven characters and the
    // terminator fit.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(std::lround(c[0])),
                  static_cast<int>(std::lround(c[1])), static_cast<int>(std::lround(c[2])));
    return buf;
}

void matrix(std::string& out, const RunTables& t, const RunResults& r, int s,
            const std::string& seasons) {
    // C keeps each pair's correlation and count for display; R keeps the values for ordering, with
    // 1 on the diagonal and 0 where no correlation formed.
    const int n = t.NG;
    std::vector<std::vector<Correlation>> C(static_cast<std::size_t>(n),
                                            std::vector<Correlation>(static_cast<std::size_t>(n)));
    std::vector<std::vector<double>> R(static_cast<std::size_t>(n),
                                       std::vector<double>(static_cast<std::size_t>(n), 0.0));
    for (int a = 1; a <= n; ++a) {
        R[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(a - 1)] = 1.0;
        // Only pairs with a < b are computed; both mirrored cells are filled since the correlation
        // is symmetric.
        for (int b = a + 1; b <= n; ++b) {
            const Correlation c = correlation(t, r, s, a, b);
            C[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(b - 1)] = c;
            C[static_cast<std::size_t>(b - 1)][static_cast<std::size_t>(a - 1)] = c;
            const double v = std::isfinite(c.r) ? c.r : 0.0;
            R[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(b - 1)] = v;
            R[static_cast<std::size_t>(b - 1)][static_cast<std::size_t>(a - 1)] = v;
        }
    }
    const std::vector<int> order = principal_order(R);
    std::string order_text;
    // order holds zero-based gauge indices; order_text lists them one-based, e.g. "3 1 2".
    for (int g : order) order_text += (order_text.empty() ? "" : " ") + std::to_string(g + 1);

    // The lower triangle: row p (2..n in the order) against columns 1..p-1.
    constexpr double kCell = 34.0, kLeft = 170.0, kTop = 6.0;
    // The lower triangle has n-1 rows and n-1 columns of kCell units; the max keeps the size
    // positive for a single gauge.
    const double size = kCell * std::max(n - 1, 1);
    Svg svg(out, kLeft + size + 12.0, kTop + size + 40.0, "chart agreement",
            " data-chart=\"agreement\" data-season=\"" + std::to_string(s) + "\" data-seasons=\"" +
                seasons + "\" data-order=\"" + order_text + "\"",
            "Correlations between gauges, season " + std::to_string(s));
    svg.group("cells");
    // Row p shows the p-th gauge of the order against those before it, so the first gauge has no
    // row and the last has no column.
    for (int p = 2; p <= n; ++p) {
        const int a = order[static_cast<std::size_t>(p - 1)] + 1;
        const double y = kTop + (p - 2) * kCell;
        std::string label = std::to_string(a) + " " + gauge_name(t, a);
        if (label.size() > 24) label = label.substr(0, 23) + "\xE2\x80\xA6";
        svg.text(kLeft - 6.0, y + kCell / 2.0 + 4.0, label, "end", "row-label");
        for (int q = 1; q < p; ++q) {
            const int b = order[static_cast<std::size_t>(q - 1)] + 1;
            const Correlation& c =
                C[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(b - 1)];
            const double x = kLeft + (q - 1) * kCell;
            const bool formed = std::isfinite(c.r);
            // The path's relative moves draw a square 34 units wide, matching kCell; data-r shows
            // "-" where no correlation formed.
            svg.raw("<path d=\"M" + number(x, 0) + " " + number(y, 0) + "h34v34h-34z\" fill=\"" +
                    (formed ? colour(c.r) : std::string("#f1f1f1")) + "\" data-pair=\"" +
                    std::to_string(a) + " " + std::to_string(b) + "\" data-r=\"" +
                    (formed ? number(c.r, 3) : std::string("-")) + "\" data-n=\"" +
                    std::to_string(c.n) + "\"/>");
            // The class dark marks cells with r of 0.85 or more, whose fills lie near the dark end
            // of the scale.
            svg.raw(std::string(formed && c.r >= 0.85 ? "<text class=\"dark\"" : "<text") +
                    " x=\"" + number(x + kCell / 2.0, 0) + "\" y=\"" +
                    number(y + kCell / 2.0 + 4.0, 0) + "\">" +
                    (formed ? number(c.r, 2) : std::string("&#8211;")) + "</text>\n");
        }
    }
    svg.end_group();
    // Column q is the q-th gauge of the order, centred under its cells.
    for (int q = 1; q < n; ++q) {
        const int b = order[static_cast<std::size_t>(q - 1)] + 1;
        svg.text(kLeft + (q - 0.5) * kCell, kTop + size + 14.0, std::to_string(b), "middle",
                 "col-label");
    }
    svg.text(kLeft + size / 2.0, kTop + size + 32.0, "gauge", "middle", "axis-title");
}

}  // namespace

void agreement_view(std::string& out, const RunTables& t, const RunResults& r) {
    out += "<section id=\"agreement\"><h2>Agreement between gauges</h2>\n";
    // Correlations need at least two gauges.
    if (t.NG < 2) {
        out += "<p class=\"note\">A group of one gauge has no pair to compare.</p></section>\n";
        return;
    }
    // Seasons of the same months have the same matrix: one panel serves them all.
    std::vector<unsigned> months(static_cast<std::size_t>(r.seasons()) + 1, 0);
    // Each season gets a bitmask with bit m set for each of its months, e.g. two seasons both of
    // months 6, 7 and 8 get equal masks.
    for (int s = 1; s <= r.seasons(); ++s)
        for (int k = 1; k <= t.MCZN(s); ++k)
            months[static_cast<std::size_t>(s)] |= 1u << t.LCZN(s, k);
    std::vector<std::vector<int>> panels;
    for (int s = 1; s <= r.seasons(); ++s) {
        // Seasons join the first panel whose first season has the same mask, so panels and their
        // members stay in season order.
        auto same = std::find_if(panels.begin(), panels.end(), [&](const std::vector<int>& p) {
            return months[static_cast<std::size_t>(p.front())] ==
                   months[static_cast<std::size_t>(s)];
        });
        if (same == panels.end()) {
            panels.push_back({s});
        } else {
            same->push_back(s);
        }
    }
    auto name = [](const std::vector<int>& p) {
        std::string n = p.size() == 1 ? "Season " : "Seasons ";
        for (std::size_t k = 0; k < p.size(); ++k) n += (k > 0 ? ", " : "") + std::to_string(p[k]);
        return n;
    };
    Selector pick(out, "agreement-season", "season");
    for (const auto& p : panels) pick.button(name(p), season_months(t, p.front()));
    for (std::size_t k = 0; k < panels.size(); ++k) {
        const std::vector<int>& p = panels[k];
        std::string list;
        for (int s : p) list += (list.empty() ? "" : " ") + std::to_string(s);
        pick.open(static_cast<int>(k + 1));
        out += "<h3>" + name(p) + " (" + season_months(t, p.front()) + ")</h3>\n";
        // The matrix is built from the panel's first season, which stands for all its seasons;
        // list becomes data-seasons.
        matrix(out, t, r, p.front(), list);
        pick.close();
    }
    pick.end();
    out +=
        "<p class=\"views-note\">Each cell is the correlation of two gauges' monthly values "
        "over the months of the season observed at both (at least " +
        std::to_string(kFewestPairs) +
        "; &ndash; where fewer): the darker, the more closely they rise and fall together. The "
        "gauges are ordered by their weight in the first principal component of the matrix, "
        "the gauge most in step with the group at the top; a gauge that stands apart sinks to "
        "the bottom row.</p></section>\n";
}

}  // namespace rainex::report
