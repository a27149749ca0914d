// The fuzzed CSV import: the CSV files are read and checked as `rainex import` reads them, and
// the data files and gauge list it would write are read back by the program's own reader.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/reader.h"
#include "driver/run_tables.h"
#include "fuzz/harness.h"
#include "import/csv_import.h"
#include "io/files.h"
#include "io/limits.h"
#include "io/run_stop.h"
#include "io/text_input.h"
#include "io/utf8.h"

namespace rainex::fuzz {
namespace {

// Prints the promise that failed and aborts, so the fuzzer counts the input as a crash and the
// replay test fails on it.
[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "broken promise: %s\n", what.c_str());
    std::abort();
}

// The input's sections, split at each line "%%" (a line end of any kind is kept in a section,
// so that bare carriage returns reach the reader).
std::vector<std::string> csv_sections(std::string_view text) {
    // Starts with one empty section, so an input without a separator gives one section and an
    // empty input gives one empty CSV file.
    std::vector<std::string> parts(1);
    std::size_t at = 0;
    // The test is "<=" so that a separator ending the input still opens a last, empty section:
    // "a\n%%\n" gives "a\n" and "".
    while (at <= text.size()) {
        // A separator is only "%%" between two line feeds; the feed before it stays in the
        // section. For "a\n%%\nb" the section ends at index 1 and keeps "a\n", and the next begins
        // at 5 with "b".
        const std::size_t end = std::min(text.find("\n%%\n", at), text.size());
        parts.back().append(text.substr(at, end - at + (end < text.size() ? 1 : 0)));
        if (end >= text.size()) break;
        parts.emplace_back();
        at = end + 4;
    }
    return parts;
}

}  // namespace

int import_one(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts =
        csv_sections(std::string_view(reinterpret_cast<const char*>(data), size));
    // Sections past the fourth are dropped, matching the four names below.
    if (parts.size() > 4) parts.resize(4);
    // The first file is named as a station (its stem names the station of a wide file).
    const char* names[] = {"Ål Fell.csv", "b.csv", "C\xE9.csv", "d.csv"};
    StationRecords records;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        std::istringstream in(parts[k]);
        read_csv(in, names[k], records);
    }
    const ImportPlan plan = plan_import(records, *parse_seasons("quarters"));
    const std::vector<Station>& stations = records.stations();
    // Checked before the faults, so even a faulty input must never hold more stations than a run
    // takes.
    if (stations.size() > static_cast<std::size_t>(kMaxGauges))
        broken("a number of stations over 10");
    if (records.faults().any()) {
        const std::string message = records.faults().message();
        if (!message.ends_with("; nothing was written.")) broken("a message without its end");
        if (!utf8_valid(message)) broken("a message that is not UTF-8");
        // One fault gives a single line. More give a heading line, the faults shown (at most
        // kShown), and one line more when some are not shown. Three faults with kShown of three or
        // more give four lines.
        const std::size_t lines =
            static_cast<std::size_t>(std::count(message.begin(), message.end(), '\n')) + 1;
        const std::size_t faults = records.faults().count();
        if (lines != (faults == 1 ? 1
                                  : std::min(faults, Faults::kShown) + 1 +
                                        (faults > Faults::kShown ? 1 : 0)))
            broken("a message of other lines than its faults");
        return 0;
    }
    // With no fault, the plan must give one data file for each station, and there must be at least
    // one station.
    if (stations.empty() || plan.data_files.size() != stations.size())
        broken("a data file for other than each station");

    // The files the import would write, read back by the run's own reader.
    std::set<std::string> seen;
    for (std::size_t k = 0; k < stations.size(); ++k) {
        if (!utf8_valid(stations[k].name)) broken("a station name that is not UTF-8");
        const std::string& name = plan.data_files[k].name;
        // At most eight capitals or digits and ".DAT", so at most 12 characters.
        if (name.size() > 12 || !name.ends_with(".DAT")) broken("a data file name " + name);
        for (char c : name.substr(0, name.size() - 4))
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                broken("a data file name " + name);
        // Numbering must have kept every station's file apart.
        if (!seen.insert(name).second) broken("two stations in " + name);
    }
    std::istringstream list_in(plan.gauge_list);
    LineSource list(list_in, "GAUGES.LST");
    const auto t = std::make_unique<RunTables>();
    std::ostringstream console;
    try {
        // The head is read first; the loop then takes one line per gauge, in the stations' order.
        read_gauge_list_head(list, *t);
        if (t->NG != static_cast<int>(stations.size())) broken("the gauge list's count");
        std::string line;
        for (std::size_t k = 0; k < stations.size(); ++k) {
            const std::string& file = plan.data_files[k].name;
            // The name field is cut to kNameWidth before it is compared, as a run reads it.
            if (!list.next(line) || file_name(fixed_text(line, kNameWidth)) != file)
                broken("the gauge list's names");
            if (line.find('\r') != std::string::npos || !utf8_valid(line))
                broken("a gauge list line of control characters or not UTF-8");
            std::istringstream in(plan.data_files[k].text);
            LineSource source(in, file);
            const DataFile d = read_data_file(source, gauge_label(file), console);
            const Station& s = stations[k];
            std::int32_t first = 0;
            std::int32_t last = 0;
            // The reader's first and last years must be exactly the station's observed years.
            if (!observed_years(s, first, last) || d.Y1 != first || d.Y2 != last)
                broken("the years of " + file);
            for (const auto& [year, months] : s.years) {
                if (year < first || year > last) continue;
                // Safe to index, since year lies within first..last, which equals Y1..Y2.
                const DataFile::Year& y = d.years[static_cast<std::size_t>(year - d.Y1)];
                for (std::size_t m = 0; m < 12; ++m) {
                    // Only months the CSV gave are compared; the months it did not give are not
                    // checked.
                    if (months[m].given &&
                        (y.value[m] != months[m].value || y.code[m] != months[m].code))
                        broken("a month of " + file + " read back otherwise");
                }
            }
        }
    } catch (const RunStop& stop) {
        // A refusal by the reader is a broken promise here, not a clear message, since the import
        // said the files were good.
        broken(std::string("an imported file the reader refuses: ") + stop.what());
    }
    return 0;
}

}  // namespace rainex::fuzz
