// The validation summary on the console and in CSV.

#include "validate/validation_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "io/fixed_line.h"
#include "io/limits.h"
#include "io/utf8.h"

namespace rainex::validate {
namespace {

// The gauge column: as wide as the longest station name (at least "all" and 8 wide), the
// names left-justified, so that the table names each gauge as the run's outputs do.
std::size_t gauge_width(const RunTables& t) {
    // The width starts at 8, so "all" and "gauge" always fit. Names are measured in UTF-8
    // characters, so an accented letter counts as one.
    std::size_t w = 8;
    for (int i = 1; i <= t.NG; ++i) w = std::max(w, utf8_length(t.station(i)));
    return w;
}

std::string padded(const std::string& text, std::size_t width) {
    const std::size_t n = utf8_length(text);
    // Pads by characters, not bytes, and never cuts a longer text. For example, a name of 6
    // characters stored in 7 bytes, at width 8, gets 2 spaces.
    return text + std::string(n < width ? width - n : 0, ' ');
}

// A real w wide with d decimals, or "-" where it is not a number.
void real(FixedLine& line, double v, int w, int d) {
    // A NaN or an infinite value prints "-" in the column's width w, so the later columns stay
    // aligned.
    if (std::isfinite(v)) {
        line.f(v, w, d);
    } else {
        line.text("-", w);
    }
}

void count(FixedLine& line, int n, int w) { line.i(n, w); }

std::string csv_field(const std::string& text) {
    const std::string s = utf8_text(text);  // a label that is not UTF-8 is read as Latin-1
    // Quotes only a text holding a comma, a double quote or a newline, and doubles each inner
    // quote: a"b becomes "a""b".
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string q = "\"";
    for (const char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

std::string csv_real(double v) {
    // An empty field marks a figure that was not formed. Others get four fixed decimals, so 0.95
    // is written as 0.9500.
    if (!std::isfinite(v)) return "";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

}  // namespace

void write_heading(std::ostream& out, const std::string& gauge_list, const RunTables& t,
                   const Options& o, int candidates, int hidden_per_repeat,
                   const std::string& methods) {
    char share[32];
    // %g drops trailing zeros: a fraction of 0.1 prints "10%" and 0.125 prints "12.5%".
    std::snprintf(share, sizeof share, "%g%%", o.fraction * 100.0);
    // The table's indices are offset by IYBASE to give calendar years; for example, IYMIN 10 with
    // IYBASE 1950 gives 1960.
    const int first = t.IYMIN + t.IYBASE;
    const int last = t.IYMAX + t.IYBASE;
    out << ' ' << "Hold-out validation of " << gauge_list << ", " << first << "-" << last << ": "
        << share << " of the " << candidates
        << (o.blocks ? " fully observed gauge-years" : " observed months") << " ("
        << hidden_per_repeat << " values) hidden in each of " << o.repeats << " repeat"
        << (o.repeats == 1 ? "" : "s") << ", seed " << o.seed << '\n';
    out << " Each hidden value against the patched value of its masked run (RAINEX, with the share"
           " within +/- 1.96 standard errors\n"
           " and the mean standard error) and against the normal-ratio estimate (NR); RMSE, MAE,"
           " bias and SE in mm.\n";
    // The methods line is written only when some methods are given; the single-method default is
    // empty.
    if (!methods.empty())
        out << " Methods " << methods << ", each scored on the same masks (the method column).\n";
    out << '\n';
}

namespace {

// The table's lines; a method's name first where it is given (named).
void table_lines(std::ostream& out, const RunTables& t, const std::vector<MethodRows>& methods,
                 bool named) {
    const std::size_t width = gauge_width(t);
    FixedLine head;
    // An eleven-character prefix, matched on each line by one space, the name and 10 - length
    // spaces, for names of up to ten characters such as "regression".
    if (named) head.text(" method    ");
    head.text(" " + padded("gauge", width))
        .text("season", 7)
        .text("nbrs", 6)
        .text("hidden", 7)
        .text("n", 7)
        .text("RMSE", 8)
        .text("MAE", 8)
        .text("bias", 8)
        .text("corr", 7)
        .text("NSE", 7)
        .text("cover", 7)
        .text("mean SE", 8)
        .text("NR RMSE", 9)
        .text("NR MAE", 8)
        .text("NR bias", 8)
        .text("NR corr", 8)
        .text("NR NSE", 8);
    out << head;
    // The lines are interleaved: for each row index k, one line per method, so the methods'
    // figures for the same row sit together. The first method's row count sets how many indices
    // there are, and a method with fewer rows just skips the rest. The pairing holds by index only
    // when the methods kept the same rows.
    const std::size_t n_rows = methods.empty() ? 0 : methods.front().rows.size();
    for (std::size_t k = 0; k < n_rows; ++k)
        for (const MethodRows& method : methods) {
            if (k >= method.rows.size()) continue;
            const SummaryRow& r = method.rows[k];
            FixedLine line;
            if (named) line.x(1).text(method.method).x(10 - static_cast<int>(method.method.size()));
            line.x(1);
            line.text(padded(r.gauge == 0 ? "all" : t.station(r.gauge), width));
            // Season 0 is the row over every season.
            if (r.season == 0) {
                line.text("all", 7);
            } else {
                line.i(r.season, 7);
            }
            line.text(neighbours_name(r.neighbours), 6);
            count(line, r.hidden, 7);
            count(line, r.rainex.n, 7);
            real(line, r.rainex.rmse, 8, 1);
            real(line, r.rainex.mae, 8, 1);
            real(line, r.rainex.bias, 8, 1);
            real(line, r.rainex.corr, 7, 3);
            real(line, r.rainex.nse, 7, 3);
            // Coverage is shown as a percentage with one decimal, 6 wide plus '%', which makes the
            // 7 of the "cover" heading. For example, 0.9512 prints " 95.1%".
            if (std::isfinite(r.coverage)) {
                line.f(r.coverage * 100.0, 6, 1).ch('%');
            } else {
                line.text("-", 7);
            }
            real(line, r.mean_se, 8, 1);
            real(line, r.normal_ratio.rmse, 9, 1);
            real(line, r.normal_ratio.mae, 8, 1);
            real(line, r.normal_ratio.bias, 8, 1);
            real(line, r.normal_ratio.corr, 8, 3);
            real(line, r.normal_ratio.nse, 8, 3);
            out << line;
        }
}

void csv_lines(std::ostream& out, const RunTables& t, const std::vector<MethodRows>& methods,
               bool named) {
    if (named) out << "method,";
    // Unlike the console table, the CSV has a not_estimated column, and it gives coverage as a
    // share from 0 to 1, not as a percentage.
    out << "gauge,season,neighbours,hidden,not_estimated,n,rmse,mae,bias,correlation,nse,"
           "coverage,mean_se,nr_rmse,nr_mae,nr_bias,nr_correlation,nr_nse\n";
    const std::size_t n_rows = methods.empty() ? 0 : methods.front().rows.size();
    for (std::size_t k = 0; k < n_rows; ++k)
        for (const MethodRows& method : methods) {
            if (k >= method.rows.size()) continue;
            const SummaryRow& r = method.rows[k];
            if (named) out << method.method << ',';
            // A station name passes through csv_field, so a name holding a comma keeps the columns
            // intact. Gauge 0 becomes "all".
            out << csv_field(r.gauge == 0 ? "all" : t.station(r.gauge)) << ','
                << (r.season == 0 ? std::string("all") : std::to_string(r.season)) << ','
                << neighbours_name(r.neighbours) << ',' << r.hidden << ',' << r.not_estimated << ','
                << r.rainex.n << ',' << csv_real(r.rainex.rmse) << ',' << csv_real(r.rainex.mae)
                << ',' << csv_real(r.rainex.bias) << ',' << csv_real(r.rainex.corr) << ','
                << csv_real(r.rainex.nse) << ',' << csv_real(r.coverage) << ','
                << csv_real(r.mean_se) << ',' << csv_real(r.normal_ratio.rmse) << ','
                << csv_real(r.normal_ratio.mae) << ',' << csv_real(r.normal_ratio.bias) << ','
                << csv_real(r.normal_ratio.corr) << ',' << csv_real(r.normal_ratio.nse) << '\n';
        }
}

}  // namespace

void write_table(std::ostream& out, const RunTables& t, const std::vector<SummaryRow>& rows) {
    // The single-method form wraps the rows under the name "regression" with named false, so no
    // method column is printed.
    table_lines(out, t, {MethodRows{"regression", rows}}, false);
}

void write_table(std::ostream& out, const RunTables& t, const std::vector<MethodRows>& methods) {
    table_lines(out, t, methods, true);
}

void write_csv(std::ostream& out, const RunTables& t, const std::vector<SummaryRow>& rows) {
    csv_lines(out, t, {MethodRows{"regression", rows}}, false);
}

void write_csv(std::ostream& out, const RunTables& t, const std::vector<MethodRows>& methods) {
    csv_lines(out, t, methods, true);
}

}  // namespace rainex::validate
