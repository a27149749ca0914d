// The CSV rows are built in one string with std::to_chars, so that the largest run's 24000 rows
// cost a few milliseconds. A number is written as the shortest text that reads back as the same
// 32-bit real.
#include "export/results_csv.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "driver/not_estimated.h"
#include "engine/estimate_se.h"
#include "io/text_input.h"
#include "io/utf8.h"

namespace rainex {
namespace {

constexpr std::string_view kHeader =
    "group,gauge,data_file,year,month,value,estimate,se,code,origin,code_read,neighbours,season,"
    "se_note,station\r\n";

// The se_note of an estimate whose regression left no residual degrees of freedom: its SE is
// empty because none can be estimated, not because none was asked for.
constexpr std::string_view kNoResidualNote = "no_residual_df";
// The se_note of an estimate whose SE is given but whose season's EM iteration of the covariance
// did not settle (stopped at its sweep cap): the SE is less sure than it says.
constexpr std::string_view kNotSettledNote = "se_not_settled";

// Whether the standard errors of season s were formed from an iteration that did not settle.
bool se_unsettled(const RunResults& results, int s) {
    if (s < 1 || s > results.seasons()) return false;
    const SeasonRecord& rec = results.season(s);
    return rec.se_filled && !rec.se_settled;
}

}  // namespace

std::string_view results_csv_header() { return kHeader; }

void append_csv_field(std::string& out, std::string_view text) {
    // A name that is not UTF-8 (a Latin-1 gauge list or label) is written as read in Latin-1.
    const std::string valid = utf8_valid(text) ? std::string() : utf8_text(text);
    const std::string_view field = valid.empty() ? text : std::string_view(valid);
    const bool quote = field.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!field.empty() && (field.front() == ' ' || field.back() == ' ' ||
                                           field.front() == '\t' || field.back() == '\t'));
    if (!quote) {
        out.append(field);
        return;
    }
    out.push_back('"');
    for (char c : field) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

std::string gauge_name(const RunTables& t, int i) {
    const std::string_view name = trim_right(t.NGAUGE(i));
    const std::size_t slash = name.find_last_of('/');
    const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::string_view stem = file.substr(0, file.find('.'));
    return std::string(stem.empty() ? name : stem);
}

void append_results_csv(std::string& out, std::string_view group, const RunTables& t,
                        const RunResults& results, int min_neighbours) {
    out.reserve(out.size() +
                static_cast<std::size_t>(t.NG) * static_cast<std::size_t>(t.NYR) * 12u * 80u);
    for (int i = 1; i <= t.NG; ++i) {
        // The columns that every row of the gauge shares.
        std::string lead;
        append_csv_field(lead, group);
        lead.push_back(',');
        append_csv_field(lead, gauge_name(t, i));
        lead.push_back(',');
        append_csv_field(lead, trim_right(t.NGAUGE(i)));
        lead.push_back(',');
        // The station's name closes every row of the gauge.
        std::string tail = ",";
        append_csv_field(tail, t.station(i));
        tail.append("\r\n");
        for (int j = t.IYMIN; j <= t.IYMAX; ++j) {
            for (int m = 1; m <= 12; ++m) {
                const MonthResult& r = results.month(j, i, m);
                out.append(lead);
                append_month_fields(out, t, r, j, i, m);
                // Why an estimate has no SE, where the reason is one its reader must know.
                const bool estimate = r.origin == Origin::infilled || r.origin == Origin::extended;
                if (estimate && se_without_residual(r.se)) {
                    out.append(kNoResidualNote);
                } else if (estimate && std::isfinite(r.se) && se_unsettled(results, r.season)) {
                    out.append(kNotSettledNote);
                } else if (r.origin == Origin::not_estimated && r.left != LeftOut::no) {
                    // Why the run's options left the month without a value.
                    out.append(not_estimated_note(r.left, min_neighbours));
                }
                out.append(tail);
            }
        }
    }
}

void append_int(std::string& out, std::int64_t v) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
}

void append_real(std::string& out, float v) {
    if (!std::isfinite(v)) return;
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
}

void append_code(std::string& out, char c) {
    char text[1] = {c};
    append_csv_field(out, std::string_view(text, 1));
}

void append_month_fields(std::string& out, const RunTables& t, const MonthResult& r, int j, int i,
                         int m) {
    append_int(out, t.calendar_year(j));
    out.push_back(',');
    append_int(out, m);
    out.push_back(',');
    if (!t.NOEST(j, i, m)) append_int(out, t.IDATA(j, i, m));
    out.push_back(',');
    if (r.origin == Origin::infilled || r.origin == Origin::extended) {
        append_real(out, r.estimate);
        out.push_back(',');
        append_real(out, r.se);
    } else {
        out.push_back(',');
    }
    out.push_back(',');
    append_code(out, t.JCODE(j, i, m));
    out.push_back(',');
    out.append(origin_name(r.origin));
    out.push_back(',');
    if (r.code_read != kNotRead) append_code(out, r.code_read);
    out.push_back(',');
    if (r.neighbours >= 0) append_int(out, r.neighbours);
    out.push_back(',');
    if (r.season > 0) append_int(out, r.season);
    out.push_back(',');
}

}  // namespace rainex
