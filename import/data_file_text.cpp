/*
 * Renders imported stations and a gauge list as text. data_file_text takes the year span from
 * observed_years and the header mean from mean_annual_total, and uses needs_wide_layout to pick
 * four- or five-column month fields; years and months the station lacks are written as 0 with code
 * M. gauge_list_text writes the counts, each season's months and one line per gauge.
 */
#include "import/data_file_text.h"

#include <cstdint>
#include <string>

#include "io/fixed_line.h"
#include "io/limits.h"

namespace rainex {
namespace {

std::string line_text(const FixedLine& line) { return std::string(line.view()) + "\n"; }

// Trims spaces only, not tabs; a string of nothing but spaces gives an empty string.
std::string trimmed(const std::string& s) {
    const std::size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

bool needs_wide_layout(const Station& s) {
    for (const auto& [year, months] : s.years)
        for (const MonthEntry& e : months)
            if (e.value > 9999) return true;
    return false;
}

std::int64_t mean_annual_total(const Station& s, std::int32_t first, std::int32_t last) {
    std::int64_t sum = 0;
    std::int64_t complete = 0;
    for (const auto& [year, months] : s.years) {
        if (year < first || year > last) continue;
        std::int64_t total = 0;
        bool all = true;
        for (const MonthEntry& e : months) {
            // A year counts only when each month is given with the blank code, so one month coded
            // M, or with any other code, leaves the whole year out.
            all = all && e.given && e.code == ' ';
            total += e.value;
        }
        if (all) {
            sum += total;
            ++complete;
        }
    }
    // Adding half the divisor before dividing rounds half up: a sum of 2501 over 2 years gives
    // (5002 + 2) / 4 = 1251.
    return complete > 0 ? (2 * sum + complete) / (2 * complete) : 0;
}

std::string data_file_text(const Station& s, const std::string& id) {
    const bool wide = needs_wide_layout(s);
    std::int32_t first = 0;
    // With no value at all observed_years leaves first 0 and last -1, so the loop below writes no
    // year.
    std::int32_t last = -1;
    observed_years(s, first, last);

    const std::int64_t mean = mean_annual_total(s, first, last);

    FixedLine head;
    head.text(id).x(10 - static_cast<int>(id.size())).i(first, 5).i(last, 5).i(mean, 7).ch('.');
    if (wide) head.text("    L");
    std::string text = line_text(head);

    const MonthEntry none{false, true, 0, 'M', 0, 0};
    for (std::int32_t y = first; y <= last; ++y) {
        const auto found = s.years.find(y);
        FixedLine line;
        line.text(id).x(8 - static_cast<int>(id.size())).i(y, 5).ch(' ');
        for (int m = 0; m < 12; ++m) {
            const MonthEntry& e =
                found == s.years.end() ? none : found->second[static_cast<std::size_t>(m)];
            const bool given = e.given;
            // A month not given is written as 0 with code M, whatever value and code it holds.
            line.i(given ? e.value : 0, wide ? 5 : 4).ch(given ? e.code : 'M');
        }
        text += line_text(line);
    }
    return text;
}

std::string gauge_list_text(const std::vector<GaugeEntry>& gauges, const SeasonTable& seasons) {
    std::string text = std::to_string(gauges.size()) + " " + std::to_string(seasons.size()) + "\n";
    for (std::size_t k = 0; k < seasons.size(); ++k)
        text += (k > 0 ? " " : "") + std::to_string(seasons[k].size());
    text += "\n";
    for (const auto& season : seasons) {
        for (std::size_t k = 0; k < season.size(); ++k)
            text += (k > 0 ? " " : "") + std::to_string(season[k]);
        text += "\n";
    }
    for (const GaugeEntry& g : gauges) {
        std::string station = g.station;
        for (char& c : station)
            if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
        station = trimmed(station);
        text += g.data_file;
        if (!station.empty() && station != g.data_file) {
            // A data file's name is at most 12 characters: the name starts in column 41.
            text += std::string(static_cast<std::size_t>(kNameWidth) - g.data_file.size(), ' ');
            text += station;
        }
        text += "\n";
    }
    return text;
}

}  // namespace rainex
